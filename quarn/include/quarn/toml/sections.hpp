// sections.hpp: where a long TOML text can be cut into sections that the
// parser reads one at a time.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "quarn/toml/bare_keys.hpp"
#include "quarn/toml/text_scan.hpp"

namespace Quarn::Toml {

// Finds the cuts of a text: the starts of lines that open with the '[' of a
// [table] or [[array]] header in the first column, outside every string and
// bracket, and before the first header, the starts of lines that open with
// a key there. A document is its top-level pairs followed by its tables, so
// the text from one cut to the next is a document of its own, and parsing
// the sections one after another yields the same pairs and tables as
// parsing the whole. A pair after a header belongs to the header's table,
// so no key line after a line that may hold one (an indented header too) is
// a cut; a text of pairs alone is cut before any of its lines.
//
// The cuts are found by reading the text from its start, lexically: comments
// and strings as text_scan.hpp reads them, and the depth of brackets and
// braces. A line that starts with '[' inside a multi-line string or array is
// therefore no cut:
//
//   text = """        <- not a cut: inside a string
//   [not a header]
//   """
//   grid = [
//   [1, 2],           <- not a cut: inside an array
//   ]
//   name = "x"        <- a cut: a key line before the first header
//   [server]          <- a cut
//   port = 80         <- not a cut: a pair of [server]
//
// In broken text the reading may disagree with the parser's; a closing
// bracket without an opening one ends the search. A wrong cut leaves a
// section that does not parse cleanly, or cuts a key line off from the
// table of a header that the reading missed: the reader detects both, so
// the cuts need to be right only for the sectioned read to succeed, never
// for its result to be right.
class SectionCuts {
public:
    explicit SectionCuts(std::string_view text)
        : text_(text), headers_(opens_a_header(text, text.starts_with(utf8_bom) ? 3 : 0)) {}

    // The first cut at or after `from`, or the text's size when there is
    // none. Calls must ask for non-decreasing `from`: the text is read once.
    size_t next(size_t from) {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (!special(c)) {
                ++pos_;
                continue;
            }
            switch (c) {
            case '\n':
                ++pos_;
                if (depth_ != 0 || pos_ == text_.size()) {
                    break;
                }
                if (opens_a_header(text_, pos_)) {
                    headers_ = true;
                    if (pos_ >= from && text_[pos_] == '[') {
                        return pos_;
                    }
                } else if (!headers_ && pos_ >= from && opens_a_key(text_[pos_])) {
                    return pos_;
                }
                break;
            case '#':
                pos_ = comment_end(text_, pos_);
                break;
            case '"':
            case '\'':
                pos_ = string_end(text_, pos_).end;
                break;
            case '[':
            case '{':
                ++depth_;
                ++pos_;
                break;
            default: // ']' and '}'
                if (depth_ == 0) {
                    pos_ = text_.size();
                    break;
                }
                --depth_;
                ++pos_;
            }
        }
        return text_.size();
    }

    // Where the section that starts at `start` ends: at the first cut past
    // `section_bytes` from its start, or at the end of the text.
    size_t section_end(size_t start, size_t section_bytes) {
        return section_bytes < text_.size() - start ? next(start + section_bytes) : text_.size();
    }

private:
    static constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

    // Whether the line that starts at `line` opens with '[' after its
    // blanks: a header, or text that the parser may take for one.
    static bool opens_a_header(std::string_view text, size_t line) {
        const size_t first = text.find_first_not_of(" \t", line);
        return first != std::string_view::npos && text[first] == '[';
    }

    // The first character of a bare or quoted key.
    static bool opens_a_key(char c) { return is_bare_key_char(c) || c == '"' || c == '\''; }

    static constexpr std::array<bool, 256> special_bytes = [] {
        std::array<bool, 256> table{};
        for (unsigned char c : std::string_view("\n#\"'[]{}")) {
            table[c] = true;
        }
        return table;
    }();

    static bool special(char c) { return special_bytes[static_cast<unsigned char>(c)]; }

    std::string_view text_;
    size_t pos_ = 0;
    size_t depth_ = 0;
    // Whether a line that opens with '[' has been read: key lines are no
    // cuts from there on.
    bool headers_;
};

} // namespace Quarn::Toml
