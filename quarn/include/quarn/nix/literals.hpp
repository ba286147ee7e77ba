// literals.hpp: the values of Nix string and float literals.
#pragma once

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "quarn/nix/indented_string.hpp"
#include "quarn/nix/value.hpp"
#include "quarn/document/numbers.hpp"

namespace Quarn::Nix {

// Nix's escapes: \n, \r and \t name control characters, and a backslash
// before any other character stands for that character, so `\"`, `\\`
// and `\$` (which keeps `${` from being read as interpolation by Nix)
// need no cases of their own. Only the backslash is dropped, which leaves
// a multi-byte UTF-8 character after it whole.
inline NixStr unescape_string(std::string_view body, Arena& arena) {
    NixStr out{CollectionsVorn::ArenaAlloc<char>(arena)};
    out.reserve(body.size());
    size_t i = 0;
    while (i < body.size()) {
        char c = body[i];
        if (c != '\\' || i + 1 == body.size()) {
            out += c;
            ++i;
            continue;
        }
        char esc = body[i + 1];
        i += 2;
        switch (esc) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        default:
            out += esc;
        }
    }
    return out;
}

// A string node's text without its quotes, unescaped.
inline NixStr string_body(std::string_view text, Arena& arena) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return unescape_string(text.substr(1, text.size() - 2), arena);
    }
    return NixStr(text, CollectionsVorn::ArenaAlloc<char>(arena));
}

// An indented string node's text without its quotes, decoded as Nix
// decodes it.
inline NixStr indented_string_body(std::string_view text, Arena& arena) {
    NixStr out{CollectionsVorn::ArenaAlloc<char>(arena)};
    if (text.size() >= 4 && text.starts_with("''") && text.ends_with("''")) {
        decode_indented_string(text.substr(2, text.size() - 4), out);
    }
    return out;
}

// Nix converts its float literals with strtod and reports a range error
// as invalid; that includes results in the subnormal range, which
// parse_double accepts, so those are refused here.
inline double parse_float(std::string_view text) {
    double value = parse_double(text);
    if (value != 0 && std::fabs(value) < std::numeric_limits<double>::min()) {
        throw std::out_of_range("stod");
    }
    return value;
}

} // namespace Quarn::Nix
