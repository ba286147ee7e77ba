// number_literals.hpp: the values of TOML integer and float literals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarn/document/document_value.hpp"
#include "quarn/document/numbers.hpp"
#include "quarn/parsing/read_error.hpp"
#include "quarn/toml/messages.hpp"
#include "quarn/toml/read_checks.hpp"
#include "quarn/toml/value.hpp"

namespace Quarn::Toml {

inline std::string without_underscores(std::string_view text) {
    std::string digits;
    digits.reserve(text.size());
    for (char c : text) {
        if (c != '_') {
            digits += c;
        }
    }
    return digits;
}

// Decimal, or hexadecimal, octal or binary after a 0x/0o/0b prefix, as a
// 64-bit integer, or else as its text in `arena`: TOML's integers have any
// size, as Python's have.
inline TomlValue integer_value(std::string_view text, Arena& arena) {
    std::string s = without_underscores(text);
    int base = 10;
    size_t start = 0;
    if (s.size() >= 2 && s[0] == '0') {
        switch (s[1]) {
        case 'x': case 'X': base = 16; break;
        case 'o': case 'O': base = 8; break;
        case 'b': case 'B': base = 2; break;
        }
        if (base != 10) {
            start = 2;
        }
    }
    if (std::optional<int64_t> value = int64_value(std::string_view(s).substr(start), base))
        [[likely]] {
        return TomlValue(*value);
    }
    return TomlValue(IntegerText::copy(s, arena));
}

// For ValueForms::float_texts: the text of a float literal in `arena`,
// underscores removed unless `keep_underscores`.
inline FloatText float_text(std::string_view text, Arena& arena, bool keep_underscores) {
    char* data = static_cast<char*>(arena.alloc(text.size(), 1));
    uint32_t size = 0;
    for (char c : text) {
        if (c != '_' || keep_underscores) {
            data[size++] = c;
        }
    }
    return FloatText{data, size};
}

// The double of the float literal `text`, at byte `at`. One that a double
// cannot hold is an error about the literal: a tolerant read keeps the
// converter's message, a strict read says it in words.
inline double float_value(std::string_view text, uint32_t at, const ReadChecks& checks) {
    try {
        return convert_number(text, at, [](std::string_view literal) {
            return parse_float_text(without_underscores(literal));
        });
    } catch (const ReadError& error) {
        if (!checks.strict()) {
            throw;
        }
        refuse(error.byte(), message::float_out_of_range(text));
    }
}

} // namespace Quarn::Toml
