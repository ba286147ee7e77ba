// indented_string.hpp: the text of a Nix indented string ('' ... ''), as Nix
// itself reads it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace Quarn::Nix {

namespace indented_detail {

// One piece of an indented string as Nix's lexer cuts the text. A run of
// plain text carries indentation: its spaces at the start of a line count.
// An escape, or a lone `$` or `'` that starts no run, is a piece of its own
// whose text never counts as indentation, even when it is a space or a line
// feed (`''\ `, `''\n`).
struct Piece {
    std::string_view text;
    bool has_indentation;
    size_t end; // where the next piece starts in the body
};

// The piece at `pos` of `body` (the text between the quotes). `${` is plain
// text here: a document is data, so nothing is interpolated; the `$` of it
// is cut off as Nix would cut off the `$` of an interpolation, which is what
// ends a line's indentation in Nix too.
inline Piece next_piece(std::string_view body, size_t pos) {
    const size_t size = body.size();
    auto at = [&](size_t i) { return i < size ? body[i] : '\0'; };
    if (body[pos] == '\'' && at(pos + 1) == '\'') {
        const char kind = at(pos + 2);
        if (kind == '\'') {
            return {body.substr(pos, 2), false, pos + 3}; // ''' is two quotes
        }
        if (kind == '$') {
            return {body.substr(pos + 2, 1), false, pos + 3};
        }
        if (kind == '\\' && pos + 3 < size) {
            switch (body[pos + 3]) {
            case 'n':
                return {"\n", false, pos + 4};
            case 'r':
                return {"\r", false, pos + 4};
            case 't':
                return {"\t", false, pos + 4};
            default:
                return {body.substr(pos + 3, 1), false, pos + 4};
            }
        }
        // A closing `''` inside the body: never in a parsed string. Taken as
        // a lone quote so that the scan still moves on.
    }
    // A run is any sequence of: a character other than `$` and `'`; `$`
    // before anything but `{` and `'`; `'` before anything but `'` and `$`.
    size_t end = pos;
    while (end < size) {
        const char c = body[end];
        const char next = at(end + 1);
        if (c == '$' ? (end + 1 == size || next == '{' || next == '\'')
                     : c == '\'' && (end + 1 == size || next == '\'' || next == '$')) {
            break;
        }
        end += (c == '$' || c == '\'') ? 2 : 1;
    }
    if (end == pos) {
        return {body.substr(pos, 1), false, pos + 1}; // a lone `$` or `'`
    }
    return {body.substr(pos, end - pos), true, end};
}

// Nix's starting value for the smallest indentation: lines indented by more
// spaces than this keep the rest.
inline constexpr size_t no_indentation_seen = 1000000;

} // namespace indented_detail

// Appends to `out` the value of the indented string whose text between the
// quotes is `body`, following Nix's lexer and its indentation stripping:
//
// - spaces and one line feed right after the opening quotes are dropped, so a
//   first line of spaces only is no line (a tab there is kept, as in Nix);
// - the smallest number of leading spaces of the lines is removed from every
//   line; lines of spaces only do not count, while a tab or anything else at
//   the start of a line ends its indentation;
// - a last line of spaces only is dropped, so that the closing quotes may be
//   indented;
// - `''$` is `$`, `'''` is `''`, `''\n`, `''\r` and `''\t` are the control
//   characters, and `''\` before any other character is that character. An
//   escape ends the indentation of its line, and the text after an escaped
//   line feed continues the same line as far as the indentation count is
//   concerned, exactly as in Nix.
template <typename String> void decode_indented_string(std::string_view body, String& out) {
    using indented_detail::next_piece;
    using indented_detail::Piece;

    const size_t first = body.find_first_not_of(' ');
    if (first != std::string_view::npos && body[first] == '\n') {
        body.remove_prefix(first + 1);
    }

    size_t min_indent = indented_detail::no_indentation_seen;
    bool at_line_start = true;
    size_t indent = 0;
    for (size_t pos = 0; pos < body.size();) {
        const Piece piece = next_piece(body, pos);
        pos = piece.end;
        if (!piece.has_indentation) {
            if (at_line_start) {
                at_line_start = false;
                min_indent = std::min(min_indent, indent);
            }
            continue;
        }
        for (const char c : piece.text) {
            if (at_line_start) {
                if (c == ' ') {
                    ++indent;
                } else if (c == '\n') {
                    indent = 0; // a blank line says nothing about indentation
                } else {
                    at_line_start = false;
                    min_indent = std::min(min_indent, indent);
                }
            } else if (c == '\n') {
                at_line_start = true;
                indent = 0;
            }
        }
    }

    // Every piece is trimmed the same way here, escapes included.
    out.reserve(out.size() + body.size());
    at_line_start = true;
    size_t dropped = 0;
    for (size_t pos = 0; pos < body.size();) {
        const Piece piece = next_piece(body, pos);
        pos = piece.end;
        const size_t piece_start = out.size();
        for (const char c : piece.text) {
            if (!at_line_start) {
                out += c;
                at_line_start = c == '\n';
            } else if (c == ' ') {
                if (dropped++ >= min_indent) {
                    out += c;
                }
            } else {
                dropped = 0;
                out += c;
                at_line_start = c == '\n';
            }
        }
        // Nix drops a last line of spaces only, looking at the last piece.
        if (pos == body.size()) {
            const std::string_view last(out.data() + piece_start, out.size() - piece_start);
            const size_t line_feed = last.rfind('\n');
            if (line_feed != std::string_view::npos &&
                last.find_first_not_of(' ', line_feed + 1) == std::string_view::npos) {
                out.resize(piece_start + line_feed + 1);
            }
        }
    }
}

} // namespace Quarn::Nix
