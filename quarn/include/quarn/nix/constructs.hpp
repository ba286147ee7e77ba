// constructs.hpp: the Nix language constructs that are code, not data, named
// in a note under the syntax error they cause.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quarn::Nix {

namespace detail {

// A token of Nix text as far as telling code from data needs: strings and
// comments are skipped whole, so a `${` or a `let` inside them is content.
class CodeScanner {
public:
    CodeScanner(std::string_view source, uint32_t from, uint32_t error)
        : source_(source), at_(from), error_(error) {}

    static constexpr std::string_view negative_in_list = "the operator `-`";

    // The construct the next tokens up to `end` hold, or nothing.
    std::optional<std::string> first_construct(uint32_t end) {
        for (skip_blanks(); at_ < end && at_ < source_.size(); skip_blanks()) {
            if (std::optional<std::string> found = construct_at()) {
                return found;
            }
        }
        return std::nullopt;
    }

private:
    static bool is_path_char(char c) {
        return is_alnum(c) || c == '.' || c == '_' || c == '-' || c == '+';
    }
    static bool is_alnum(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    static bool is_identifier_char(char c) {
        return is_alnum(c) || c == '_' || c == '\'' || c == '-';
    }
    static bool is_uri_char(char c) {
        return is_alnum(c) ||
               std::string_view("%/?:@&=+$,-_.!~*'").find(c) != std::string_view::npos;
    }

    char peek(size_t ahead = 0) const {
        return at_ + ahead < source_.size() ? source_[at_ + ahead] : '\0';
    }

    void skip_blanks() {
        for (;;) {
            while (at_ < source_.size() &&
                   std::string_view(" \t\r\n").find(peek()) != std::string_view::npos) {
                ++at_;
            }
            if (peek() == '#') {
                while (at_ < source_.size() && peek() != '\n') {
                    ++at_;
                }
            } else if (peek() == '/' && peek(1) == '*') {
                const size_t close = source_.find("*/", at_ + 2);
                at_ = close == std::string_view::npos ? source_.size() : close + 2;
            } else {
                return;
            }
        }
    }

    // The length of the path at the scanner (`./a`, `a/b`, `~/a`,
    // `<nixpkgs>`), or 0: path characters with at least one slash followed
    // by more of them.
    size_t path_length() const {
        if (peek() == '<') {
            size_t end = 1;
            while (is_path_char(peek(end)) || peek(end) == '/') {
                ++end;
            }
            return end > 1 && peek(end) == '>' ? end + 1 : 0;
        }
        size_t end = peek() == '~' ? 1 : 0;
        while (is_path_char(peek(end))) {
            ++end;
        }
        size_t length = 0;
        while (peek(end) == '/' && is_path_char(peek(end + 1))) {
            ++end;
            while (is_path_char(peek(end))) {
                ++end;
            }
            length = end;
        }
        return length;
    }

    // The length of the URL at the scanner (`https://example.org`), or 0:
    // a scheme, a colon and URI characters.
    size_t url_length() const {
        if (!(peek() >= 'a' && peek() <= 'z') && !(peek() >= 'A' && peek() <= 'Z')) {
            return 0;
        }
        size_t end = 1;
        while (is_alnum(peek(end)) || peek(end) == '+' || peek(end) == '-' || peek(end) == '.') {
            ++end;
        }
        if (peek(end) != ':' || !is_uri_char(peek(end + 1))) {
            return 0;
        }
        ++end;
        while (is_uri_char(peek(end))) {
            ++end;
        }
        return end;
    }

    // The token at the scanner, which it passes; what it is when it is code.
    std::optional<std::string> construct_at() {
        const char c = peek();
        if (c == '"') {
            skip_string();
            return std::nullopt;
        }
        if (c == '\'' && peek(1) == '\'') {
            skip_indented_string();
            return std::nullopt;
        }
        if (const size_t length = url_length()) {
            return "a URL without quotes (`" + shown(length) + "`)";
        }
        if (const size_t length = path_length()) {
            return "a path (`" + shown(length) + "`)";
        }
        // A minus sign where the error is, before a number, is one Nix reads
        // as an operator: between list elements, or first in a list.
        if (c == '-' && at_ == error_ && peek(1) >= '0' && peek(1) <= '9') {
            return std::string(negative_in_list);
        }
        // Elsewhere a sign before a digit is a number's: data.
        const size_t sign = c == '-' || c == '+' ? 1 : 0;
        if ((peek(sign) >= '0' && peek(sign) <= '9') ||
            (peek(sign) == '.' && peek(sign + 1) >= '0' && peek(sign + 1) <= '9')) {
            at_ += static_cast<uint32_t>(sign);
            skip_number();
            return std::nullopt;
        }
        if (is_alnum(c) || c == '_') {
            return identifier();
        }
        return punctuation();
    }

    std::optional<std::string> identifier() {
        const uint32_t start = at_;
        while (is_identifier_char(peek())) {
            ++at_;
        }
        const std::string_view word = source_.substr(start, at_ - start);
        if (word == "let" || word == "rec" || word == "inherit" || word == "with") {
            return "`" + std::string(word) + "`";
        }
        skip_blanks();
        if (peek() == ':') {
            return "a function (`" + std::string(word) + ": ...`)";
        }
        if (peek() == '@') {
            return "a function (`" + std::string(word) + "@{ ... }: ...`)";
        }
        return std::nullopt;
    }

    std::optional<std::string> punctuation() {
        static constexpr std::string_view operators[] = {
            "++", "//", "==", "!=", "<=", ">=", "&&", "||",
            "->", "+",  "-",  "*",  "/",  "<",  ">",  "!"};
        // Most characters begin none of the marks below, and a note may
        // scan a long line of them.
        if (std::string_view(".,?:@}+-*/=!<>&|").find(peek()) == std::string_view::npos) {
            ++at_;
            return std::nullopt;
        }
        const std::string_view rest = source_.substr(at_);
        if (rest.starts_with("...") || rest.starts_with(",") || rest.starts_with("?") ||
            rest.starts_with(":") || rest.starts_with("@")) {
            return std::string("a function (`{ ... }: ...`)");
        }
        if (rest.starts_with("}")) {
            ++at_;
            skip_blanks();
            if (peek() == ':' || peek() == '@') {
                return std::string("a function (`{ ... }: ...`)");
            }
            return std::nullopt;
        }
        for (std::string_view op : operators) {
            if (rest.starts_with(op)) {
                return "the operator `" + std::string(op) + "`";
            }
        }
        ++at_;
        return std::nullopt;
    }

    void skip_string() {
        for (++at_; at_ < source_.size() && peek() != '"'; ++at_) {
            if (peek() == '\\') {
                ++at_;
            }
        }
        ++at_;
    }

    void skip_indented_string() {
        for (at_ += 2; at_ < source_.size(); ++at_) {
            if (peek() == '\'' && peek(1) == '\'') {
                if (peek(2) == '\'' || peek(2) == '$') {
                    at_ += 2;
                } else if (peek(2) == '\\') {
                    at_ += 3;
                } else {
                    at_ += 2;
                    return;
                }
            }
        }
    }

    void skip_number() {
        while (is_alnum(peek()) || peek() == '.') {
            const bool exponent = peek() == 'e' || peek() == 'E';
            ++at_;
            if (exponent && (peek() == '+' || peek() == '-')) {
                ++at_;
            }
        }
    }

    // The token's text as a note quotes it: a long one cut short.
    std::string shown(size_t length) const {
        constexpr size_t most_shown = 40;
        std::string text(source_.substr(at_, length < most_shown ? length : most_shown));
        return length <= most_shown ? text : text + "...";
    }

    std::string_view source_;
    uint32_t at_;
    uint32_t error_;
};

} // namespace detail

// The note under a syntax error at byte `at` of `source` when the text there
// holds a construct of the Nix language that is code rather than data, or
// "": `let`, `rec`, `inherit`, `with`, a function, a path, a URL, an
// operator. The error stands at the construct or after its first word,
// which may be data on its own (a key `inherit` is a key until what follows
// it), so the note names the first construct in the token before the error,
// which starts at byte `token_before`, or else the first one from the error
// to the end of the line after the error's:
//
//   "`let` is Nix code, not data: the reader takes attribute sets, lists,
//    strings, numbers, booleans and null only"
inline std::string construct_note(std::string_view source, uint32_t token_before, uint32_t at) {
    size_t end = source.find('\n', at);
    end = end == std::string_view::npos ? source.size() : source.find('\n', end + 1);
    end = end == std::string_view::npos ? source.size() : end;
    // A construct that starts in the token before comes first, even one
    // that runs on past the error: `w ==` is a name and an `=` to the parser.
    // The scanner's words are not the grammar's tokens, though: one that
    // runs on past the error hides a construct there (`true-` is one word).
    std::optional<std::string> construct =
        detail::CodeScanner(source, token_before, at).first_construct(at);
    if (!construct) {
        construct =
            detail::CodeScanner(source, at, at).first_construct(static_cast<uint32_t>(end));
    }
    if (!construct) {
        return "";
    }
    std::string note = *construct +
                       " is Nix code, not data: the reader takes attribute sets, lists, strings, "
                       "numbers, booleans and null only";
    if (construct->starts_with("a path") || construct->starts_with("a URL")) {
        note += "; quote it to read it as a string";
    } else if (*construct == detail::CodeScanner::negative_in_list) {
        note += "; a negative number in a list goes in parentheses: `(-1)`";
    }
    return note;
}

} // namespace Quarn::Nix
