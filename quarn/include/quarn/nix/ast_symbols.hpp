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

// Visible named node types, as ts::Node::getSymbol() reports them. Numbers
// in a list element are tokens of their own (no minus sign there) that report
// sym_integer and sym_float all the same.
inline constexpr Symbol sym_identifier = 6;
inline constexpr Symbol sym_escape_sequence = 11;
inline constexpr Symbol sym_integer = 12;
inline constexpr Symbol sym_float = 13;
inline constexpr Symbol sym_null = 16;
inline constexpr Symbol sym_comment = 17;
inline constexpr Symbol sym_indented_escape_sequence = 23;
inline constexpr Symbol sym_document = 26;
inline constexpr Symbol sym_attrset = 27;
inline constexpr Symbol sym_binding = 28;
inline constexpr Symbol sym_attr_path = 29;
inline constexpr Symbol sym_list = 30;
inline constexpr Symbol sym_string = 31;
inline constexpr Symbol sym_boolean = 32;
inline constexpr Symbol sym_parenthesized = 33;
inline constexpr Symbol sym_indented_string = 34;

// What error nodes report (the runtime's error symbol).
inline constexpr Symbol sym_error = 0xFFFF;

using FieldId = std::uint16_t;

inline constexpr FieldId field_element = 1;
inline constexpr FieldId field_path = 2;
inline constexpr FieldId field_value = 3;

} // namespace Quarn::Nix::sym
