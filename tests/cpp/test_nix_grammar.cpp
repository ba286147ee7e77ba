// The generated Nix data language record and the syntax trees it produces.
//
// The reader compares node symbols and field ids with the constants of
// ast_symbols.hpp, which scripts/regen-grammars writes from the generated
// parser, rejects every tree that holds an error, and relies on the tree
// shapes below. These tests check that every constant names the node type or
// field the reader means by it, and pin the other two, so a grammar edit that
// drops a node type or a field, lets a malformed text through or reshapes a
// tree fails here before it reaches the reader.
#include <quarn/cpp_tree_sitter.hpp>
#include <quarn/nix/ast_symbols.hpp>

// The generated header defines the language record's layout: the external
// scanner and the public symbol of each symbol are read from it.
#include "tree_sitter/parser.h"

#include "grammar_test_support.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace sym = Quarn::Nix::sym;
using namespace std::string_literals;
using quarn_test::case_name;
using quarn_test::ShapeCase;

const TSLanguage* nix() {
    return tree_sitter_nix();
}

// --- language record ---------------------------------------------------------

TEST(NixLanguage, Record) {
    const TSLanguage* lang = nix();
    quarn_test::expect_language_record(lang, "nix");
    EXPECT_EQ(lang->max_alias_sequence_length, 4u) << "the binding: path = value ;";
    EXPECT_EQ(lang->external_token_count, 0u);
    EXPECT_EQ(lang->external_scanner.states, nullptr);
}

TEST(NixLanguage, EntryPointReturnsOneStaticRecord) {
    EXPECT_EQ(tree_sitter_nix(), tree_sitter_nix());
}

TEST(NixLanguage, Fields) {
    const std::pair<sym::FieldId, const char*> fields[] = {
        {sym::field_element, "element"},
        {sym::field_path, "path"},
        {sym::field_value, "value"},
    };
    quarn_test::expect_fields(nix(), fields);
}

// Every constant of ast_symbols.hpp, which holds those the reader compares
// nodes with.
const quarn_test::SymbolConstant kSymbolConstants[] = {
    {sym::sym_bare_path, "bare_path"},
    {sym::sym_identifier, "identifier"},
    {sym::sym_integer, "integer"},
    {sym::sym_float, "float"},
    {sym::sym_null, "null"},
    {sym::sym_comment, "comment"},
    {sym::sym_document, "document"},
    {sym::sym_attrset, "attrset"},
    {sym::sym_binding, "binding"},
    {sym::sym_attr_path, "attr_path"},
    {sym::sym_list, "list"},
    {sym::sym_string, "string"},
    {sym::sym_boolean, "boolean"},
    {sym::sym_parenthesized, "parenthesized"},
    {sym::sym_indented_string, "indented_string"},
};

class NixSymbolConstant : public testing::TestWithParam<quarn_test::SymbolConstant> {};

