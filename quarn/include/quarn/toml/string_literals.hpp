// string_literals.hpp: the values of TOML strings and quoted keys, decoded into the arena.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "quarn/parsing/syntax_error_describer.hpp"
#include "quarn/toml/messages.hpp"
#include "quarn/toml/read_checks.hpp"
#include "quarn/toml/text_scan.hpp"
#include "quarn/toml/value.hpp"

namespace Quarn::Toml {

inline bool is_scalar_value(uint32_t code_point) {
    return code_point < 0xD800 || (code_point > 0xDFFF && code_point <= 0x10FFFF);
}

inline void append_utf8(TomlStr& out, uint32_t code_point) {
    if (!is_scalar_value(code_point)) {
        code_point = 0xFFFD;
    }
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// For a backslash at `backslash` that ends its line (optionally followed
// by spaces or tabs first), the position after the line ending and all
// whitespace and blank lines that follow; 0 when it does not end a line.
inline size_t skip_line_ending_escape(std::string_view body, size_t backslash) {
    size_t i = backslash + 1;
    while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) {
        ++i;
    }
    if (i < body.size() && body[i] == '\n') {
        i += 1;
    } else if (i + 1 < body.size() && body[i] == '\r' && body[i + 1] == '\n') {
        i += 2;
    } else {
        return 0;
    }
    while (i < body.size()) {
        if (body[i] == ' ' || body[i] == '\t' || body[i] == '\n') {
            ++i;
        } else if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

// Decodes a basic string's body, which starts at byte `at` of the text,
// into `arena`. An escape that names no Unicode scalar value (a surrogate,
// or beyond U+10FFFF) decodes to U+FFFD, so the result is always valid
// UTF-8 when the input is; a backslash that starts no known escape (only in
// text the parser already rejected) is kept as written.
inline TomlStr unescape_string(std::string_view body, uint32_t at, Arena& arena,
                               const ReadChecks& checks) {
    TomlStr out = arena_string(arena, "");
    out.reserve(body.size());
    size_t i = 0;
    while (i < body.size()) {
        // The text up to the next escape is copied as one run; a
        // backslash that ends the body starts none.
        const size_t backslash = body.find('\\', i);
        if (backslash == std::string_view::npos || backslash + 1 >= body.size()) {
            out.append(body.data() + i, body.size() - i);
            break;
        }
        out.append(body.data() + i, backslash - i);
        i = backslash;
        char kind = body[i + 1];
        i += 2;
        switch (kind) {
        case 'b': out += '\b'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'f': out += '\f'; break;
        case 'r': out += '\r'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'e':
            checks.needs_toml_1_1(Construct::new_escape, at + static_cast<uint32_t>(backslash),
                                  "the escape \\e");
            out += '\x1B';
            break;
        case 'x':
        case 'u':
        case 'U': {
            const size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : 8;
            uint32_t code_point = 0;
            auto [end, error] = std::from_chars(
                body.data() + i, body.data() + std::min(i + digits, body.size()), code_point, 16);
            if (error != std::errc() || end != body.data() + i + digits) {
                out += '\\';
                out += kind;
                break;
            }
            const std::string_view escape = body.substr(backslash, digits + 2);
            const uint32_t escape_at = at + static_cast<uint32_t>(backslash);
            if (kind == 'x') {
                checks.needs_toml_1_1(Construct::new_escape, escape_at,
                                      "the escape " + std::string(escape));
            }
            if (checks.refuses(Construct::non_character_escape) && !is_scalar_value(code_point)) {
                refuse(escape_at, message::not_a_character(escape, code_point_name(code_point)));
            }
            append_utf8(out, code_point);
            i += digits;
            break;
        }
        default:
            if (size_t after = skip_line_ending_escape(body, backslash); after != 0) {
                i = after;
            } else {
                out += '\\';
                out += kind;
            }
        }
    }
    return out;
}

// The value of a string literal, `text`, which starts at byte `at`: the
// body between its quotes (after the line break that may open a multi-line
// one), its escapes decoded in a basic string.
inline TomlStr string_value(std::string_view text, uint32_t at, Arena& arena,
                            const ReadChecks& checks) {
    auto starts_with = [&](std::string_view prefix) { return text.starts_with(prefix); };
    if (text.size() >= 6 && (starts_with("\"\"\"") || starts_with("'''"))) {
        std::string_view body = text.substr(3, text.size() - 6);
        if (body.starts_with('\n')) {
            body.remove_prefix(1);
        } else if (body.starts_with("\r\n")) {
            body.remove_prefix(2);
        }
        const auto body_at = at + static_cast<uint32_t>(body.data() - text.data());
        return text.front() == '"' ? unescape_string(body, body_at, arena, checks)
                                   : arena_string(arena, body);
    }
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'')) {
        std::string_view body = text.substr(1, text.size() - 2);
        return text.front() == '"' ? unescape_string(body, at + 1, arena, checks)
                                   : arena_string(arena, body);
    }
    return arena_string(arena, text);
}

// The grammar ends a multi-line string at the last three of a run of
// quotes, however long; TOML allows at most two before the closing three.
// Only a string that ends in six quotes of its own kind can have too many,
// so only that one is scanned: in a basic string, the first of them may be
// escaped.
inline void check_closing_quotes(std::string_view text, uint32_t at) {
    const std::string_view six_quotes = text.front() == '"' ? R"("""""")" : "''''''";
    if (text.ends_with(six_quotes) && string_end(text, 0).closing_quotes > 5) {
        refuse(at + static_cast<uint32_t>(text.size() - 3), message::too_many_closing_quotes);
    }
}

} // namespace Quarn::Toml
