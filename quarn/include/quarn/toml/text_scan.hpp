// text_scan.hpp: where TOML comments and strings end, read straight from the
// text without a parse, for the quick scans of the reader: where a long text
// may be cut into sections, what a bad byte stands in, and how many quotes
// close a multi-line string.
#pragma once

#include <cstddef>
#include <string_view>

namespace Quarn::Toml {

// Where the comment that starts at `pos` ends: at the line feed that ends
// it, which is left to be read, or at the end of the text.
inline size_t comment_end(std::string_view text, size_t pos) {
    const size_t end = text.find('\n', pos);
    return end == std::string_view::npos ? text.size() : end;
}

// Whether `line` (up to its line feed) holds no more than blanks and a
// comment: a line the ending of the line before it takes with it.
inline bool blank_or_comment_only(std::string_view line) {
    const size_t content = line.find_first_not_of(" \t\r\n");
    return content == std::string_view::npos || line[content] == '#';
}

struct StringEnd {
    // Past the closing delimiter, or where an unclosed string stops.
    size_t end;
    // How many quotes close the string: 1 for a single-line string, at
    // least 3 for a multi-line one (TOML allows up to 5), 0 when it is
    // unclosed.
    size_t closing_quotes;
};

// The string whose opening quote is at `pos`, as the grammar's scanner reads
// it. A backslash escapes the next character in a basic string. A
// single-line string ends at its closing quote, or unclosed at the line feed
// (left to be read); a multi-line string ends with the first run of three or
// more quotes, which all belong to it, or unclosed at the end of the text.
inline StringEnd string_end(std::string_view text, size_t pos) {
    const char quote = text[pos];
    const bool basic = quote == '"';
    const std::string_view opening = text.substr(pos, 3);
    const bool multiline = opening.size() == 3 && opening[1] == quote && opening[2] == quote;
    size_t i = pos + (multiline ? 3 : 1);
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\' && basic && (multiline || (i + 1 < text.size() && text[i + 1] != '\n'))) {
            i += 2;
        } else if (c == quote && !multiline) {
            return {i + 1, 1};
        } else if (c == quote) {
            const size_t run_start = i;
            while (i < text.size() && text[i] == quote) {
                ++i;
            }
            if (i - run_start >= 3) {
                return {i, i - run_start};
            }
        } else if (c == '\n' && !multiline) {
            return {i, 0};
        } else {
            ++i;
        }
    }
    return {text.size(), 0};
}

} // namespace Quarn::Toml
