// source_position.hpp: where a byte of a text lies, in the terms people and
// Python use: line, column and offset counted in characters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "quarn/parsing/utf8.hpp"

namespace Quarn {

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
