// drop_in_text.hpp: strings and keys from their UTF-8 bytes, quoted and
// escaped as tomli-w quotes and escapes them, and the line length it measures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "quarn/toml/bare_keys.hpp"

namespace Quarn::Toml::DropIn {

// Literals appended by length, not by a strlen of each at run time.
using namespace std::string_view_literals;

// The bytes that tomli-w escapes in a basic string: the ASCII control
// characters but tab, DEL, '"' and '\\'. The bytes of other characters,
// non-ASCII ones too, stand as they are.
inline constexpr std::array<bool, 256> escaped_bytes = [] {
    std::array<bool, 256> escaped{};
    for (int c = 0; c < 0x20; ++c) {
        escaped[static_cast<size_t>(c)] = c != '\t';
    }
    escaped[0x7f] = true;
    escaped['"'] = true;
    escaped['\\'] = true;
    return escaped;
}();

// Whether any of the 16 bytes at `bytes` is one of escaped_bytes or a tab
// (which the caller tells apart): strings are scanned 16 bytes at a time, in
// the vector registers of any target, as nearly all their bytes stand as
// they are.
inline bool may_hold_escaped(const char* bytes) {
    using Lanes = unsigned char __attribute__((vector_size(16)));
    Lanes lanes;
    std::memcpy(&lanes, bytes, sizeof lanes);
    const auto hits = (lanes < 0x20) | (lanes == '"') | (lanes == '\\') | (lanes == 0x7f);
    std::uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// Where the first of escaped_bytes at or after `from` is in `text`, or its
// size when there is none.
inline size_t next_escaped(std::string_view text, size_t from) {
    const char* data = text.data();
    size_t i = from;
    for (; i + 16 <= text.size(); i += 16) {
        if (!may_hold_escaped(data + i)) {
            continue;
        }
        for (size_t j = i; j < i + 16; ++j) {
            if (escaped_bytes[static_cast<unsigned char>(data[j])]) {
                return j;
            }
        }
    }
    for (; i < text.size(); ++i) {
        if (escaped_bytes[static_cast<unsigned char>(data[i])]) {
            return i;
        }
    }
    return text.size();
}

// The escape of one of escaped_bytes: the short form where TOML has one,
// else \u and four lowercase hex digits, as tomli-w writes them.
inline void append_escape(std::string& out, unsigned char c) {
    switch (c) {
    case '\b':
        out += "\\b"sv;
        return;
    case '\n':
        out += "\\n"sv;
        return;
    case '\f':
        out += "\\f"sv;
        return;
    case '\r':
        out += "\\r"sv;
        return;
    case '"':
        out += "\\\""sv;
        return;
    case '\\':
        out += "\\\\"sv;
        return;
    default:
        static constexpr char hex_digits[] = "0123456789abcdef";
        const char code[] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 0xf]};
        out.append(code, sizeof code);
    }
}

// `text` as tomli-w's format_string writes it. With `allow_multiline`, text
// that holds a newline becomes a multi-line string, opened by a newline,
// whose CRLFs become LFs and whose LFs stand unescaped; everything else is a
// one-line basic string.
inline void append_string(std::string& out, std::string_view text, bool allow_multiline) {
    const bool multiline = allow_multiline && text.find('\n') != std::string_view::npos;
    if (multiline) {
        out += "\"\"\"\n"sv;
    } else {
        out += '"';
    }
    size_t plain_from = 0;
    for (size_t i = next_escaped(text, 0); i < text.size(); i = next_escaped(text, i + 1)) {
        const auto c = static_cast<unsigned char>(text[i]);
        out.append(text.data() + plain_from, i - plain_from);
        plain_from = i + 1;
        if (multiline && c == '\n') {
            out += '\n';
        } else if (!(multiline && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            append_escape(out, c);
        }
    }
    out.append(text.data() + plain_from, text.size() - plain_from);
    if (multiline) {
        out += "\"\"\""sv;
    } else {
        out += '"';
    }
}

// A key bare when tomli-w leaves it bare (is_bare_key has its rule), else
// quoted as a one-line string.
inline void append_key(std::string& out, std::string_view key) {
    if (is_bare_key(key)) {
        out += key;
    } else {
        append_string(out, key, false);
    }
}

// The length of UTF-8 `text` in code points, as Python's len() counts the
// str: tomli-w's line limit is in characters, not bytes.
inline size_t code_points(std::string_view text) {
    size_t count = 0;
    for (char c : text) {
        count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }
    return count;
}

} // namespace Quarn::Toml::DropIn
