// sections.hpp: where a long Nix text can be cut into sections that the
// parser reads one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Quarn::Nix {

// The cuts of a text whose value is a list or an attribute set: between two
// of its elements, at a blank, or between two of its bindings, after the
// `;`. Each section is parsed as the text before the value's opening bracket
// and the bracket, the section, and the closing bracket and the text after
// it (comments), so that it is a document of its own, and its elements or
// bindings are those of the whole text in that place.
//
// The text is read lexically: comments, strings and indented strings as the
// grammar's tokens run, names (which may hold `'`), and the depth of
// brackets, braces and parentheses. A broken text may be read otherwise than
// the parser reads it; a wrong cut then leaves a section that does not parse
// cleanly, or whose value does not end at the closing bracket found here,
// and the reader reads the whole text instead. So the cuts need to be right
// only for the sectioned read to happen, never for its result to be right.
struct SectionCuts {
    // The value's opening bracket and closing bracket.
    uint32_t open;
    uint32_t close;
    bool is_list;
    // The starts of every section but the first, which starts after `open`;
    // the last ends at `close`.
    std::vector<uint32_t> starts;
    // How many elements a list holds, as far as reading it lexically tells
    // (`1 -1`, an error, counts as two): what its value is sized for.
    size_t elements = 0;
};

namespace detail {

// The grammar's blanks.
inline bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool is_name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

inline bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '\'' || c == '-';
}

// Past the comment, string, indented string or name that starts at `pos`,
// or `pos` when none does; std::nullopt when it runs to the end of the text
// unclosed.
inline std::optional<size_t> token_end(std::string_view text, size_t pos) {
    const char c = text[pos];
    const std::string_view rest = text.substr(pos);
    if (c == '#') {
        const size_t end = text.find('\n', pos);
        return end == std::string_view::npos ? text.size() : end;
    }
    if (rest.starts_with("/*")) {
        const size_t end = text.find("*/", pos + 2);
        return end == std::string_view::npos ? std::nullopt : std::optional<size_t>(end + 2);
    }
    if (c == '"') {
        for (size_t i = pos + 1; i < text.size(); ++i) {
            if (text[i] == '\\') {
                ++i;
            } else if (text[i] == '"') {
                return i + 1;
            }
        }
        return std::nullopt;
    }
    if (rest.starts_with("''")) {
        for (size_t i = pos + 2; i + 1 < text.size(); ++i) {
            if (text[i] != '\'' || text[i + 1] != '\'') {
                continue;
            }
            // `''$`, `'''` and `''\` with the character after it are escapes.
            const char after = i + 2 < text.size() ? text[i + 2] : '\0';
            if (after == '$' || after == '\'') {
                i += 2;
            } else if (after == '\\') {
                i += 3;
            } else {
                return i + 2;
            }
        }
        return std::nullopt;
    }
    if (is_name_start(c)) {
        size_t i = pos + 1;
        while (i < text.size() && is_name_char(text[i])) {
            ++i;
        }
        return i;
    }
    return pos;
}

// Whether an element of a list may start at `pos`: not a blank, nor a
// closing bracket or a comment, nor within a number or a name.
inline bool starts_element(std::string_view text, size_t pos) {
    const char c = text[pos];
    if (is_blank(c) || c == ']' || c == '}' || c == ')' || c == '#' ||
        text.substr(pos).starts_with("/*")) {
        return false;
    }
    const char before = text[pos - 1];
    return !(is_name_char(before) || before == '.' || before == '+');
}

} // namespace detail

// The cuts of `text` into sections of about `section_bytes`, or none when
// its value is not a list or an attribute set followed by blanks and
// comments only, or when no cut is found.
inline std::optional<SectionCuts> find_section_cuts(std::string_view text, size_t section_bytes) {
    size_t pos = 0;
    // Blanks and comments before the value.
    while (pos < text.size()) {
        if (detail::is_blank(text[pos])) {
            ++pos;
        } else if (text[pos] == '#' || text.substr(pos).starts_with("/*")) {
            const std::optional<size_t> end = detail::token_end(text, pos);
            if (!end) {
                return std::nullopt;
            }
            pos = *end;
        } else {
            break;
        }
    }
    if (pos == text.size() || (text[pos] != '[' && text[pos] != '{')) {
        return std::nullopt;
    }
    SectionCuts cuts{static_cast<uint32_t>(pos), 0, text[pos] == '[', {}};
    size_t depth = 0;
    size_t section_start = pos + 1;
    while (pos < text.size()) {
        const char c = text[pos];
        if (depth == 1 && detail::starts_element(text, pos)) {
            ++cuts.elements;
        }
        if (c == '[' || c == '{' || c == '(') {
            ++depth;
            ++pos;
            continue;
        }
        if (c == ']' || c == '}' || c == ')') {
            if (--depth == 0) {
                break;
            }
            ++pos;
            continue;
        }
        const bool due = depth == 1 && pos - section_start >= section_bytes;
        if (due && cuts.is_list && detail::is_blank(c)) {
            cuts.starts.push_back(static_cast<uint32_t>(pos));
            section_start = pos;
        }
        const std::optional<size_t> end = detail::token_end(text, pos);
        if (!end) {
            return std::nullopt;
        }
        pos = *end == pos ? pos + 1 : *end;
        if (due && !cuts.is_list && c == ';') {
            cuts.starts.push_back(static_cast<uint32_t>(pos));
            section_start = pos;
        }
    }
    if (pos == text.size() || depth != 0) {
        return std::nullopt;
    }
    cuts.close = static_cast<uint32_t>(pos);
    // Blanks and comments only after the value.
    for (++pos; pos < text.size();) {
        if (detail::is_blank(text[pos])) {
            ++pos;
            continue;
        }
        const std::optional<size_t> end = detail::token_end(text, pos);
        if (!end || *end == pos || (text[pos] != '#' && text[pos] != '/')) {
            return std::nullopt;
        }
        pos = *end;
    }
    if (!cuts.starts.empty() && cuts.starts.back() == cuts.close) {
        cuts.starts.pop_back();
    }
    if (cuts.starts.empty()) {
        return std::nullopt;
    }
    return cuts;
}

} // namespace Quarn::Nix
