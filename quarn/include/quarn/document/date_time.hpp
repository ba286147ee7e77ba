// date_time.hpp: TOML's dates and times as fields, read from their text and
// written back as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quarn {

// One of TOML's four date and time values. The fields that its kind lacks are
// zero: a local date has no time, a local time no date, and only an offset
// date-time has an offset. Fractions of a second are kept to the
// microsecond, the finest that Python's datetime holds.
struct DateTime {
    enum class Kind : std::uint8_t { offset_date_time, local_date_time, local_date, local_time };

    Kind kind = Kind::local_date;
    std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint32_t year = 0;
    std::uint32_t microsecond = 0;
    std::int32_t offset_minutes = 0; // east of UTC

    bool has_date() const { return kind != Kind::local_time; }
    bool has_time() const { return kind != Kind::local_date; }

    bool operator==(const DateTime&) const = default;
};

inline bool is_leap_year(std::uint32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days in `month` (1 to 12) of `year`.
inline unsigned days_in_month(std::uint32_t year, unsigned month) {
    static constexpr unsigned month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month_days[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
}

namespace detail {

// Reads the digits at `at` as a number, moving `at` past them; at most
// `most` digits, or any number of them when `most` is 0.
inline std::uint32_t read_digits(std::string_view text, size_t& at, size_t most = 0) {
    std::uint32_t value = 0;
    const size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' &&
           (most == 0 || at - first < most)) {
        // A year of more digits stops growing past 10^8: out of range anyway,
        // and far from overflowing.
        if (value <= 100'000'000) {
            value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
        }
        ++at;
    }
    return value;
}

} // namespace detail

// The fields of a date or time whose text the grammar matched as `kind`:
// digits of the date (the year of any length), `T`, `t` or a space, the time
// with or without its seconds and with any number of fraction digits, then
// the offset: `Z`, `z` or a sign with hours and minutes. Fraction digits
// beyond the microsecond are cut off, as tomllib does.
inline DateTime date_time_fields(DateTime::Kind kind, std::string_view text) {
    DateTime value;
    value.kind = kind;
    size_t at = 0;
    if (value.has_date()) {
        value.year = detail::read_digits(text, at);
        ++at; // '-'
        value.month = static_cast<std::uint8_t>(detail::read_digits(text, at, 2));
        ++at;
        value.day = static_cast<std::uint8_t>(detail::read_digits(text, at, 2));
        ++at; // 'T', 't' or ' '
    }
    if (!value.has_time()) {
        return value;
    }
    value.hour = static_cast<std::uint8_t>(detail::read_digits(text, at, 2));
    ++at; // ':'
    value.minute = static_cast<std::uint8_t>(detail::read_digits(text, at, 2));
    if (at < text.size() && text[at] == ':') {
        ++at;
        value.second = static_cast<std::uint8_t>(detail::read_digits(text, at, 2));
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        const size_t first = at;
        value.microsecond = detail::read_digits(text, at, 6);
        for (size_t digits = at - first; digits < 6; ++digits) {
            value.microsecond *= 10;
        }
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
    }
    if (kind == DateTime::Kind::offset_date_time && at < text.size() && text[at] != 'Z' &&
        text[at] != 'z') {
        const int sign = text[at] == '-' ? -1 : 1;
        ++at;
        const auto hours = static_cast<std::int32_t>(detail::read_digits(text, at, 2));
        ++at; // ':'
        const auto minutes = static_cast<std::int32_t>(detail::read_digits(text, at, 2));
        value.offset_minutes = sign * (hours * 60 + minutes);
    }
    return value;
}

// Why Python's datetime cannot hold `value`, or nothing when it can: TOML
// allows a leap second and year 0, and a tolerant read takes years of any
// length and days up to 31 in every month.
inline std::optional<std::string> outside_python_range(const DateTime& value) {
    if (value.has_date()) {
        if (value.year < 1 || value.year > 9999) {
            return "the year must be 1 to 9999";
        }
        if (value.month < 1 || value.month > 12 || value.day < 1 ||
            value.day > days_in_month(value.year, value.month)) {
            return "there is no such day";
        }
    }
    if (value.has_time() && value.second > 59) {
        return "the second must be 0 to 59 (Python has no leap seconds)";
    }
    return std::nullopt;
}

namespace detail {

inline void append_padded(std::string& out, std::uint32_t number, int width) {
    char digits[10];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    out.append(digits, static_cast<size_t>(width));
}

} // namespace detail

// `value` as TOML writes it: `1979-05-27T07:32:00`, the fraction only when it
// is not zero (six digits, as Python's isoformat writes it), and the offset
// as `Z` for UTC, `+05:30` otherwise.
inline void append_date_time(std::string& out, const DateTime& value) {
    if (value.has_date()) {
        detail::append_padded(out, value.year, 4);
        out += '-';
        detail::append_padded(out, value.month, 2);
        out += '-';
        detail::append_padded(out, value.day, 2);
    }
    if (!value.has_time()) {
        return;
    }
    if (value.has_date()) {
        out += 'T';
    }
    detail::append_padded(out, value.hour, 2);
    out += ':';
    detail::append_padded(out, value.minute, 2);
    out += ':';
    detail::append_padded(out, value.second, 2);
    if (value.microsecond != 0) {
        out += '.';
        detail::append_padded(out, value.microsecond, 6);
    }
    if (value.kind != DateTime::Kind::offset_date_time) {
        return;
    }
    if (value.offset_minutes == 0) {
        out += 'Z';
        return;
    }
    out += value.offset_minutes < 0 ? '-' : '+';
    const auto minutes = static_cast<std::uint32_t>(
        value.offset_minutes < 0 ? -value.offset_minutes : value.offset_minutes);
    detail::append_padded(out, minutes / 60, 2);
    out += ':';
    detail::append_padded(out, minutes % 60, 2);
}

} // namespace Quarn
