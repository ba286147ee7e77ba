// str_utils.hpp: string helpers for Nix text: quoted strings and attribute
// names as Nix writes them.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "quarn/document/value_refused.hpp"

namespace str {

// Nix keeps strings as C strings: it cuts a string at a NUL character, and
// the reader refuses one, so neither a string nor an attribute name that the
// writer is given may hold one.
inline void refuse_nul(std::string_view s) {
    if (s.find('\0') != std::string_view::npos) {
        throw Quarn::ValueRefused("Nix strings cannot hold NUL characters, found one");
    }
}

// `s` as a double-quoted Nix string on one line. The quote, backslash and
// "$" are escaped because Nix would read them as the end of the string, an
// escape or an interpolation; tab, line feed and carriage return so that the
// string stays on one line. Every other byte, UTF-8 included, is copied
// unchanged. Escaping every "$", not only "${", needs no look-ahead.
//
//   escape_string("a \"b\" ${c}\n")  ->  "a \"b\" \${c}\n"
//
// append_escaped appends the same text to `out`.
inline void append_escaped(std::string& out, std::string_view s) {
    out += '"';
    size_t plain_from = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char* escape = nullptr;
        switch (s[i]) {
        case '\t':
            escape = "\\t";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '"':
            escape = "\\\"";
            break;
        case '$':
            escape = "\\$";
            break;
        case '\\':
            escape = "\\\\";
            break;
        default:
            continue;
        }
        out.append(s, plain_from, i - plain_from);
        out += escape;
        plain_from = i + 1;
    }
    out.append(s, plain_from);
    out += '"';
}

inline std::string escape_string(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    append_escaped(out, s);
    return out;
}

// An identifier of Nix: a letter or "_", then letters, digits, "_", "-"
// and "'". Plain ASCII tests, so the process locale plays no part.
inline bool is_nix_identifier(std::string_view sv) {
    auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto is_later = [&](char c) {
        return is_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '\'';
    };
    return !sv.empty() && (is_letter(sv[0]) || sv[0] == '_') &&
           std::all_of(sv.begin() + 1, sv.end(), is_later);
}

// Words Nix's grammar reserves, which it refuses as bare attribute names
// ("or" is accepted by some versions only). true, false and null are
// ordinary names to Nix and stay bare.
inline bool is_nix_keyword(std::string_view sv) {
    static constexpr std::array<std::string_view, 10> keywords = {
        "if", "then", "else", "assert", "with", "let", "in", "rec", "inherit", "or"};
    return std::find(keywords.begin(), keywords.end(), sv) != keywords.end();
}

// Whether Nix reads `key`, written bare, back as the same attribute name.
inline bool is_bare_attr_name(std::string_view key) {
    return is_nix_identifier(key) && !is_nix_keyword(key);
}

// An attribute name as Nix writes it, in code and in its messages: bare when
// it may be, quoted otherwise. append_attr_name appends the same text.
inline std::string nix_attr_name(std::string_view key) {
    return is_bare_attr_name(key) ? std::string(key) : escape_string(key);
}

inline void append_attr_name(std::string& out, std::string_view key) {
    if (is_bare_attr_name(key)) {
        out += key;
    } else {
        append_escaped(out, key);
    }
}

} // namespace str
