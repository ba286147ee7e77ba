// ast_symbols.hpp: the TOML grammar's entry point and the numbers the reader
// compares syntax nodes with.
//
// The numbers are fixed by the order of rules and tokens in
// toml/src/grammar.js; tests/cpp/test_toml_grammar.cpp checks them against the
// generated parser, so a grammar edit that shifts one fails there first.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>

// Defined in the generated toml/src/toml_parser.c; returns static data.
extern "C" const TSLanguage* tree_sitter_toml(void);

namespace Quarn::Toml::sym {

using Symbol = std::uint16_t;

// Visible named node types, as ts::Node::getSymbol() reports them. Tokens
// aliased to another node type (the closing quotes, the line-ending escape)
// report the symbol of that type, so they need no constant of their own.
inline constexpr Symbol sym_comment = 2;
inline constexpr Symbol sym_bare_key = 9;
inline constexpr Symbol sym_escape_sequence = 15;
inline constexpr Symbol sym_boolean = 27;
inline constexpr Symbol sym_offset_date_time = 28;
inline constexpr Symbol sym_local_date_time = 29;
inline constexpr Symbol sym_local_date = 30;
inline constexpr Symbol sym_local_time = 31;
inline constexpr Symbol sym_document = 40;
inline constexpr Symbol sym_table = 41;
inline constexpr Symbol sym_table_array_element = 42;
inline constexpr Symbol sym_pair = 43;
inline constexpr Symbol sym_dotted_key = 45;
inline constexpr Symbol sym_quoted_key = 46;
inline constexpr Symbol sym_string = 47;
inline constexpr Symbol sym_integer = 52;
inline constexpr Symbol sym_float = 53;
inline constexpr Symbol sym_array = 54;
inline constexpr Symbol sym_inline_table = 55;

// What error nodes report (the runtime's error symbol).
inline constexpr Symbol sym_error = 0xFFFF;

using FieldId = std::uint16_t;

inline constexpr FieldId field_element = 1;
inline constexpr FieldId field_key = 2;
inline constexpr FieldId field_name = 3;
inline constexpr FieldId field_value = 4;

} // namespace Quarn::Toml::sym
