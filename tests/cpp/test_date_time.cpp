// Dates and times as fields: read from the texts the grammar matches (with
// the seconds left out, as TOML 1.1 allows), checked against what Python's
// datetime holds, and written back as TOML writes them.
#include <quarn/document/date_time.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using Quarn::DateTime;
using Kind = DateTime::Kind;

// Builds the expected value for a table row. The offset is signed and in whole minutes, so
// "-07:30" is -(7 * 60 + 30) = -450. Parts the kind does not have are passed as 0, and they still
// count when the values are compared.
DateTime make(Kind kind, unsigned year, unsigned month, unsigned day, unsigned hour,
              unsigned minute, unsigned second, unsigned microsecond, int offset = 0) {
    DateTime value;
    value.kind = kind;
    value.year = year;
    // The parameters are plain unsigned so that rows can use bare literals; the casts to 8 bits
    // would wrap a value above 255 without a word.
    value.month = static_cast<std::uint8_t>(month);
    value.day = static_cast<std::uint8_t>(day);
    value.hour = static_cast<std::uint8_t>(hour);
    value.minute = static_cast<std::uint8_t>(minute);
    value.second = static_cast<std::uint8_t>(second);
    value.microsecond = microsecond;
    value.offset_minutes = offset;
    return value;
}

struct FieldsCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    Kind kind;
    std::string_view text;
    DateTime fields;
    // Left empty, it skips the writing and the reading back, as for the year of 12 digits and the
    // second 60.
    std::string_view written; // as the writer gives the fields back
};

// Fractions are scaled to microseconds and cut, not rounded: ".5" gives 500000 and ".9999999"
// gives 999999. Of the year 123456789012 the first nine digits are kept, which fits an unsigned
// and is still far above 9999.
const FieldsCase kFields[] = {
    {"utc", Kind::offset_date_time, "1979-05-27T07:32:00Z",
     make(Kind::offset_date_time, 1979, 5, 27, 7, 32, 0, 0), "1979-05-27T07:32:00Z"},
    {"lower_case_and_space", Kind::offset_date_time, "1979-05-27 07:32:00z",
     make(Kind::offset_date_time, 1979, 5, 27, 7, 32, 0, 0), "1979-05-27T07:32:00Z"},
    {"negative_offset", Kind::offset_date_time, "1979-05-27t00:32:00-07:30",
     make(Kind::offset_date_time, 1979, 5, 27, 0, 32, 0, 0, -450), "1979-05-27T00:32:00-07:30"},
    {"zero_offset_is_utc", Kind::offset_date_time, "1979-05-27T00:32:00+00:00",
     make(Kind::offset_date_time, 1979, 5, 27, 0, 32, 0, 0), "1979-05-27T00:32:00Z"},
    {"fraction_cut_at_microseconds", Kind::offset_date_time, "1979-05-27T00:32:00.9999999+05:30",
     make(Kind::offset_date_time, 1979, 5, 27, 0, 32, 0, 999999, 330),
     "1979-05-27T00:32:00.999999+05:30"},
    {"short_fraction", Kind::local_date_time, "1979-05-27T07:32:00.5",
     make(Kind::local_date_time, 1979, 5, 27, 7, 32, 0, 500000), "1979-05-27T07:32:00.500000"},
    {"no_seconds", Kind::local_date_time, "1979-05-27 07:32",
     make(Kind::local_date_time, 1979, 5, 27, 7, 32, 0, 0), "1979-05-27T07:32:00"},
    {"no_seconds_with_offset", Kind::offset_date_time, "1979-05-27T07:32+01:00",
     make(Kind::offset_date_time, 1979, 5, 27, 7, 32, 0, 0, 60), "1979-05-27T07:32:00+01:00"},
    {"date", Kind::local_date, "0001-01-01", make(Kind::local_date, 1, 1, 1, 0, 0, 0, 0),
     "0001-01-01"},
    {"long_year", Kind::local_date, "123456789012-01-01",
     make(Kind::local_date, 123'456'789, 1, 1, 0, 0, 0, 0), ""},
    {"time", Kind::local_time, "23:59:60.25", make(Kind::local_time, 0, 0, 0, 23, 59, 60, 250000),
     ""},
    {"time_without_seconds", Kind::local_time, "07:32",
     make(Kind::local_time, 0, 0, 0, 7, 32, 0, 0), "07:32:00"},
};

class Fields : public testing::TestWithParam<FieldsCase> {};

TEST_P(Fields, ReadFromTheTextAndWrittenBack) {
    const FieldsCase& c = GetParam();
    const DateTime fields = Quarn::date_time_fields(c.kind, c.text);
    EXPECT_EQ(fields, c.fields);
    if (!c.written.empty()) {
        std::string out;
        Quarn::append_date_time(out, fields);
        EXPECT_EQ(out, c.written);
        // The written text may differ from the one read ("z" becomes "Z", a space becomes "T",
        // missing seconds become ":00"), so reading it again shows that no field changed on the
        // way.
        EXPECT_EQ(Quarn::date_time_fields(c.kind, out), fields);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, Fields, testing::ValuesIn(kFields),
                         [](const auto& info) { return std::string(info.param.name); });

struct RangeCase {
    const char* name;
    Kind kind;
    std::string_view text;
    // The exact message expected, or nullopt when Python can hold the value.
    std::optional<std::string_view> problem;
};

// The leap day rows take both sides of the century rule: 2000 divides by 400 and has a February
// 29, while 1900 divides only by 100 and has none.
const RangeCase kRanges[] = {
    {"ordinary", Kind::offset_date_time, "1979-05-27T07:32:59Z", std::nullopt},
    {"leap_day", Kind::local_date, "2000-02-29", std::nullopt},
    {"leap_second", Kind::local_time, "23:59:60",
     "the second must be 0 to 59 (Python has no leap seconds)"},
    {"leap_second_in_a_date_time", Kind::local_date_time, "1979-05-27T07:32:60",
     "the second must be 0 to 59 (Python has no leap seconds)"},
    {"year_zero", Kind::local_date, "0000-01-01", "the year must be 1 to 9999"},
    {"five_digit_year", Kind::local_date, "10000-01-01", "the year must be 1 to 9999"},
    {"no_leap_day", Kind::local_date, "1900-02-29", "there is no such day"},
    {"day_31_of_april", Kind::local_date_time, "2023-04-31T00:00:00", "there is no such day"},
};

class Range : public testing::TestWithParam<RangeCase> {};

TEST_P(Range, SaysWhyPythonCannotHoldTheValue) {
    const RangeCase& c = GetParam();
    // Reading takes second 60 or year 0 as it stands, and only this separate check objects. A
    // nullopt equals only another nullopt, so a missing message fails as surely as an unexpected
    // one.
    EXPECT_EQ(Quarn::outside_python_range(Quarn::date_time_fields(c.kind, c.text)), c.problem);
}

INSTANTIATE_TEST_SUITE_P(Texts, Range, testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
