// utf8.hpp: the characters of UTF-8 text, as the readers, the messages and
// the file layer count and cut it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace Quarn {

// A byte that goes on a character begun before it: cutting a text there
// would split the character.
inline bool is_utf8_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The length of the longest start of `text` of at most `most` bytes that does
// not end inside a character, for a text shown cut short. A text as short
// as `most` is kept whole.
inline size_t utf8_prefix_length(std::string_view text, size_t most) {
    size_t cut = std::min(text.size(), most);
    while (cut > 0 && cut < text.size() && is_utf8_continuation(text[cut])) {
        --cut;
    }
    return cut;
}

// The length of the character at the start of `s` (`n` bytes left) and
// whether it is valid UTF-8. Overlong forms, surrogates and code points
// beyond U+10FFFF are invalid, as the Unicode standard's table of
// well-formed sequences says. A broken sequence counts as one character as
// long as its longest valid-looking start, which is what Python's decoder
// replaces by one U+FFFD.
struct Utf8Character {
    size_t length;
    bool valid;
};

inline Utf8Character utf8_character(const unsigned char* s, size_t n) {
    const unsigned char lead = s[0];
    if (lead < 0x80) {
        return {1, true};
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, false};
    }
    size_t i = 1;
    while (i < length && i < n && s[i] >= low && s[i] <= high) {
        low = 0x80;
        high = 0xBF;
        ++i;
    }
    return {i, i == length};
}

} // namespace Quarn
