// numbers.hpp: number literals to int64_t and double, shared by the readers,
// and integers back to text for the writers.
//
// Both convert with std::from_chars, which neither allocates nor consults the
// process locale: a Python program that sets a locale with a decimal comma
// must not change what a document means.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace Quarn {

// The value of `digits`: an optional "+" or "-", then digits of `base`, as a
// grammar has already checked them. A value outside the signed 64-bit range
// raises std::overflow_error (OverflowError in Python) quoting `literal`, the
// number as written, instead of wrapping or saturating:
//
//   parse_int64("+99999999999999999999", 10, "+9999_9999...")
//     -> overflow_error "integer +9999_9999... is out of the signed 64-bit range"
inline int64_t parse_int64(std::string_view digits, int base, std::string_view literal) {
    // from_chars takes a "-" but no "+".
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error == std::errc::result_out_of_range) {
        throw std::overflow_error("integer " + std::string(literal) +
                                  " is out of the signed 64-bit range");
    }
    return value;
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

// Appends the decimal text of `value`, as std::to_string gives it.
inline void append_decimal(std::string& out, int64_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

} // namespace Quarn
