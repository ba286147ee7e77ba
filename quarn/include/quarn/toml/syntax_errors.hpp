// syntax_errors.hpp: what a strict TOML read says about text that is not
// TOML, in words for people: bytes that no TOML text may hold, and how the
// first error of the syntax tree is described.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/parsing/source_position.hpp"
#include "quarn/parsing/syntax_error_describer.hpp"
#include "quarn/toml/text_scan.hpp"

namespace Quarn::Toml {

// How a syntax error of TOML is put in words (syntax_error_describer.hpp).
struct TomlSyntax {
    static constexpr std::string_view comment_start = "#";

    static SyntaxRole role(std::string_view name) {
        if (name == "boolean" || name.starts_with("integer") || name.starts_with("float") ||
            name == "{" || name.find("date") != std::string_view::npos || name == "local_time") {
            return SyntaxRole::value;
        }
        if (name == "bare_key") {
            return SyntaxRole::key;
        }
        if (name == "[[") {
            return SyntaxRole::header;
        }
        if (name == "_line_ending_or_eof" || name == "_newline" || name == "end") {
            return SyntaxRole::line_end;
        }
        if (name == "=" || name == "." || name == "," || name == "]" || name == "]]" ||
            name == "}") {
            return SyntaxRole::punctuation;
        }
        return SyntaxRole::other;
    }

    static bool is_value_token(std::string_view type) {
        return type == "integer" || type == "float" || type == "boolean" ||
               type.find("date") != std::string_view::npos || type == "local_time";
    }

    // Strings are whole tokens, so no quote is ever open; what is wrong
    // inside one is found by inside_token.
    static bool is_quote(std::string_view) { return false; }

    static bool opens(std::string_view type) { return type == "[" || type == "[[" || type == "{"; }

    static bool closes(std::string_view opener, std::string_view type) {
        return (opener == "[" && type == "]") || (opener == "[[" && type == "]]") ||
               (opener == "{" && type == "}");
    }

    // A lone `[` that starts its line opens a table header, any other an
    // array.
    static std::string_view unclosed(std::string_view opener, bool alone_at_line_start) {
        if (opener == "{") {
            return "unclosed inline table";
        }
        return opener == "[[" || alone_at_line_start ? "unclosed table header" : "unclosed array";
    }

    static std::optional<std::string_view> missing_closer(std::string_view type,
                                                          std::string_view parent_type) {
        if (type == "}") {
            return "unclosed inline table";
        }
        if (type == "]" && parent_type == "array") {
            return "unclosed array";
        }
        if (type == "]" || type == "]]") {
            return "unclosed table header";
        }
        return std::nullopt;
    }

    static std::optional<std::string_view> missing_word(std::string_view type) {
        if (type == "bare_key") {
            return "expected a key after '.'";
        }
        return std::nullopt;
    }

    // A string is one token, so the parser finds a fault inside one only
    // where the string starts: the fault is a backslash that starts no
    // escape, or the end of the text (of the line, for a single-line string)
    // before the closing quotes. A control character is left to the check of
    // forbidden bytes, which names it.
    static std::optional<TextProblem> inside_token(std::string_view source, uint32_t at) {
        const char quote = at < source.size() ? source[at] : '\0';
        if (quote != '"' && quote != '\'') {
            return std::nullopt;
        }
        const bool multiline = source.substr(at, 3) == std::string(3, quote);
        for (size_t i = at + (multiline ? 3 : 1); i < source.size();) {
            const auto c = static_cast<unsigned char>(source[i]);
            const size_t line_break = c == '\n' ? 1 : source.substr(i, 2) == "\r\n" ? 2 : 0;
            if (c == static_cast<unsigned char>(quote)) {
                const size_t run = std::min(source.find_first_not_of(quote, i), source.size()) - i;
                if (!multiline || run >= 3) {
                    return std::nullopt;
                }
                i += run;
            } else if (line_break != 0) {
                if (!multiline) {
                    break;
                }
                i += line_break;
            } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
                return std::nullopt;
            } else if (c == '\\' && quote == '"') {
                const size_t length = escape_length(source.substr(i), multiline);
                if (length == 0) {
                    return TextProblem{static_cast<uint32_t>(i),
                                       "invalid escape " + escape_words(source, i)};
                }
                i += length;
            } else {
                ++i;
            }
        }
        return TextProblem{at, "unclosed string"};
    }

