// undecodable.hpp: the first byte of broken UTF-8 in the strings and names
// of a Nix syntax tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/nix/ast_symbols.hpp"
#include "quarn/parsing/source_position.hpp"

namespace Quarn::Nix {

// The first byte of broken UTF-8 in the text of `node`.
inline std::optional<uint32_t> undecodable_in(ts::Node node, std::string_view source) {
    const std::string_view text = node.getSourceRange(source);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        const Utf8Character character = utf8_character(bytes + i, text.size() - i);
        if (!character.valid) {
            return node.getByteRange().start + static_cast<uint32_t>(i);
        }
        i += character.length;
    }
    return std::nullopt;
}

// Walked with one cursor, not recursively: parentheses nest the tree
// without bound, and no nesting limit applies to a tree that is only
// searched.
inline std::optional<uint32_t> first_undecodable(ts::Node root, std::string_view source) {
    ts::Cursor cursor = root.getCursor();
    if (!cursor.gotoFirstChild()) {
        return std::nullopt;
    }
    for (;;) {
        const ts::Node node = cursor.getCurrentNode();
        const ts::Symbol symbol = node.getSymbol();
        if (symbol == sym::sym_string || symbol == sym::sym_indented_string ||
            symbol == sym::sym_identifier) {
            if (std::optional<uint32_t> found = undecodable_in(node, source)) {
                return found;
            }
        } else if (node.isNamed() && symbol != sym::sym_comment && cursor.gotoFirstChild()) {
            continue;
        }
        while (!cursor.gotoNextSibling()) {
            if (!cursor.gotoParent()) {
                return std::nullopt;
            }
        }
    }
}

} // namespace Quarn::Nix
