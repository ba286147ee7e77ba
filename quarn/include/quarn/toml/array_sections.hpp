// array_sections.hpp: a long array written as a pair's value, parsed in
// sections cut between its elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quarn/toml/text_scan.hpp"

namespace Quarn::Toml {

// Where the array `key = [...]` of a section of text (sections.hpp) is cut:
// after the commas between its elements, so that each cut section ends with
// a comma. A section is parsed as the section's text up to the array's
// opening bracket, the cut section, and the closing bracket and the text
// after it, so that it is a document of its own in which the array holds
// just the cut section's elements:
//
//   a = [1, 2,|3, [4, 5],|6]    ->   a = [1, 2,]     a = [3, [4, 5],]     a = [6]
//
// The text is read lexically, as for the sections' own cuts: comments and
// strings as text_scan.hpp reads them, and the depth of brackets and braces,
// so a comma in a string, a comment or a nested array or inline table is no
// cut. A broken text may be read otherwise than the parser reads it; a wrong
// cut leaves a section that does not parse cleanly, or whose array does not
// end at the closing bracket found here, and the reader reads the whole text
// instead. So the cuts need to be right only for the read in array sections
// to happen, never for its result to be right.
struct ArrayCuts {
    // The array's opening bracket and closing bracket.
    uint32_t open;
    uint32_t close;
    // The starts of every cut section but the first, which starts after
    // `open`, each just after a comma; the last ends at `close`.
    std::vector<uint32_t> starts;
    // How many elements the array holds, as far as reading it lexically
    // tells: what its value is sized for.
    size_t elements = 0;
};

// The cuts, about `section_bytes` apart, of the longest array that is a
// pair's value outside every bracket of [first, end) (a section that starts a
// line and ends where a line starts), or none when there is no cut.
inline std::optional<ArrayCuts> find_array_cuts(std::string_view text, size_t first, size_t end,
                                                size_t section_bytes) {
    std::optional<ArrayCuts> longest;
    std::optional<ArrayCuts> current;
    size_t depth = 0;
    size_t section_start = 0;
    // Whether the element since the last comma of `current` has begun.
    bool in_element = false;
    for (size_t pos = first; pos < end;) {
        const char c = text[pos];
        if (current && depth == 1 && c != ',' && c != ']' && c != '#' && c != ' ' &&
            c != '\t' && c != '\r' && c != '\n') {
            in_element = true;
        }
        switch (c) {
        case '#':
            pos = comment_end(text, pos);
            continue;
        case '"':
        case '\'': {
            const StringEnd string = string_end(text, pos);
            if (string.closing_quotes == 0) {
                return std::nullopt;
            }
            pos = string.end;
            continue;
        }
        case '[':
        case '{':
            if (depth == 0 && c == '[' && pos > first) {
                const size_t key_end = text.find_last_not_of(" \t", pos - 1);
                if (key_end != std::string_view::npos && text[key_end] == '=') {
                    current = ArrayCuts{static_cast<uint32_t>(pos), 0, {}, 0};
                    section_start = pos + 1;
                    in_element = false;
                }
            }
            ++depth;
            break;
        case ']':
        case '}':
            if (depth == 0) {
                return std::nullopt;
            }
            if (--depth == 0 && current) {
                current->close = static_cast<uint32_t>(pos);
                current->elements += in_element ? 1 : 0;
                if (!longest || current->close - current->open > longest->close - longest->open) {
                    longest = std::move(current);
                }
                current.reset();
            }
            break;
        case ',':
            if (current && depth == 1) {
                current->elements += in_element ? 1 : 0;
                in_element = false;
                if (pos + 1 - section_start >= section_bytes) {
                    current->starts.push_back(static_cast<uint32_t>(pos + 1));
                    section_start = pos + 1;
                }
            }
            break;
        default:
            break;
        }
        ++pos;
    }
    if (depth != 0 || !longest) {
        return std::nullopt;
    }
    // A comma just before the closing bracket leaves no element after it.
    if (!longest->starts.empty() && longest->starts.back() == longest->close) {
        longest->starts.pop_back();
    }
    if (longest->starts.empty()) {
        return std::nullopt;
    }
    return longest;
}

} // namespace Quarn::Toml
