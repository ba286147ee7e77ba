// str_utils.hpp: string helpers of the Nix writer.
#pragma once

#include <string>
#include <string_view>

namespace str {

// `s` as a double-quoted Nix string on one line. The quote, backslash and
// "$" are escaped because Nix would read them as the end of the string, an
// escape or an interpolation; tab, line feed and carriage return so that the
// string stays on one line. Every other byte, UTF-8 included, is copied
// unchanged. Escaping every "$", not only "${", needs no look-ahead.
//
//   escape_string("a \"b\" ${c}\n")  ->  "a \"b\" \${c}\n"
inline std::string escape_string(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (char c : s) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '$':
            out += "\\$";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    out += '"';
    return out;
}

} // namespace str
