// messages.hpp: the words of the errors a TOML read fails with, and the throwing of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarn/parsing/read_error.hpp"
#include "quarn/toml/bare_keys.hpp"
#include "quarn/toml/value.hpp"

namespace Quarn::Toml {

[[noreturn]] inline void fail(ReadError::Kind kind, uint32_t at, const std::string& message) {
    throw ReadError(kind, at, message);
}

// What a strict read refuses.
[[noreturn]] inline void refuse(uint32_t at, const std::string& message) {
    fail(ReadError::Kind::invalid_text, at, message);
}

// A key as a message shows it: bare where it can be, otherwise quoted, with
// control characters as \u escapes so that the message stays on its line.
[[gnu::cold, gnu::noinline]] inline std::string quoted_key(std::string_view key) {
    if (is_bare_key(key)) {
        return std::string(key);
    }
    std::string quoted = "\"";
    for (char c : key) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            quoted += "\\u00";
            quoted += "0123456789ABCDEF"[(c >> 4) & 0xF];
            quoted += "0123456789ABCDEF"[c & 0xF];
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

// The first `count` keys of `path` (whose keys have a `name`) as TOML writes
// them, dotted.
template <typename Path>
[[gnu::cold, gnu::noinline]] std::string path_text(const Path& path, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += '.';
        }
        text += quoted_key(path[i].name);
    }
    return text;
}

// The messages, each given the key path it is about as path_text writes it.
namespace message {

// What a value that a key path runs into is.
inline const char* value_words(const TomlValue& val) {
    if (val.is_int()) {
        return "an integer";
    }
    if (val.is_float()) {
        return "a float";
    }
    if (val.is_bool()) {
        return "a boolean";
    }
    if (val.is_string()) {
        return "a string";
    }
    if (val.is_array()) {
        return "an array";
    }
    return val.is_table() ? "a table" : "a value";
}

//   key path 'a.b' runs into an integer at 'a', not a table (at line 2, column 1)
// without its place, which the error adds (ReadError::Placed::in_message).
[[gnu::cold, gnu::noinline]] inline std::string path_runs_into(std::string_view path,
                                                               const TomlValue& val,
                                                               std::string_view reached,
                                                               const char* needed) {
    return "key path '" + std::string(path) + "' runs into " + value_words(val) + " at '" +
           std::string(reached) + "', not " + needed;
}

// The refusals of a key or table defined again (definitions.hpp).
[[gnu::cold, gnu::noinline]] inline std::string duplicate_key(std::string_view path) {
    return "duplicate key '" + std::string(path) + "'";
}

[[gnu::cold, gnu::noinline]] inline std::string already_defined(std::string_view path,
                                                                const TomlValue& val) {
    const char* what = val.is_table() ? "a table" : val.is_array() ? "an array" : "a value";
    return "key '" + std::string(path) + "' is already defined as " + what;
}

[[gnu::cold, gnu::noinline]] inline std::string cannot_extend_inline_table(std::string_view path) {
    return "cannot extend inline table '" + std::string(path) + "'";
}

[[gnu::cold, gnu::noinline]] inline std::string cannot_extend_static_array(std::string_view path) {
    return "cannot extend static array '" + std::string(path) + "'";
}

[[gnu::cold, gnu::noinline]] inline std::string
cannot_append_to_static_array(std::string_view path) {
    return "cannot append to static array '" + std::string(path) + "'";
}

[[gnu::cold, gnu::noinline]] inline std::string
header_table_extended_by_dotted_keys(std::string_view path) {
    return "table '" + std::string(path) + "' is defined by a header, dotted keys cannot extend it";
}

[[gnu::cold, gnu::noinline]] inline std::string
table_defined_by_dotted_keys(std::string_view path) {
    return "table [" + std::string(path) + "] already defined by dotted keys";
}

[[gnu::cold, gnu::noinline]] inline std::string table_defined_twice(std::string_view path) {
    return "table [" + std::string(path) + "] defined twice";
}

// Recovery from syntax errors that would take more work than allowed, in a
// strict read's words and in a tolerant one's.
inline constexpr const char* too_many_syntax_errors = "too many syntax errors to recover from";

[[gnu::cold, gnu::noinline]] inline std::string gave_up(uint32_t at) {
    return "toml reader: too many syntax errors to recover from, gave up at byte " +
           std::to_string(at);
}

// A construct of TOML 1.1 in a read held to 1.0.
[[gnu::cold, gnu::noinline]] inline std::string needs_toml_1_1(std::string_view construct) {
    return std::string(construct) + " needs TOML 1.1";
}

[[gnu::cold, gnu::noinline]] inline std::string float_out_of_range(std::string_view literal) {
    return "float " + std::string(literal) + " is out of range";
}

inline constexpr const char* too_many_closing_quotes =
    "too many quotes at the end of a multi-line string";

// `escape` as written, say \uD800, and the name of its code point.
[[gnu::cold, gnu::noinline]] inline std::string not_a_character(std::string_view escape,
                                                                std::string_view code_point) {
    return "invalid escape " + std::string(escape) + ": " + std::string(code_point) +
           " is not a character";
}

// `date` as written, then what is wrong with it.
[[gnu::cold, gnu::noinline]] inline std::string invalid_date(std::string_view date,
                                                             std::string_view problem) {
    return "invalid date '" + std::string(date) + "': " + std::string(problem);
}

// A date or time that Python's `type_name` cannot hold, and why.
[[gnu::cold, gnu::noinline]] inline std::string not_a_python_date_time(std::string_view text,
                                                                       std::string_view type_name,
                                                                       std::string_view problem) {
    return "cannot read " + std::string(text) + " as a " + std::string(type_name) + ": " +
           std::string(problem);
}

} // namespace message

} // namespace Quarn::Toml
