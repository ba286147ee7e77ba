// recovery.hpp: what a read of broken TOML leaves out, so that no key gets another's value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/toml/ast_symbols.hpp"

namespace Quarn::Toml {

// The parser recovers from a syntax error by building what it can around
// it, which may join a broken key to the value on the next line, cut a value
// or a header's name short, or leave a section's pairs after an error where
// they would land in the table before it. A read reads only the pairs and
// sections that none of that can have touched, and leaves out the others
// whole: a broken pair costs only that pair, a broken header its section.

// What a read left out: how many places (pairs, sections, error regions)
// and the byte where the first of them starts.
struct LeftOut {
    size_t places = 0;
    uint32_t first = 0;

    // One more place of `source`, the node `node`, placed at its first text:
    // recovery may begin it with the line break before.
    void add(ts::Node node, std::string_view source) {
        if (places++ == 0) {
            const auto [start, end] = node.getByteRange();
            const size_t text = source.substr(0, end).find_first_not_of(" \t\r\n", start);
            first = text != std::string_view::npos ? static_cast<uint32_t>(text) : start;
        }
    }
};

inline constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Where a run of spaces and tabs that ends at `pos` begins.
inline size_t skip_blanks_back(std::string_view source, size_t pos) {
    while (pos > 0 && (source[pos - 1] == ' ' || source[pos - 1] == '\t')) {
        --pos;
    }
    return pos;
}

// Whether only spaces and tabs stand between the start of its line (or
// the byte-order mark that the runtime skips) and `pos`.
inline bool starts_line(std::string_view source, size_t pos) {
    pos = skip_blanks_back(source, pos);
    return pos == 0 || source[pos - 1] == '\n' ||
           (pos == utf8_bom.size() && source.starts_with(utf8_bom));
}

// Error recovery can join a broken key to the value on the next line, or
// cut a value short, so a pair is read only when it holds no error and
// starts its own line.
inline bool pair_is_whole(ts::Node pair, std::string_view source) {
    return !pair.hasError() && starts_line(source, pair.getByteRange().start);
}

// Whether the header of the [table] or [[array]] section `section`
// (`brackets` is 1 or 2), whose name is `name`, is whole: recovery may have
// cut the name short (`[a."\x01"]` keeps only `a`) or dropped its opening
// bracket into an error, and the pairs of the section would then land in
// another table.
inline bool header_is_whole(ts::Node section, ts::Node name, std::string_view source,
                            size_t brackets) {
    if (name.isNull() || name.hasError()) {
        return false;
    }
    const auto name_range = name.getByteRange();
    size_t open = skip_blanks_back(source, name_range.start);
    for (size_t i = 0; i < brackets; ++i) {
        if (open == 0 || source[open - 1] != '[') {
            return false;
        }
        --open;
    }
    if (!starts_line(source, open)) {
        return false;
    }
    // No child starts past the section's end, so the line is searched
    // no further than the byte after it: a broken section may hold no
    // line break at all.
    const size_t line_end =
        source.substr(0, section.getByteRange().end + 1).find('\n', name_range.end);
    for (ts::Node child : ts::Children{section}) {
        const auto range = child.getByteRange();
        if (range.start >= line_end) {
            break;
        }
        if (range.start >= name_range.end && child.hasError()) {
            return false;
        }
    }
    return true;
}

// Whether one of the lines of an error node starts with '[': the header
// of a section may have broken there, and recovery may leave the pairs of
// that section after the error, where they would land in the table
// before it. Those pairs are left out up to the next header. (The line
// may also be one of a broken array; its pairs are then lost, never
// misplaced.)
//
// The scans stop at the node's end: a line of broken text may hold many
// error nodes, and searching each one's line to its end would cost the
// square of the line's length.
inline bool holds_a_header_line(ts::Node error, std::string_view source) {
    const auto [start, end] = error.getByteRange();
    const std::string_view through_error = source.substr(0, end);
    for (size_t line = start; line < end;) {
        const size_t first = through_error.find_first_not_of(" \t", line);
        if (first != std::string_view::npos && source[first] == '[' && starts_line(source, first)) {
            return true;
        }
        line = through_error.find('\n', line);
        if (line == std::string_view::npos) {
            break;
        }
        ++line;
    }
    return false;
}

} // namespace Quarn::Toml
