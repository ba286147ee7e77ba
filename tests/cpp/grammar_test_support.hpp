// Checks that the grammar tests run the same way on every generated
// language record, and a parsed text that keeps its source alive for the
// node views into it.
//
// Each test target puts its own grammar's source folder on the include path,
// so "tree_sitter/parser.h" below is the header generated with that grammar.
#pragma once

#include <quarn/cpp_tree_sitter.hpp>

// The language record's layout: what the runtime API does not expose (the
// alias, supertype and reserved word counts, the word token and the public
// symbol of each symbol).
#include "tree_sitter/parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quarn_test {

// Checks what every grammar of the project shares: its name, the ABI the
// runtime is built for, `aliases` alias symbols (node types that only
// aliases make), no supertypes, word token or reserved words, and version
// 0.1.0. How many symbols and states there are is the generator's business,
// and nothing here depends on it.
inline void expect_language_record(const TSLanguage* lang, const char* name,
                                   unsigned aliases = 0) {
    EXPECT_STREQ(ts_language_name(lang), name);
    EXPECT_EQ(ts_language_abi_version(lang), 15u);
    EXPECT_EQ(lang->alias_count, aliases);
    EXPECT_EQ(lang->supertype_count, 0u);
    EXPECT_EQ(lang->keyword_capture_token, 0u) << "no word token";
    EXPECT_EQ(lang->max_reserved_word_set_size, 0u);

    // The generator makes up a name (`document_token1`) for a pattern that
    // stands bare in a rule; code that tells tokens by name (what a syntax
    // error expected) would then hang on the rule's place in the grammar.
    for (TSSymbol symbol = 1; symbol < lang->token_count; ++symbol) {
        const std::string_view token = ts_language_symbol_name(lang, symbol);
        const std::string_view digits = token.substr(token.find_last_not_of("0123456789") + 1);
        EXPECT_FALSE(!digits.empty() && token.substr(0, token.size() - digits.size()).ends_with("_token"))
            << "the token " << token << " has no name of its own in the grammar";
    }

    const TSLanguageMetadata* metadata = ts_language_metadata(lang);
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(metadata->major_version, 0);
    EXPECT_EQ(metadata->minor_version, 1);
    EXPECT_EQ(metadata->patch_version, 0);
}

// Each field id and its name lead to each other, and the list names every
// field of the language.
inline void expect_fields(const TSLanguage* lang,
                          std::span<const std::pair<TSFieldId, const char*>> fields) {
    EXPECT_EQ(ts_language_field_count(lang), fields.size());
    for (const auto& [id, name] : fields) {
        EXPECT_STREQ(ts_language_field_name_for_id(lang, id), name);
        EXPECT_EQ(ts_language_field_id_for_name(lang, name, std::strlen(name)), id) << name;
    }
}

// A symbol constant of ast_symbols.hpp and the node type it stands for.
struct SymbolConstant {
    TSSymbol symbol;
    const char* name;
};

inline std::ostream& operator<<(std::ostream& out, const SymbolConstant& c) {
    return out << "sym_" << c.name << " = " << c.symbol;
}

// The constant is a symbol of the language, of a visible named node type of
// that name, and it is the symbol the runtime answers that name with and the
// one nodes of the type report.
inline void expect_symbol_constant(const TSLanguage* lang, const SymbolConstant& c) {
    ASSERT_LT(c.symbol, ts_language_symbol_count(lang));
    EXPECT_STREQ(ts_language_symbol_name(lang, c.symbol), c.name);
    EXPECT_EQ(ts_language_symbol_type(lang, c.symbol), TSSymbolTypeRegular) << "visible and named";
    EXPECT_EQ(ts_language_symbol_for_name(lang, c.name, std::strlen(c.name), true), c.symbol);
    EXPECT_EQ(lang->public_symbol_map[c.symbol], c.symbol) << "the symbol its nodes report";
}

// Test names for parameterised cases: the `name` member.
inline constexpr auto case_name = [](const auto& info) { return std::string(info.param.name); };

// A text and the syntax tree expected for it.
struct ShapeCase {
    const char* name;
    std::string source;
    const char* tree;
};

inline std::ostream& operator<<(std::ostream& out, const ShapeCase& c) {
    return out << c.name;
}

// A source text parsed with one language. The text is owned here because
// node text is a view into it.
class ParsedText {
public:
    ParsedText(const TSLanguage* language, std::string source)
        : source_(std::move(source)), parser_(ts::Language(language)),
          tree_(parser_.parseString(source_)) {}

    ts::Node root() const { return tree_.getRootNode(); }
    std::string_view text(ts::Node node) const { return node.getSourceRange(source_); }

private:
    std::string source_;
    ts::Parser parser_;
    ts::Tree tree_;
};

} // namespace quarn_test