    // The first string from `from` up to `to` that is broken
    // inside, skipping comments and whole strings, which may hold quotes.
    static std::optional<TextProblem> broken_token(std::string_view source, uint32_t from,
                                                   uint32_t to) {
        for (size_t i = from; i <= to && i < source.size();) {
            const char c = source[i];
            if (c == '#') {
                i = comment_end(source, i);
            } else if (c == '"' || c == '\'') {
                const auto at = static_cast<uint32_t>(i);
                if (std::optional<TextProblem> inside = inside_token(source, at)) {
                    return inside;
                }
                i = string_end(source, i).end;
            } else {
                ++i;
            }
        }
        return std::nullopt;
    }

private:
    // The length of the escape at the start of `text`, a backslash, or 0
    // when it starts none; a multi-line string also has the escape of its
    // line break (blanks between the two allowed).
    static size_t escape_length(std::string_view text, bool multiline) {
        if (text.size() < 2) {
            return 0;
        }
        if (std::string_view("\"\\befnrt").find(text[1]) != std::string_view::npos) {
            return 2;
        }
        if (multiline) {
            const size_t after_blanks = std::min(text.find_first_not_of(" \t", 1), text.size());
            const std::string_view rest = text.substr(after_blanks);
            if (rest.starts_with('\n') || rest.starts_with("\r\n")) {
                return after_blanks + (rest.front() == '\n' ? 1 : 2);
            }
        }
        const size_t digits = text[1] == 'x' ? 2 : text[1] == 'u' ? 4 : text[1] == 'U' ? 8 : 0;
        if (digits == 0 || text.size() < 2 + digits) {
            return 0;
        }
        const bool hex = std::all_of(text.begin() + 2, text.begin() + 2 + digits, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
        return hex ? 2 + digits : 0;
    }
};

namespace detail {

// Where in TOML's lexical structure the byte at `at` lies, found by reading
// the text from its start: only for messages, so it may be approximate in
// text that is broken before `at`.
inline std::string_view lexical_context(std::string_view text, size_t at) {
    for (size_t i = 0; i < at;) {
        const char c = text[i];
        if (c == '#') {
            i = comment_end(text, i);
            if (at < i) {
                return " in a comment";
            }
        } else if (c == '"' || c == '\'') {
            i = string_end(text, i).end;
            if (at < i) {
                return " in a string";
            }
        } else {
            ++i;
        }
    }
    return "";
}

} // namespace detail

// The first bytes that no TOML text may hold, wherever they stand: invalid
// UTF-8, and control characters other than tab and line feed (a carriage
// return only as part of CR LF).
inline std::optional<TextProblem> find_forbidden_bytes(std::string_view source) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(source.data());
    const size_t size = source.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char c = bytes[i];
        if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n') {
            ++i;
        } else if (c == '\r' && i + 1 < size && bytes[i + 1] == '\n') {
            i += 2;
        } else if (c < 0x80) {
            return TextProblem{static_cast<uint32_t>(i),
                               "control character " + code_point_name(c) +
                                   std::string(detail::lexical_context(source, i))};
        } else if (const Utf8Character character = utf8_character(bytes + i, size - i);
                   character.valid) {
            i += character.length;
        } else {
            return TextProblem{static_cast<uint32_t>(i),
                               "invalid UTF-8 at byte " + std::to_string(i)};
        }
    }
    return std::nullopt;
}


} // namespace Quarn::Toml
