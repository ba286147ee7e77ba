// bare_keys.hpp: which TOML keys stand without quotes, in the reader's messages and the writer.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace Quarn::Toml {

// ASCII letters and digits, '_' and '-': the characters of a bare key. A
// table, as the writers test every byte of every key.
inline constexpr std::array<bool, 256> bare_key_chars = [] {
    std::array<bool, 256> bare{};
    for (int c = 0; c < 256; ++c) {
        bare[static_cast<size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                       (c >= '0' && c <= '9') || c == '_' || c == '-';
    }
    return bare;
}();

inline bool is_bare_key_char(char c) { return bare_key_chars[static_cast<unsigned char>(c)]; }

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
