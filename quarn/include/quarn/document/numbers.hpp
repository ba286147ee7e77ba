// numbers.hpp: number literals to int64_t and double, shared by the readers,
// and numbers back to text for the writers.
//
// Both convert with std::from_chars, which neither allocates nor consults the
// process locale: a Python program that sets a locale with a decimal comma
// must not change what a document means.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace Quarn {

// The value of `digits`: an optional "+" or "-", then digits of `base`, as a
// grammar has already checked them; nothing when it is outside the signed
// 64-bit range, instead of wrapping or saturating.
inline std::optional<int64_t> int64_value(std::string_view digits, int base) {
    // from_chars takes a "-" but no "+".
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error == std::errc::result_out_of_range) {
        return std::nullopt;
    }
    return value;
}

// int64_value for a format whose integers are 64 bits: a value outside the
// range raises std::overflow_error (OverflowError in Python) quoting
// `literal`, the number as written:
//
//   parse_int64("+99999999999999999999", 10, "+9999_9999...")
//     -> overflow_error "integer +9999_9999... is out of the signed 64-bit range"
inline int64_t parse_int64(std::string_view digits, int base, std::string_view literal) {
    if (std::optional<int64_t> value = int64_value(digits, base)) {
        return *value;
    }
    throw std::overflow_error("integer " + std::string(literal) +
                              " is out of the signed 64-bit range");
}

// The nearest double to `text`, an optional sign and a decimal number with an
// optional fraction and exponent. A magnitude too large for a double, or so
// small that it becomes zero, raises std::out_of_range "stod"; text with
// nothing convertible raises std::invalid_argument "stod" (the messages of
// std::stod, which callers and tests already know).
inline double parse_double(std::string_view text) {
    const char* first = text.data() + (text.starts_with('+') ? 1 : 0);
    const char* last = text.data() + text.size();
    double value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range("stod");
    }
    if (error != std::errc() || end == first) {
        throw std::invalid_argument("stod");
    }
    return value;
}

// Whether the decimal number `text`, as parse_double takes it, is below one
// in magnitude: of numbers that a double cannot hold, those that are too
// small rather than too large. Zero digits before the first nonzero one
// and the exponent decide; an exponent too long to hold is only larger.
inline bool below_one(std::string_view text) {
    auto digits_from = [&](size_t& i) {
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return text.substr(start, i - start);
    };
    size_t i = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
    const std::string_view integral = digits_from(i);
    std::string_view fraction;
    if (i < text.size() && text[i] == '.') {
        ++i;
        fraction = digits_from(i);
    }
    // The power of ten of the first nonzero digit, before the exponent.
    long long order = 0;
    if (const size_t first = integral.find_first_not_of('0'); first != std::string_view::npos) {
        order = static_cast<long long>(integral.size() - 1 - first);
    } else if (const size_t nonzero = fraction.find_first_not_of('0');
               nonzero != std::string_view::npos) {
        order = -static_cast<long long>(nonzero + 1);
    }
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        i += i < text.size() && (text[i] == '+' || text[i] == '-') ? 1 : 0;
        for (; i < text.size() && exponent < 1'000'000'000; ++i) {
            exponent = exponent * 10 + (text[i] - '0');
        }
        exponent = negative ? -exponent : exponent;
    }
    return order + exponent < 0;
}

// The double of a TOML float literal without underscores: "inf" and "nan"
// with their signs by name (every NaN is the quiet NaN with the sign bit
// clear); everything else by parse_double, zero (with the sign) for a
// magnitude below the smallest double, as every float parser reads it. A
// magnitude too large for a double raises std::out_of_range "stod" rather
// than silently changing value.
inline double parse_float_text(std::string_view text) {
    std::string_view unsigned_part = text;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        unsigned_part.remove_prefix(1);
    }
    if (unsigned_part == "inf") {
        return text[0] == '-' ? -std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::infinity();
    }
    if (unsigned_part == "nan") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    try {
        return parse_double(text);
    } catch (const std::out_of_range&) {
        if (!below_one(text)) {
            throw;
        }
        return text[0] == '-' ? -0.0 : 0.0;
    }
}

// The shortest text that reads back as the same finite double, laid out as
// Python's repr does: fixed notation for decimal exponents from -4 to 15,
// scientific otherwise (1e+16), always with a "." or an exponent so that it
// reads back as a float. With `point_in_mantissa` a scientific mantissa has
// a "." too (1.0e+16), as Nix needs to read one as a float. Kept out of
// line: inlined into the writers' layout loops, it made them slower on every
// document, floats or none.
[[gnu::noinline]] inline std::string shortest_float_text(double value, bool point_in_mantissa) {
    // Shortest round-trip digits in the form d[.ddd]e±XX.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<size_t>(result.ptr - buffer));
    size_t e_pos = scientific.find('e');
    std::string digits(scientific.substr(0, e_pos));
    if (digits.size() > 1) {
        digits.erase(1, 1); // the decimal point
    }
    std::string_view exponent_text = scientific.substr(e_pos + 1);
    if (exponent_text.starts_with('+')) {
        exponent_text.remove_prefix(1); // from_chars takes no "+"
    }
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(),
                    exponent);

    std::string text = std::signbit(value) ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            text += "0.";
            text.append(static_cast<size_t>(-exponent - 1), '0');
            text += digits;
        } else {
            size_t integral = static_cast<size_t>(exponent) + 1;
            if (digits.size() <= integral) {
                text += digits;
                text.append(integral - digits.size(), '0');
                text += ".0";
            } else {
                text += digits.substr(0, integral);
                text += '.';
                text += digits.substr(integral);
            }
        }
    } else {
        text += digits[0];
        if (digits.size() > 1 || point_in_mantissa) {
            text += '.';
            text += digits.size() > 1 ? digits.substr(1) : "0";
        }
        text += exponent < 0 ? "e-" : "e+";
        int magnitude = std::abs(exponent);
        if (magnitude < 10) {
            text += '0';
        }
        text += std::to_string(magnitude);
    }
    return text;
}

// Appends the decimal text of `value`, as std::to_string gives it.
inline void append_decimal(std::string& out, int64_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

} // namespace Quarn
