// number_literals.hpp: the values of TOML integer and float literals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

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

// Decimal, or hexadecimal, octal or binary after a 0x/0o/0b prefix. A
// literal that does not fit 64 signed bits raises std::overflow_error
// (OverflowError in Python) rather than wrapping.
inline int64_t integer_value(std::string_view text) {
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
    return parse_int64(std::string_view(s).substr(start), base, text);
}

inline double float_value(std::string_view text) {
    return parse_float_text(without_underscores(text));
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

// The number literal `text`, at byte `at`, converted by `convert`
// (integer_value or float_value). One that a 64-bit integer or a double
// cannot hold is an error about the literal: a tolerant read keeps the
// converter's message, a strict read says it in words.
template <typename Convert>
std::invoke_result_t<Convert, std::string_view>
number_value(std::string_view text, uint32_t at, const ReadChecks& checks, Convert convert) {
    try {
        return convert_number(text, at, convert);
    } catch (const ReadError& error) {
        if (!checks.strict()) {
            throw;
        }
        refuse(error.byte(), error.kind() == ReadError::Kind::integer_range
                                 ? std::string(error.what())
                                 : message::float_out_of_range(text));
    }
}

} // namespace Quarn::Toml
