// sections.hpp: where a long TOML text can be cut into sections that the
// parser reads one at a time.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "quarn/toml/text_scan.hpp"

namespace Quarn::Toml {

// Finds the cuts of a text: the starts of lines that open with the '[' of a
// [table] or [[array]] header in the first column, outside every string and
// bracket. A document is its top-level pairs followed by its tables, so the
// text from one cut to the next is a document of its own, and parsing the
// sections one after another yields the same tables as parsing the whole.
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
//   [server]          <- a cut
//
// In broken text the reading may disagree with the parser's; a closing
// bracket without an opening one ends the search. A wrong cut leaves a
// section that does not parse cleanly, which the reader detects, so the cuts
// need to be right only for the sectioned read to succeed, never for its
// result to be right.
class SectionCuts {
public:
    explicit SectionCuts(std::string_view text) : text_(text) {}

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
                if (depth_ == 0 && pos_ >= from && pos_ < text_.size() && text_[pos_] == '[') {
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
};

} // namespace Quarn::Toml
