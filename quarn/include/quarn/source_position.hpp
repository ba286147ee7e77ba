// source_position.hpp: where a byte of a text lies, in the terms people and
// Python use: line, column and offset counted in characters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace Quarn {

// The length of the character at the start of `s` (`n` bytes left) and
// whether it is valid UTF-8. Overlong forms, surrogates and code points
// beyond U+10FFFF are invalid, as the Unicode standard's table of
// well-formed sequences says. A broken sequence counts as one character as
// long as its longest valid-looking start, which is what Python's decoder
// replaces by one U+FFFD.
struct Utf8Character {
    size_t length;
    bool valid;
};

inline Utf8Character utf8_character(const unsigned char* s, size_t n) {
    const unsigned char lead = s[0];
    if (lead < 0x80) {
        return {1, true};
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, false};
    }
    size_t i = 1;
    while (i < length && i < n && s[i] >= low && s[i] <= high) {
        low = 0x80;
        high = 0xBF;
        ++i;
    }
    return {i, i == length};
}

struct SourcePosition {
    size_t line;                // from 1
    size_t column;              // from 1, in characters
    size_t offset;              // characters before the position
    std::string_view line_text; // the line holding it, without its line break
};

// Lines end at line feeds. A byte inside a character stands for the
// character's start; a byte beyond the end for the end of the text.
inline SourcePosition locate(std::string_view text, size_t byte) {
    byte = std::min(byte, text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t line = 1, column = 1, offset = 0, line_start = 0, i = 0;
    while (i < byte) {
        const size_t length = utf8_character(bytes + i, text.size() - i).length;
        if (i + length > byte) {
            break;
        }
        ++offset;
        ++column;
        if (bytes[i] == '\n') {
            ++line;
            column = 1;
            line_start = i + 1;
        }
        i += length;
    }
    size_t line_end = std::min(text.find('\n', line_start), text.size());
    if (line_end > line_start && text[line_end - 1] == '\r') {
        --line_end;
    }
    return {line, column, offset, text.substr(line_start, line_end - line_start)};
}

} // namespace Quarn
