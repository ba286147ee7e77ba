// ast_symbols.hpp: the Nix data grammar's entry point and the numbers the
// reader compares syntax nodes with.
//
// The numbers are fixed by the order of rules and tokens in nix/src/grammar.js;
// tests/cpp/test_nix_grammar.cpp checks them against the generated parser, so
// a grammar edit that shifts one fails there first.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>

// Defined in the generated nix/src/nix_parser.c; returns static data.
extern "C" const TSLanguage* tree_sitter_nix(void);

namespace Quarn::Nix::sym {

using Symbol = std::uint16_t;

// Visible named node types, as ts::Node::getSymbol() reports them.
inline constexpr Symbol sym_identifier = 6;
inline constexpr Symbol sym_escape_sequence = 11;
inline constexpr Symbol sym_integer = 12;
inline constexpr Symbol sym_float = 13;
inline constexpr Symbol sym_null = 16;
inline constexpr Symbol sym_comment = 17;
inline constexpr Symbol sym_document = 18;
inline constexpr Symbol sym_attrset = 19;
inline constexpr Symbol sym_binding = 20;
inline constexpr Symbol sym_attr_path = 21;
inline constexpr Symbol sym_list = 22;
inline constexpr Symbol sym_string = 23;
inline constexpr Symbol sym_boolean = 24;

// What error nodes report (the runtime's error symbol).
inline constexpr Symbol sym_error = 0xFFFF;

using FieldId = std::uint16_t;

inline constexpr FieldId field_element = 1;
inline constexpr FieldId field_path = 2;
inline constexpr FieldId field_value = 3;

} // namespace Quarn::Nix::sym
