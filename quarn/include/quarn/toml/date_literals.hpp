// date_literals.hpp: the values of TOML dates and times, as their text or their fields.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarn/document/date_time.hpp"
#include "quarn/toml/messages.hpp"
#include "quarn/toml/read_checks.hpp"
#include "quarn/toml/value.hpp"

namespace Quarn::Toml {

inline const char* python_type_name(DateTime::Kind kind) {
    switch (kind) {
    case DateTime::Kind::local_date:
        return "datetime.date";
    case DateTime::Kind::local_time:
        return "datetime.time";
    default:
        return "datetime.datetime";
    }
}

// The grammar's date pattern takes any number of year digits and days up
// to 31 in every month; TOML wants four digits and a day of the calendar.
// `text` starts with the date, at byte `at`.
inline void check_date(std::string_view text, uint32_t at) {
    const size_t year_digits = text.find('-');
    const std::string date(text.substr(0, year_digits + 6));
    if (year_digits != 4) {
        refuse(at, message::invalid_date(date, "the year needs four digits"));
    }
    auto digits = [&](size_t from, size_t count) {
        unsigned value = 0;
        std::from_chars(text.data() + from, text.data() + from + count, value);
        return value;
    };
    const unsigned year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    if (day > days_in_month(year, month)) {
        refuse(at, message::invalid_date(date, "there is no such day"));
    }
}

// TOML 1.0 wants the seconds of a time (`time`, which starts with the
// hour), 1.1 lets them be left out. `at` is where the literal starts.
inline void check_seconds(std::string_view time, uint32_t at, const ReadChecks& checks) {
    if (time.size() < 6 || time[5] != ':') {
        checks.needs_toml_1_1(Construct::time_without_seconds, at, "a time without seconds");
    }
}

// The date or time `text` of `kind`, at byte `at`: its text, or with
// `as_fields` (ValueForms::date_times) its fields, which Python's datetime
// must be able to hold.
inline TomlValue date_time_value(std::string_view text, uint32_t at, DateTime::Kind kind,
                                 const ReadChecks& checks, bool as_fields, Arena& arena) {
    if (checks.refuses(Construct::impossible_date) && kind != DateTime::Kind::local_time) {
        check_date(text, at);
    }
    if (checks.refuses(Construct::time_without_seconds)) {
        if (kind == DateTime::Kind::local_time) {
            check_seconds(text, at, checks);
        } else if (kind != DateTime::Kind::local_date) {
            check_seconds(text.substr(text.find('-') + 7), at, checks);
        }
    }
    if (!as_fields) {
        return TomlValue(arena_string(arena, text));
    }
    const DateTime value = date_time_fields(kind, text);
    if (std::optional<std::string> problem = outside_python_range(value)) {
        refuse(at, message::not_a_python_date_time(text, python_type_name(kind), *problem));
    }
    return TomlValue(value);
}

} // namespace Quarn::Toml