TEST_P(NixSymbolConstant, NamesItsNodeType) {
    quarn_test::expect_symbol_constant(nix(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(AstSymbols, NixSymbolConstant, testing::ValuesIn(kSymbolConstants),
                         case_name);

TEST(NixLanguage, ErrorConstantIsTheRuntimes) {
    EXPECT_EQ(sym::sym_error, ts_builtin_sym_error);
    EXPECT_EQ(ts_language_symbol_for_name(nix(), "ERROR", 5, true), sym::sym_error);
}

// --- trees -------------------------------------------------------------------

class Parsed : public quarn_test::ParsedText {
public:
    explicit Parsed(std::string source) : ParsedText(nix(), std::move(source)) {}
};

class NixShape : public testing::TestWithParam<ShapeCase> {};

// The parse replayed over the parse table from the tokens of the tree, as a
// syntax error is placed (syntax_error_describer.hpp): whether the table
// takes every one of them and then the end of the text. The tree holds
// every token the parser read, the grammar hiding none, or the replay of a
// valid text would stop short.
bool replay_takes_the_text(const ts::Node& root) {
    const ts::Language language(nix());
    ts::Language::ParseStack stack(1);
    bool taken = true;
    ts::forEachToken(root, [&](const ts::Node& token) {
        if (token.isMissing()) {
            return true;
        }
        taken = !token.isError() && language.advance(stack, token.getGrammarSymbol()) !=
                                        ts::Language::Advance::no_action;
        return taken;
    });
    return taken && language.advance(stack, 0) == ts::Language::Advance::accepted;
}

// The reader accepts a tree exactly when it has no error, so every case pins
// that answer together with the shape, and the replay of its tokens agrees.
TEST_P(NixShape, ParsesToTree) {
    const ShapeCase& c = GetParam();
    Parsed parsed(c.source);
    const std::string tree = parsed.root().getSExpr();
    EXPECT_EQ(tree, c.tree);
    const bool marks_error =
        tree.find("ERROR") != std::string::npos || tree.find("MISSING") != std::string::npos;
    EXPECT_EQ(parsed.root().hasError(), marks_error);
    EXPECT_EQ(replay_takes_the_text(parsed.root()), !marks_error);
}

// Trees the reader walks.
const ShapeCase kStructure[] = {
    {"paths_and_values", "{ a.b = 1; \"c d\" = [ true null ]; }",
     "(document value: (attrset (binding path: (bare_path) "
     "value: (integer)) (binding path: (attr_path (string)) "
     "value: (list element: (boolean) element: (null)))))"},
    // Any value is a complete document, not only an attribute set.
    {"integer_document", "42", "(document value: (integer))"},
    {"list_document", "[ ]", "(document value: (list))"},
    {"null_document", "null", "(document value: (null))"},
    {"string_document", "\"s\"", "(document value: (string))"},
    {"boolean_document", "false", "(document value: (boolean))"},
    {"empty_attrset", "{ }", "(document value: (attrset))"},
    {"nested", "{ a = { b = [ 1 [ 2 ] { } ]; }; }",
     "(document value: (attrset (binding path: (bare_path) value: (attrset "
     "(binding path: (bare_path) value: (list element: (integer) "
     "element: (list element: (integer)) element: (attrset)))))))"},
    {"quoted_segments", "{ \"a.b\".c = 1; \"x\" . \"y z\" = 2; }",
     "(document value: (attrset (binding path: (attr_path (string) (identifier)) "
     "value: (integer)) (binding path: (attr_path (string) (string)) value: (integer))))"},
    {"no_space_needed", "{a=1;b.c=[1\"x\"{}];}",
     "(document value: (attrset (binding path: (bare_path) value: (integer)) "
     "(binding path: (bare_path) "
     "value: (list element: (integer) element: (string) element: (attrset)))))"},
    {"whitespace_of_every_kind", "\t\n\v\f\r { a = 1; }\r\n",
     "(document value: (attrset (binding path: (bare_path) value: (integer))))"},
};
INSTANTIATE_TEST_SUITE_P(Structure, NixShape, testing::ValuesIn(kStructure), case_name);

// A path of names and dots alone is one token with its `=`, blanks before the
// `=` included; anything else between the names, or a quoted segment, makes
// the path an `attr_path` of segments.
const ShapeCase kPaths[] = {
    {"names_and_dots", "{ a.b.c = 1; a'-b_=2; }",
     "(document value: (attrset (binding path: (bare_path) value: (integer)) "
     "(binding path: (bare_path) value: (integer))))"},
    {"blanks_before_the_equals_sign", "{ a.b\n\t = 1; }",
     "(document value: (attrset (binding path: (bare_path) value: (integer))))"},
    {"blanks_around_a_dot", "{ a . b = 1; a. b = 2; }",
     "(document value: (attrset (binding path: (attr_path (identifier) (identifier)) "
     "value: (integer)) (binding path: (attr_path (identifier) (identifier)) "
     "value: (integer))))"},
    {"comment_before_the_equals_sign", "{ a /* c */ = 1; }",
     "(document value: (attrset (binding path: (attr_path (identifier)) (comment) "
     "value: (integer))))"},
    {"quoted_segment", "{ a.\"b\".c = 1; a.b.\"c\" = 2; }",
     "(document value: (attrset (binding path: (attr_path (identifier) (string) (identifier)) "
     "value: (integer)) (binding path: (attr_path (identifier) (identifier) (string)) "
     "value: (integer))))"},
    {"doubled_equals_sign", "{ a== 1; }",
     "(document value: (attrset (binding path: (bare_path) (ERROR) value: (integer))))"},
    {"trailing_dot", "{ a.b. = 1; }",
     "(document value: (attrset (binding path: (attr_path (identifier) (identifier)) (ERROR) "
     "value: (integer))))"},
    {"no_value", "{ a =; }", "(document value: (attrset (ERROR (bare_path))))"},
};
INSTANTIATE_TEST_SUITE_P(Paths, NixShape, testing::ValuesIn(kPaths), case_name);

// Only the tokens valid in the parse state are tried: keywords are names in
// key position, and in value position they are matched without a word
// boundary, while names are no values at all.
const ShapeCase kLexicalContexts[] = {
    {"keywords_as_keys", "{ true = 1; null = 2; false.x = 3; }",
     "(document value: (attrset (binding path: (bare_path) value: (integer)) "
     "(binding path: (bare_path) value: (integer)) "
     "(binding path: (bare_path) value: (integer))))"},
    {"identifier_characters", "{ _a-b'c9 = 1; A = 2; }",
     "(document value: (attrset (binding path: (bare_path) value: (integer)) "
     "(binding path: (bare_path) value: (integer))))"},
    {"keyword_prefix_value", "{ x = truex; }",
     "(document value: (attrset (binding path: (bare_path) value: (boolean) "
     "(ERROR (UNEXPECTED 'x')))))"},
    {"keyword_then_number", "[true1]",
     "(document value: (list element: (boolean) element: (integer)))"},
    {"keywords_back_to_back", "[nullnull falsetrue]",
     "(document value: (list element: (null) element: (null) element: (boolean) "
     "element: (boolean)))"},
    {"digit_cannot_begin_a_key", "{ 1a = 2; }",
     "(document (ERROR (integer) (UNEXPECTED 'a')) value: (integer) (ERROR))"},
    {"digit_after_dot", "{ a.1 = 2; }",
     "(document value: (attrset (binding path: (attr_path (identifier)) (ERROR (integer)) "
     "value: (integer))))"},
    {"name_as_value", "[ x ]", "(document value: (list (ERROR (UNEXPECTED 'x'))))"},
    {"bindings_without_braces", "a = 1;",
     "(document (ERROR (UNEXPECTED 'a')) value: (integer) (ERROR))"},
    {"quoted_key_then_letters", "{ \"a\"b = 1; }",
     "(document value: (attrset (ERROR (string)) (binding path: (bare_path) "
     "value: (integer))))"},
};
INSTANTIATE_TEST_SUITE_P(LexicalContexts, NixShape, testing::ValuesIn(kLexicalContexts), case_name);

// Where integer and float tokens end: a float needs its decimal point, and a
// sign belongs to the number it touches.
const ShapeCase kNumbers[] = {
    {"float_forms", "[ 1. .5 1.e5 (-.5E+3) 0.5 +2.5e-3 10.25 ]",
     "(document value: (list element: (float) element: (float) element: (float) "
     "element: (parenthesized value: (float)) element: (float) element: (float) "
     "element: (float)))"},
    {"integer_forms", "[ 0 +5 (-0) 007 9223372036854775808 ]",
     "(document value: (list element: (integer) element: (integer) "
     "element: (parenthesized value: (integer)) element: (integer) element: (integer)))"},
    {"signed_outside_lists", "{ a = -1; b = -.5E+3; c = +2; }",
     "(document value: (attrset (binding path: (bare_path) value: (integer)) "
     "(binding path: (bare_path) value: (float)) "
     "(binding path: (bare_path) value: (integer))))"},
    {"second_point_starts_the_next_float", "[1.5.5]",
     "(document value: (list element: (float) element: (float)))"},
    {"leading_zero_then_digits", "[00.5 01.5]",
     "(document value: (list element: (integer) element: (float) element: (integer) "
     "element: (float)))"},
    {"exponent_needs_a_point", "1e5",
     "(document (ERROR (integer) (UNEXPECTED 'e')) value: (integer))"},
    {"zero_point", "0.", "(document value: (integer) (ERROR))"},
    {"detached_sign", "- 1", "(document (ERROR (UNEXPECTED ' ')) value: (integer))"},
    {"detached_sign_in_binding", "{ a = - 1; }",
     "(document value: (attrset (binding path: (bare_path) "
     "(ERROR (UNEXPECTED ' ')) value: (integer))))"},
};
INSTANTIATE_TEST_SUITE_P(Numbers, NixShape, testing::ValuesIn(kNumbers), case_name);

// Nix reads a minus sign after a list element as subtraction and one at the
// start of an element as an error, so a negative number in a list needs
// parentheses. Parentheses hold any value, comments included, at any depth.
const ShapeCase kParentheses[] = {
    {"negative_element", "[1(-2)]",
     "(document value: (list element: (integer) element: (parenthesized value: (integer))))"},
    {"every_kind", "[ (-1) ( /* c */ 2.5 ) (((\"x\"))) (true) (null) ({ }) ([ ]) ]",
     "(document value: (list element: (parenthesized value: (integer)) "
     "element: (parenthesized (comment) value: (float)) "
     "element: (parenthesized value: (parenthesized value: (parenthesized value: (string)))) "
     "element: (parenthesized value: (boolean)) element: (parenthesized value: (null)) "
     "element: (parenthesized value: (attrset)) element: (parenthesized value: (list))))"},
    {"comments_inside", "( # c\n ( /* d */ -1 ) )",
     "(document value: (parenthesized (comment) value: (parenthesized (comment) "
     "value: (integer))))"},
    {"binding_values", "{ a = (-1); b = ((( [ (-2.5) ] ))); }",
     "(document value: (attrset (binding path: (bare_path) "
     "value: (parenthesized value: (integer))) (binding path: (bare_path) "
     "value: (parenthesized value: (parenthesized value: (parenthesized value: "
     "(list element: (parenthesized value: (float)))))))))"},
    {"minus_after_an_element", "[1-2]",
     "(document value: (list element: (integer) (ERROR (integer))))"},
    {"minus_between_elements", "[ 1 -1 ]",
     "(document value: (list element: (integer) (ERROR (integer))))"},
    {"minus_first_in_a_list", "[ -1 ]", "(document value: (list (ERROR (integer))))"},
    {"negative_float_element", "[ -.5 ]",
     "(document value: (list (ERROR (UNEXPECTED '.')) element: (float)))"},
    {"minus_after_parentheses", "[ (1) -2 ]",
     "(document value: (list element: (parenthesized value: (integer)) (ERROR (integer))))"},
    {"nothing_inside", "[ ( ) ]", "(document value: (list (ERROR)))"},
    {"two_values_inside", "( 1 2 )",
     "(document value: (parenthesized value: (integer) (ERROR (integer))))"},
    {"unclosed", "( 1", "(document value: (parenthesized value: (integer) (MISSING \")\")))"},
};
INSTANTIATE_TEST_SUITE_P(Parentheses, NixShape, testing::ValuesIn(kParentheses), case_name);

// Comments may stand between any two tokens outside strings and become
// children of the node that encloses them, the document included.
const ShapeCase kComments[] = {
    {"head_line_and_block_in_list", "# head\n[ 1 /* x */ 2.5 ]",
     "(document (comment) value: (list element: (integer) (comment) element: (float)))"},
    {"around_the_value", "/* a */ /* b */ 1 /* c */ # d",
     "(document (comment) (comment) value: (integer) (comment) (comment))"},
    {"inside_attr_path", "{ a /* x */ . # y\n b = 1; }",
     "(document value: (attrset (binding path: (attr_path (identifier) (comment) (comment) "
     "(identifier)) value: (integer))))"},
    {"inside_binding", "{ a = /* x */ 1 /* y */; }",
     "(document value: (attrset (binding path: (bare_path) (comment) "
     "value: (integer) (comment))))"},
    {"between_bindings", "{ /* x */ a = 1; # y\n}",
     "(document value: (attrset (comment) (binding path: (bare_path) "
     "value: (integer)) (comment)))"},
    {"touching_tokens", "[1/*x*/2#y\n]",
     "(document value: (list element: (integer) (comment) element: (integer) (comment)))"},
    {"line_comment_keeps_its_cr", "# c\r\n1", "(document (comment) value: (integer))"},
    {"line_comment_at_end_of_input", "1 # no newline", "(document value: (integer) (comment))"},
    {"block_comments_of_stars", "[ /**/ 1 /***/ /* ** / */ ]",
     "(document value: (list (comment) element: (integer) (comment) (comment)))"},
    {"block_comment_over_lines", "/*\n * a\n */ 1", "(document (comment) value: (integer))"},
    {"quotes_in_comments", "\"a\" /* \"b\" */ # \"c",
     "(document value: (string) (comment) (comment))"},
    {"block_comments_do_not_nest", "/* a /* b */ */ 1",
     "(document (comment) (ERROR (UNEXPECTED '*')) value: (integer))"},
    {"unterminated_block_comment", "1 /* open",
     "(document value: (integer) (ERROR (UNEXPECTED '\\0')))"},
};
INSTANTIATE_TEST_SUITE_P(Comments, NixShape, testing::ValuesIn(kComments), case_name);

// A string is one token from quote to quote: "#" and "/*" are content there,
// and so is whitespace. A string that does not close is no token at all, so
// the error begins where it opens.
const ShapeCase kStrings[] = {
    {"hash_then_more_on_the_line", "{ c = \"#ff0000\"; d = 1; }",
     "(document value: (attrset (binding path: (bare_path) value: (string)) "
     "(binding path: (bare_path) value: (integer))))"},
    {"block_comment_opener", "[ \"/*.txt\" 1 ]",
     "(document value: (list element: (string) element: (integer)))"},
    {"hash_after_escape", "[ \"a\\n#b\" ]", "(document value: (list element: (string)))"},
    {"comment_after_string", "\"#x\" # c\n", "(document value: (string) (comment))"},
    {"escapes", "\"a\\tb\\$c\\qd\\\\e\\\"f\"", "(document value: (string))"},
    {"escaped_multibyte_character", "\"\\\xC3\xA9\"", "(document value: (string))"},
    {"line_feed_inside", "\"line\none\n\"", "(document value: (string))"},
    {"interpolation_is_content", "{ a = \"x${y}\"; b = \"${\"; }",
     "(document value: (attrset (binding path: (bare_path) value: (string)) "
     "(binding path: (bare_path) value: (string))))"},
    {"empty", "\"\"", "(document value: (string))"},
    {"invalid_utf8_inside", "\"\xFF\xFE\"", "(document value: (string))"},
    {"backslash_before_line_feed", "\"a\\\nb\"", "(ERROR (UNEXPECTED '\\n'))"},
    {"escaped_closing_quote", "\"\\\"", "(ERROR (UNEXPECTED '\\0'))"},
    {"unterminated", "\"abc\n", "(ERROR (UNEXPECTED '\\0'))"},
    {"unterminated_in_binding", "{ a = \"x; }",
     "(ERROR (bare_path) (UNEXPECTED '\\0'))"},
    {"nul_inside", "\"a\0b\""s, "(ERROR (UNEXPECTED '\\0'))"},
};
INSTANTIATE_TEST_SUITE_P(Strings, NixShape, testing::ValuesIn(kStrings), case_name);

// An indented string is one token too. Inside it every `''` is an escape
// (`''$`, `'''`, `''\` and a character) or the end; everything else, comment
// openers and `${` included, is content. One that does not close at its last
// `''` ends at the last `''` that could end it, and the rest is an error.
const ShapeCase kIndentedStrings[] = {
    {"binding_value", "{ a = 1; b = ''x''; }",
     "(document value: (attrset (binding path: (bare_path) value: (integer)) "
     "(binding path: (bare_path) value: (indented_string))))"},
    {"escapes", "''a''$ ''' ''\\n ''\\x''", "(document value: (indented_string))"},
    {"escaped_space", "''''\\ ''", "(document value: (indented_string))"},
    {"comment_openers_are_content", "''#a /* b''", "(document value: (indented_string))"},
    {"comment_after", "''#'' # c", "(document value: (indented_string) (comment))"},
    {"interpolation_is_content", "''${x}''", "(document value: (indented_string))"},
    {"single_quotes_inside", "''it's''", "(document value: (indented_string))"},
    {"quote_after_the_opening", "'''a''", "(document value: (indented_string))"},
    {"empty", "''''", "(document value: (indented_string))"},
    {"over_lines", "''\n  a\n  b\n''\n", "(document value: (indented_string))"},
    {"list_elements", "[ ''a'' (''b'') ]",
     "(document value: (list element: (indented_string) "
     "element: (parenthesized value: (indented_string))))"},
    {"unterminated", "''abc", "(ERROR (UNEXPECTED '\\0'))"},
    {"quotes_after_escapes", "''a''''''",
     "(document value: (indented_string) (ERROR (UNEXPECTED '\\0')))"},
    {"escaped_quote_then_end", "''a''\\''",
     "(document value: (indented_string) (ERROR (UNEXPECTED '\\')))"},
    {"no_key", "{ ''a'' = 1; }",
     "(document value: (attrset (ERROR (indented_string) (integer))))"},
};
INSTANTIATE_TEST_SUITE_P(IndentedStrings, NixShape, testing::ValuesIn(kIndentedStrings),
                         case_name);

// Texts outside the data subset, or malformed, all contain an error node or
// a missing node somewhere.
const ShapeCase kErrors[] = {
    {"missing_semicolon", "{ a = 1 }",
     "(document value: (attrset (binding path: (bare_path) value: (integer) "
     "(MISSING \";\"))))"},
    {"doubled_semicolon", "{ a = 1;; }",
     "(document value: (attrset (binding path: (bare_path) value: (integer)) "
     "(ERROR)))"},
    {"second_value", "{ a = 1; } x",
     "(document value: (attrset (binding path: (bare_path) value: (integer))) "
     "(ERROR (UNEXPECTED 'x')))"},
    {"second_list", "[ 1 ] [ 2 ]",
     "(document (ERROR (list element: (integer))) value: (list element: (integer)))"},
    {"commas", "[ 1, 2 ]",
     "(document value: (list element: (integer) (ERROR (UNEXPECTED ',') (integer))))"},
    {"extra_bracket", "[ 1 ]]", "(document value: (list element: (integer)) (ERROR))"},
    {"empty", "", "(ERROR)"},
    {"only_whitespace", " \n\t", "(ERROR)"},
    {"only_comments", "  # only\n/* c */ ", "(ERROR (comment) (comment))"},
    {"no_break_space", "\xC2\xA0{ }", "(document (ERROR (UNEXPECTED 160)) value: (attrset))"},
    {"line_separator", "[\xE2\x80\xA8]", "(document value: (list (ERROR (UNEXPECTED 8232))))"},
    {"invalid_utf8_outside_strings", "\xFF", "(ERROR (UNEXPECTED INVALID))"},
    {"nul_between_elements", "[ 1\0002 ]"s,
     "(document value: (list element: (integer) (ERROR (UNEXPECTED '\\0') (integer))))"},
    {"let", "let a = 1; in a",
     "(document (ERROR (UNEXPECTED 'l')) value: (integer) (ERROR (UNEXPECTED 'i')))"},
    {"rec", "rec { }", "(document (ERROR (UNEXPECTED 'r')) value: (attrset))"},
    {"inherit", "{ inherit a; }", "(document value: (attrset (ERROR (identifier) (identifier))))"},
    {"path", "./path", "(ERROR (UNEXPECTED 'p'))"},
    {"function", "a: a", "(ERROR (UNEXPECTED 'a'))"},
    {"operator", "1 + 2", "(document (ERROR (integer) (UNEXPECTED ' ')) value: (integer))"},
};
INSTANTIATE_TEST_SUITE_P(Errors, NixShape, testing::ValuesIn(kErrors), case_name);

// The runtime itself drops a byte-order mark at the very start of a text, so
// the grammar never sees it there and the tree has no error; the reader
// checks for it. Anywhere else it is an unexpected character like any other
// non-ASCII one.
TEST(NixTree, LeadingByteOrderMarkIsSkippedByTheRuntime) {
    EXPECT_EQ(Parsed("\xEF\xBB\xBF{ }").root().getSExpr(), "(document value: (attrset))");
    EXPECT_EQ(Parsed("[\xEF\xBB\xBF]").root().getSExpr(),
              "(document value: (list (ERROR (UNEXPECTED 65279))))");
}

// The reader looks children up by field; fields of the inlined value rule
// sit on the visible parent.
TEST(NixTree, FieldLookups) {
    Parsed parsed("# c\n{ a.\"b\" = [ 1 2 ]; }");
    const ts::Node value = parsed.root().getChildByFieldName("value");
    ASSERT_EQ(value.getSymbol(), sym::sym_attrset);

    ts::Node binding = value;
    for (ts::Node child : ts::Children{value}) {
        if (child.getSymbol() == sym::sym_binding) {
            binding = child;
        }
    }
    ASSERT_EQ(binding.getSymbol(), sym::sym_binding);
    const ts::Node path = binding.getChildByFieldName("path");
    EXPECT_EQ(path.getSymbol(), sym::sym_attr_path);
    EXPECT_EQ(parsed.text(path), "a.\"b\"");
    const ts::Node list = binding.getChildByFieldName("value");
    EXPECT_EQ(list.getSymbol(), sym::sym_list);
    EXPECT_EQ(parsed.text(list), "[ 1 2 ]");
    EXPECT_TRUE(binding.getChildByFieldName("element").isNull());
    EXPECT_TRUE(parsed.root().getChildByFieldName("path").isNull());
}

// The numbers of list elements are tokens of their own (no minus sign there),
// but their nodes report the integer and float symbols of everywhere else.
TEST(NixTree, NumbersReportOneSymbolEverywhere) {
    struct Case {
        std::string source;
        sym::Symbol symbol;
        bool list_element_token;
    };
    const Case cases[] = {
        {"-1", sym::sym_integer, false},
        {"[ 1 ]", sym::sym_integer, true},
        {"{ a = [ 0 ]; }", sym::sym_integer, true},
        {"-.5e1", sym::sym_float, false},
        {"[ .5 ]", sym::sym_float, true},
        {"[ (-1.0) ]", sym::sym_float, false},
    };
    for (const auto& [source, symbol, list_element_token] : cases) {
        Parsed parsed(source);
        ASSERT_FALSE(parsed.root().hasError()) << source;
        // The last named leaf, wherever the number sits.
        ts::Node node = parsed.root();
        while (node.getNamedChildCount() > 0) {
            node = ts::Node(ts_node_named_child(node.impl, node.getNamedChildCount() - 1));
        }
        EXPECT_EQ(node.getSymbol(), symbol) << source << " " << parsed.root().getSExpr();
        EXPECT_EQ(node.getGrammarSymbol() != symbol, list_element_token) << source;
    }
}

// Value nodes span exactly their text: quotes and signs in, surrounding
// whitespace and comments out.
TEST(NixTree, ValueSpans) {
    const std::pair<std::string, std::string_view> cases[] = {
        {"  -.5E+3 # c", "-.5E+3"},
        {"\n\"a # b\" /* c */", "\"a # b\""},
        {"/* c */ [ 1 ]\n", "[ 1 ]"},
        {"{ a = 1; } ", "{ a = 1; }"},
    };
    for (const auto& [source, value_text] : cases) {
        Parsed parsed(source);
        EXPECT_EQ(parsed.text(parsed.root().getChildByFieldName("value")), value_text) << source;
    }
}

// --- tokens ------------------------------------------------------------------

// The tokens of the text, by node type and in order: the leaves of its tree,
// which holds every token the parser read (the grammar hides none), and
// ERROR for bytes it could read as none.
std::vector<std::string> lexed_tokens(std::string_view source) {
    std::vector<std::string> tokens;
    ts::Parser parser{ts::Language(nix())};
    const ts::Tree tree = parser.parseString(source);
    ts::forEachToken(tree.getRootNode(), [&](const ts::Node& token) {
        tokens.emplace_back(token.isError() ? "ERROR" : token.getType());
        return true;
    });
    return tokens;
}

struct TokenCase {
    const char* name;
    std::string source;
    std::vector<std::string> tokens;
};

std::ostream& operator<<(std::ostream& out, const TokenCase& c) {
    return out << c.name;
}

class NixTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(NixTokens, LexesAs) {
    const TokenCase& c = GetParam();
    EXPECT_EQ(lexed_tokens(c.source), c.tokens);
}

const TokenCase kTokens[] = {
    // One token from the opening quote to the closing one: comment openers,
    // whitespace and escapes inside it are content, even where a comment
    // would be the longer match.
    {"comment_openers_are_content",
     "[ \"#ff0000 /* x */ \t\" 1 ]",
     {"[", "string", "integer", "]"}},
    {"escapes_inside", "\"a\\n#b \\t #c\"", {"string"}},
    {"only_escapes", "\"\\\\\\\"\"", {"string"}},
    // Outside strings the same characters start comments.
    {"comments_outside", "[ \"#\" #\"\n ]", {"[", "string", "comment", "]"}},
    // Keywords are names in key position, in a bare path as in segments.
    {"keywords_in_key_position",
     "{ true.null = false; }",
     {"{", "bare_path", "boolean", ";", "}"}},
    {"keywords_in_segments",
     "{ true.\"x\" = 1; }",
     {"{", "identifier", ".", "string", "=", "integer", ";", "}"}},
    {"keywords_in_value_position",
     "[ true1 nullx ]",
     {"[", "boolean", "integer", "null", "ERROR", "]"}},
    {"indented_content", "''#a'b''", {"indented_string"}},
    {"indented_escapes_inside", "'' x''$y''\\\n'''' ''", {"indented_string"}},
    // The numbers of list elements carry no minus sign and print as the
    // integer and float tokens do.
    {"numbers_in_lists", "[ 1 (-1) .5 ]", {"[", "integer", "(", "integer", ")", "float", "]"}},
};
INSTANTIATE_TEST_SUITE_P(Tokens, NixTokens, testing::ValuesIn(kTokens), case_name);

} // namespace
