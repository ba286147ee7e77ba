// syntax_errors.hpp: where a Nix text that does not parse first went wrong,
// found in its syntax tree as TOML's syntax errors are
// (syntax_error_describer.hpp). The reader's message for them is always the
// same, so only the place and the token before it matter here.
#pragma once

#include <optional>
#include <string_view>

#include "quarn/syntax_error_describer.hpp"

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

} // namespace Quarn::Nix
