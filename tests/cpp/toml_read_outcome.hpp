// Reads of TOML in sections compared with reads of the whole text: texts
// marked where a test expects cuts, what a read yields, as text that a failed
// comparison shows, and how an interruption stops it.
#pragma once

#include <quarn/document/date_time.hpp>
#include <quarn/parsing/read_error.hpp>
#include <quarn/toml/reader.hpp>

#include <gtest/gtest.h>

#include "read_failure.hpp"

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_test {

using Quarn::Toml::Reader;
using Quarn::Toml::TomlValue;

// A text with '@' written where a cut is expected: the text without the marks.
inline std::string unmarked(std::string_view marked) {
    std::string out;
    for (char c : marked) {
        if (c != '@') {
            out += c;
        }
    }
    return out;
}

// Where the marks of `marked` stand in unmarked(marked).
template <typename Offset> std::vector<Offset> marks(std::string_view marked) {
    std::vector<Offset> found;
    Offset removed = 0;
    for (Offset i = 0; i < marked.size(); ++i) {
        if (marked[i] == '@') {
            found.push_back(i - removed++);
        }
    }
    return found;
}

// The value as text, for comparisons whose failures show what differs.
inline std::string describe(const TomlValue& value) {
    switch (value.data.index()) {
    case TomlValue::index_of<Quarn::Toml::TomlNone>:
        return "null";
    case TomlValue::index_of<bool>:
        return value.as_bool() ? "true" : "false";
    case TomlValue::index_of<int64_t>:
        return std::to_string(value.as_int());
    case TomlValue::index_of<double>: {
        char digits[64];
        const auto end = std::to_chars(digits, digits + sizeof digits, value.as_float()).ptr;
        return std::string(digits, end);
    }
    case TomlValue::index_of<TomlValue::String>:
        return "\"" + std::string(value.as_string().data(), value.as_string().size()) + "\"";
    case TomlValue::index_of<TomlValue::Array>: {
        std::string out = "[";
        for (const TomlValue& element : value.as_array()) {
            out += describe(element) + ", ";
        }
        return out + "]";
    }
    case TomlValue::index_of<Quarn::DateTime>: {
        std::string out;
        Quarn::append_date_time(out, std::get<Quarn::DateTime>(value.data));
        return out;
    }
    case TomlValue::index_of<Quarn::IntegerText>:
        return std::string(std::get<Quarn::IntegerText>(value.data).text());
    default: {
        std::string out = "{";
        for (const auto& [key, item] : value.as_table()) {
            out += std::string(key.data(), key.size()) + ": " + describe(item) + ", ";
        }
        return out + "}";
    }
    }
}

// What a read yields: the value, or the exception and the byte it names.
struct Outcome {
    std::string value;
    std::string error;
    std::optional<uint32_t> byte;
    size_t sections = 0;
};

template <typename Read> Outcome outcome_of(Reader& reader, Read&& read) {
    Outcome outcome;
    ReadFailure failure = failure_of([&] {
        outcome.value = describe(read());
        outcome.sections = reader.sections_read();
    });
    outcome.error = std::move(failure.error);
    outcome.byte = failure.byte;
    return outcome;
}

// Interrupts a read of `text` by `reader` at the middle one of the `checks`
// interrupt checks that a read of it makes, with an exception that must leave
// the read at once, without a second read of the whole.
inline void expect_interruption_to_stop_the_read(Reader& reader, const std::string& text,
                                                 size_t checks) {
    const size_t stop_after = checks / 2;
    size_t seen = 0;
    auto stop = [&](const ts::ParseProgress& progress) {
        if (++seen == stop_after) {
            throw std::runtime_error("stop at byte " + std::to_string(progress.byte_offset));
        }
    };
    try {
        reader.parse(text, false, stop);
        FAIL() << "not interrupted";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("stop at byte ")) << error.what();
    }
    EXPECT_EQ(seen, stop_after) << "the read went on after the interruption";
}

} // namespace quarn_test
