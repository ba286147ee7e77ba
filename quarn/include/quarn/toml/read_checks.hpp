// read_checks.hpp: what one TOML read refuses, decided once from its strictness and version.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "quarn/document/nesting.hpp"
#include "quarn/parsing/read_error.hpp"
#include "quarn/document/stack_room.hpp"
#include "quarn/toml/messages.hpp"
#include "quarn/toml/version.hpp"

namespace Quarn::Toml {

// What TOML forbids and a read may yet meet: the grammar takes more than
// TOML allows where a check of the text is simpler than a rule, and a
// tolerant read reads around errors.
enum class Construct : std::uint8_t {
    // Refused by every strict read.
    forbidden_byte,       // a byte no TOML text may hold (syntax_errors.hpp)
    syntax_error,         // the first of the tree, or recovery that gives up
    redefinition,         // a key or table defined again, an array extended
                          // that may not be (definitions.hpp)
    impossible_date,      // a day the calendar lacks, a year not of four digits
    non_character_escape, // a surrogate or a number beyond U+10FFFF
    long_closing_run,     // more than five quotes closing a multi-line string
    // What TOML 1.1 added: refused by strict reads held to TOML 1.0.
    time_without_seconds,
    multi_line_inline_table, // a line break, a comment or a trailing comma
    new_escape,              // \e and \xHH
};

constexpr std::uint16_t set_of(std::initializer_list<Construct> constructs) {
    std::uint16_t set = 0;
    for (const Construct construct : constructs) {
        set |= static_cast<std::uint16_t>(1u << static_cast<unsigned>(construct));
    }
    return set;
}

// The checks of one read, asked wherever the read meets a construct that it
// might refuse: the one place that knows which reads refuse what.
class ReadChecks {
public:
    ReadChecks(bool strict, TomlVersion version)
        : refused_(!strict                        ? 0
                   : version == TomlVersion::v1_0 ? strict_refusals | toml_1_1_constructs
                                                  : strict_refusals),
          strict_(strict) {}

    bool refuses(Construct construct) const {
        return ((refused_ >> static_cast<unsigned>(construct)) & 1u) != 0;
    }

    // Refuses `construct`, which only TOML 1.1 has, at `at` when the read
    // does, naming it in `words`.
    void needs_toml_1_1(Construct construct, uint32_t at, std::string_view words) const {
        if (refuses(construct)) [[unlikely]] {
            refuse(at, message::needs_toml_1_1(words));
        }
    }

    // Whether the read is strict, which says the failures that no read can
    // avoid (a float out of range, nesting too deep) in TOML's words, as
    // refusals (ReadError::Kind::invalid_text).
    bool strict() const { return strict_; }

    // Nesting deeper than the limit fails where it goes one level too deep
    // (an opening bracket, a key).
    void check_depth(uint32_t at, int depth) const {
        if (depth > max_nesting_depth) {
            fail(strict_ ? ReadError::Kind::invalid_text : ReadError::Kind::too_deep, at,
                 NestingTooDeep().what());
        }
    }

    // A level that a walk recurses into: within the limit, and with room
    // for it on the thread's stack (stack_room.hpp). The stack's size is no
    // fault of the text, so a strict read refuses it as a tolerant one does.
    // Out of line, which keeps the walk's frames, and so each level's share
    // of the stack, small.
    [[gnu::noinline]] void check_descent(uint32_t at, int depth) const {
        check_depth(at, depth);
        if (stack_runs_low()) [[unlikely]] {
            refuse_stack(at, depth);
        }
    }

private:
    static constexpr std::uint16_t strict_refusals = set_of(
        {Construct::forbidden_byte, Construct::syntax_error, Construct::redefinition,
         Construct::impossible_date, Construct::non_character_escape, Construct::long_closing_run});
    static constexpr std::uint16_t toml_1_1_constructs =
        set_of({Construct::time_without_seconds, Construct::multi_line_inline_table,
                Construct::new_escape});

    // Out of line, as the frames of the walk would grow by the message.
    [[noreturn, gnu::cold, gnu::noinline]] static void refuse_stack(uint32_t at, int depth) {
        fail(ReadError::Kind::too_deep, at, stack_too_small_message(depth));
    }

    std::uint16_t refused_;
    bool strict_;
};

} // namespace Quarn::Toml
