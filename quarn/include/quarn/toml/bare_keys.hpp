// bare_keys.hpp: which TOML keys stand without quotes, in the reader's messages and the writer.
#pragma once

#include <string_view>

namespace Quarn::Toml {

// ASCII letters and digits, '_' and '-': the characters of a bare key.
inline bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-';
}

// Whether `key` can be written without quotes; the empty key cannot.
inline bool is_bare_key(std::string_view key) {
    if (key.empty()) {
        return false;
    }
    for (char c : key) {
        if (!is_bare_key_char(c)) {
            return false;
        }
    }
    return true;
}

} // namespace Quarn::Toml
