// error_detection.hpp: where a parse first meets a token that nothing valid
// can go on with.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/interrupt.hpp"
#include "quarn/parse_budget.hpp"

namespace Quarn::Nix {

// The first syntax error of a text as the parser meets it: the text before
// the next token begins some valid text, and no valid text goes on with that
// token, so that is where the text went wrong, right after the last thing
// written correctly. The error nodes of a tree need not show it: the
// runtime's recovery may wrap tokens before it, at worst everything from the
// start of the text, and a stray quote pairs with the next one to make a
// string.
struct DetectedError {
    // The first byte of that token, or the text's size where the text ends
    // too soon; or, where one token that the text lacks would let the parse
    // go on (the `;` of `{ a = 1 }`), the byte right after the text before,
    // where that token is missing.
    std::uint32_t at;
    // The first byte of the token before it, or `at` when there is none.
    std::uint32_t token_before;
    // A log begun at any progress check before the error would have shown
    // the same: none of them fell within the step that read the token
    // before, which a log begun there would miss (`token_before` then comes
    // out as `at`).
    bool alike_from_any_check = false;
};

namespace detail {

// The grammar's blanks, which the runtime skips before a token.
inline bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Follows the runtime's log of a parse to the step in which it finds no
// action for its lookahead token, and on to the first move of its recovery.
// A step's first message names the row and byte column where it reads, the
// end of the tokens so far; the lookahead begins after the blanks there.
class ErrorDetectionLog {
public:
    struct Point {
        std::uint32_t row;
        std::uint32_t column;
    };

    TSLogger logger() { return TSLogger{this, &ErrorDetectionLog::receive}; }

    // Nothing more to learn: the error and the recovery's first move are
    // seen, or the log began after the error.
    bool done() const { return recovery_seen_ || began_late_; }

    // The log began before the parse did.
    void began_with_parse() { whole_ = true; }

    // The parse made a progress check.
    void checked() { checked_in_step_ = true; }

    // The error, unless the log began after it.
    std::optional<DetectedError> result(std::string_view source) const {
        if (!error_ || began_late_) {
            return std::nullopt;
        }
        const std::uint32_t end_of_tokens = byte_of(source, *error_);
        const std::uint32_t at =
            token_missing_ ? end_of_tokens : after_blanks(source, end_of_tokens);
        return DetectedError{
            at, token_before_ ? after_blanks(source, byte_of(source, *token_before_)) : at,
            (token_before_ || whole_) && !checked_before_shift_};
    }

private:
    static void receive(void* payload, TSLogType type, const char* message) {
        auto& log = *static_cast<ErrorDetectionLog*>(payload);
        if (type == TSLogTypeParse && !log.done()) {
            log.read(message);
        }
    }

    void read(std::string_view message) {
        if (error_) {
            // The recovery tries inserting each token before anything else,
            // all within the step; the next step ends the try.
            token_missing_ = message.starts_with("recover_with_missing");
            recovery_seen_ = token_missing_ || message.starts_with("process version:");
            return;
        }
        if (message.starts_with("process version:")) {
            // Up to the first error the parser follows one path; more than
            // one means the log began after the error.
            if (number_after(message, "version_count:") != 1) {
                began_late_ = true;
                return;
            }
            step_ = Point{number_after(message, "row:"), number_after(message, "col:")};
            checked_in_step_ = false;
        } else if (message.starts_with("shift state:")) {
            // A token of the grammar shifted (comments are "shift_extra").
            token_before_ = step_;
            checked_before_shift_ = checked_in_step_;
        } else if (message.starts_with("detect_error")) {
            error_ = step_;
            if (!step_) {
                began_late_ = true; // within a step whose start went unlogged
            }
        }
    }

    static std::uint32_t number_after(std::string_view message, std::string_view label) {
        const std::size_t found = message.find(label);
        std::uint32_t value = 0;
        if (found != std::string_view::npos) {
            const char* first = message.data() + found + label.size();
            std::from_chars(first, message.data() + message.size(), value);
        }
        return value;
    }

    // Rows end at line feeds, and columns count bytes.
    static std::uint32_t byte_of(std::string_view source, Point point) {
        std::size_t line_start = 0;
        for (std::uint32_t row = 0; row < point.row && line_start < source.size(); ++row) {
            const std::size_t line_feed = source.find('\n', line_start);
            line_start = line_feed == std::string_view::npos ? source.size() : line_feed + 1;
        }
        return static_cast<std::uint32_t>(std::min(line_start + point.column, source.size()));
    }

    static std::uint32_t after_blanks(std::string_view source, std::uint32_t at) {
        while (at < source.size() && is_blank(source[at])) {
            ++at;
        }
        return at;
    }

    std::optional<Point> step_;
    std::optional<Point> token_before_;
    std::optional<Point> error_;
    bool token_missing_ = false;
    bool recovery_seen_ = false;
    bool began_late_ = false;
    bool whole_ = false;
    // A progress check fell within the step logged last, or within the one
    // that shifted the token before the error.
    bool checked_in_step_ = false;
    bool checked_before_shift_ = false;
};

} // namespace detail

// The first syntax error of `source`, which lies at or after the byte
// `not_before` (where the first error node of its tree begins, say). Only
// the runtime's log tells where the parser met it, and a log costs several
// times the parse, so it covers only the end of the way. The parser reads
// forward, and the step that meets the error reads at the end of the token
// before it: at or after `from`, where the blanks before `not_before` begin.
// A first parse counts the progress checks (one every hundred steps or so)
// made while it reads before `from`; a second one starts the log at the last
// of them, before that step, and stops at the first check after the error.
// Neither goes on for more than about a hundred steps past the error.
// Nothing when the log does not show the error.
template <InterruptCheck Interrupt>
std::optional<DetectedError> detect_first_error(ts::Parser& parser, std::string_view source,
                                                std::uint32_t not_before, Interrupt& interrupt) {
    // The step that meets the error begins at the end of the token before
    // it, before any blanks.
    std::uint32_t from = not_before;
    while (from > 0 && detail::is_blank(source[from - 1])) {
        --from;
    }
    std::size_t checks_before = 0;
    {
        ParseBudget budget{ParseBudget::strict_allowance};
        auto count_checks = [&](const ts::ParseProgress& progress) {
            if (progress.byte_offset >= from || budget(progress)) {
                return true;
            }
            ++checks_before;
            return false;
        };
        parser.parseString(source, interruptible(interrupt, count_checks));
    }

    detail::ErrorDetectionLog log;
    // However the parse ends, exceptions included, the log ends with this.
    struct LoggingOff {
        ts::Parser& parser;
        ~LoggingOff() { parser.stopLogging(); }
    } logging_off{parser};
    if (checks_before == 0) {
        log.began_with_parse();
        parser.startLogging(log.logger());
    }
    std::size_t checks = 0;
    ParseBudget budget{ParseBudget::strict_allowance};
    auto log_from_last_check = [&](const ts::ParseProgress& progress) {
        if (log.done()) {
            return true;
        }
        if (++checks == checks_before) {
            parser.startLogging(log.logger());
        }
        log.checked();
        return budget(progress);
    };
    parser.parseString(source, interruptible(interrupt, log_from_last_check));
    return log.result(source);
}

} // namespace Quarn::Nix
