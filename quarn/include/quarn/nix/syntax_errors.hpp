// syntax_errors.hpp: the error of a Nix text that does not parse, placed
// where it first went wrong, found in its syntax tree as TOML's syntax
// errors are (syntax_error_describer.hpp). The message is always the same,
// so only the place and the token before it, which the note names the
// construct of, matter here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/nix/constructs.hpp"
#include "quarn/parsing/read_error.hpp"
#include "quarn/parsing/syntax_error_describer.hpp"

namespace Quarn::Nix {

// The describer's view of the Nix grammar. No token is a value that text
// glued to it would make one bad value: `[ true- false ]` goes wrong at the
// `-`, where the construct that is not data starts. A missing closer is
// reported where it is missing, right after the text before it, as every
// other missing token is, not at what it would close.
struct NixSyntax {
    static constexpr std::string_view comment_start = "#";

    static SyntaxRole role(std::string_view) { return SyntaxRole::other; }
    static bool is_value_token(std::string_view) { return false; }

    // Strings are whole tokens, so no quote is ever open.
    static bool is_quote(std::string_view) { return false; }

    static bool opens(std::string_view) { return false; }
    static bool closes(std::string_view, std::string_view) { return false; }

    static std::string_view unclosed(std::string_view, bool) { return ""; }

    static std::optional<std::string_view> missing_closer(std::string_view, std::string_view) {
        return std::nullopt;
    }

    static std::optional<std::string_view> missing_word(std::string_view) { return std::nullopt; }

    // Blanks are no tokens, and every token is a node, anonymous or not.
    static constexpr bool every_token_is_a_node = true;
};

inline constexpr std::string_view syntax_error =
    "nix reader: syntax error in input (unsupported construct or malformed source)";

// The syntax error at `at`, with a note naming the construct of the Nix
// language there, if any.
[[noreturn]] inline void syntax_error_at(std::string_view source, uint32_t at,
                                         uint32_t token_before) {
    throw ReadError(ReadError::Kind::syntax, at, std::string(syntax_error))
        .with_hint(construct_note(source, token_before, at));
}

// Refuses `source` for the first syntax error of `root`, the tree of the
// text or of its first bytes: at the first token that no valid text goes
// on with, or right after the text before it where one token is missing
// there. The error nodes of the runtime's recovery may begin well before
// that, at worst at the start of the text.
[[noreturn, gnu::noinline, gnu::cold]] inline void
refuse_syntax_error(const ts::Language& language, std::string_view source, const ts::Node& root) {
    SyntaxErrorDescriber<NixSyntax> describer(language, source);
    const uint32_t at = describer.describe(root).at;
    syntax_error_at(source, at, describer.token_before().value_or(at));
}

} // namespace Quarn::Nix
