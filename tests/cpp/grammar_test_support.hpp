// Checks that the grammar tests run the same way on every generated
// language record, and a parsed text that keeps its source alive for the
// node views into it.
//
// Each test target puts its own grammar's source folder on the include path,
// so "tree_sitter/parser.h" below is the header generated with that grammar.
#pragma once

#include <quarn/cpp_tree_sitter.hpp>

// The language record's layout: the counts that the runtime API does not
// expose (tokens, large states, production ids) and the symbol metadata.
#include "tree_sitter/parser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quarn_test {

// The figures of a language record that a grammar edit changes.
struct LanguageFigures {
    const char* name;
    std::uint32_t symbols;
    std::uint32_t tokens;
    std::uint32_t external_tokens;
    std::uint32_t states;
    std::uint32_t large_states;
    std::uint32_t production_ids;
};

// Checks the figures, and what every grammar of the project shares: the ABI
// the runtime is built for, no aliases, supertypes, word token or reserved
// words, and version 0.1.0.
inline void expect_language_record(const TSLanguage* lang, const LanguageFigures& figures) {
    EXPECT_STREQ(ts_language_name(lang), figures.name);
    EXPECT_EQ(ts_language_abi_version(lang), 15u);
    EXPECT_EQ(ts_language_symbol_count(lang), figures.symbols);
    EXPECT_EQ(lang->token_count, figures.tokens);
    EXPECT_EQ(lang->external_token_count, figures.external_tokens);
    EXPECT_EQ(ts_language_state_count(lang), figures.states);
    EXPECT_EQ(lang->large_state_count, figures.large_states);
    EXPECT_EQ(lang->production_id_count, figures.production_ids);
    EXPECT_EQ(lang->alias_count, 0u);
    EXPECT_EQ(lang->supertype_count, 0u);
    EXPECT_EQ(lang->keyword_capture_token, 0u) << "no word token";
    EXPECT_EQ(lang->max_reserved_word_set_size, 0u);

    const TSLanguageMetadata* metadata = ts_language_metadata(lang);
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(metadata->major_version, 0);
    EXPECT_EQ(metadata->minor_version, 1);
    EXPECT_EQ(metadata->patch_version, 0);
}

// Each field id and its name lead to each other.
inline void expect_fields(const TSLanguage* lang,
                          std::span<const std::pair<TSFieldId, const char*>> fields) {
    for (const auto& [id, name] : fields) {
        EXPECT_STREQ(ts_language_field_name_for_id(lang, id), name);
        EXPECT_EQ(ts_language_field_id_for_name(lang, name, std::strlen(name)), id);
    }
}

// Each symbol constant of a reader names the node type it is compared with,
// and that name leads back to it.
inline void expect_symbol_constants(const TSLanguage* lang,
                                    std::span<const std::pair<TSSymbol, const char*>> constants) {
    for (const auto& [symbol, name] : constants) {
        EXPECT_STREQ(ts_language_symbol_name(lang, symbol), name);
        EXPECT_EQ(ts_language_symbol_for_name(lang, name, std::strlen(name), true), symbol) << name;
    }
}

// How the runtime classifies a symbol from its metadata.
inline TSSymbolType expected_symbol_type(bool visible, bool named) {
    return !visible ? TSSymbolTypeAuxiliary : named ? TSSymbolTypeRegular : TSSymbolTypeAnonymous;
}

// One row of a symbol table (id, name, visible, named) against the record:
// the name, both metadata flags and the type they imply.
template <typename Row> void expect_symbol_row(const TSLanguage* lang, const Row& row) {
    EXPECT_STREQ(ts_language_symbol_name(lang, row.id), row.name);
    EXPECT_EQ(lang->symbol_metadata[row.id].visible, row.visible);
    EXPECT_EQ(lang->symbol_metadata[row.id].named, row.named);
    EXPECT_EQ(ts_language_symbol_type(lang, row.id), expected_symbol_type(row.visible, row.named));
}

// A symbol table lists every symbol of the record once, in id order, so the
// per-row tests leave none out.
template <typename Rows>
void expect_rows_cover_every_symbol(const TSLanguage* lang, const Rows& rows) {
    ASSERT_EQ(std::size(rows), ts_language_symbol_count(lang));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rows[i].id, i);
    }
}

// Test names for parameterised cases: a symbol row by its id, any other case
// by its `name` member.
inline constexpr auto symbol_row_name = [](const auto& info) {
    return "symbol_" + std::to_string(info.param.id);
};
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
