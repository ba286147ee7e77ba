// The generated TOML language record and the syntax trees it produces.
//
// The reader compares node symbols and field ids with the constants of
// ast_symbols.hpp, which scripts/regen-grammars writes from the generated
// parser, and relies on the tree shapes below. These tests check that every
// constant names the node type or field the reader means by it, and pin the
// shapes, so a grammar edit that drops a node type or a field or reshapes a
// tree fails here before it reaches the reader.
#include <quarn/cpp_tree_sitter.hpp>
#include <quarn/toml/ast_symbols.hpp>
#include <quarn/toml/syntax_errors.hpp>

// The generated header defines the language record's layout: the external
// scanner's symbols and the public symbol of each symbol are read from it.
#include "tree_sitter/parser.h"

#include "grammar_test_support.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace sym = Quarn::Toml::sym;
using namespace std::string_literals;
using quarn_test::case_name;
using quarn_test::ShapeCase;

// The tests below take the language from this one function, so each of them, and every text parsed
// through Parsed, checks the same generated record.
const TSLanguage* toml() {
    return tree_sitter_toml();
}

// --- language record ---------------------------------------------------------

// quoted_key is made only by aliasing single-line string tokens.
TEST(TomlLanguage, Record) {
    quarn_test::expect_language_record(toml(), "toml", 1);
}

// Field ids are plain numbers that the generator hands out, so adding a field to the grammar can
// shift the others. Pairing each id with its name catches a header that was not regenerated
// together with the parser.
TEST(TomlLanguage, Fields) {
    // In the trees below, key and value label the parts of a pair and of an inline table's
    // entries, name labels the key in a table or array header, and element labels the items of an
    // array.
    const std::pair<sym::FieldId, const char*> fields[] = {
        {sym::field_element, "element"},
        {sym::field_key, "key"},
        {sym::field_name, "name"},
        {sym::field_value, "value"},
    };
    quarn_test::expect_fields(toml(), fields);
}

// The external scanner's enum of token types must follow the grammar's
// externals list, which the generator keeps in the symbol map.
TEST(TomlLanguage, ExternalTokensInScannerOrder) {
    const TSLanguage* lang = toml();
    const char* names[] = {"_line_ending_or_eof"};
    // This has to be fatal, because the loop indexes symbol_map by the positions in names. With
    // fewer external tokens than names it would read past the end of the map.
    ASSERT_EQ(lang->external_token_count, std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        // The map goes from the scanner's own token number to the grammar's symbol, so index i
        // stands for the i-th value of the scanner's enum. A reordered externals list puts another
        // symbol at i, and the name comparison fails.
        const TSSymbol symbol = lang->external_scanner.symbol_map[i];
        EXPECT_STREQ(ts_language_symbol_name(lang, symbol), names[i]);
        // An auxiliary symbol makes no node of its own in a tree. The token's name shows up in the
        // expected trees only where the parser reports it as MISSING, as in the case
        // two_pairs_on_a_line.
        EXPECT_EQ(ts_language_symbol_type(lang, symbol), TSSymbolTypeAuxiliary) << "hidden";
    }
}

// The hidden tokens that end a line, by the names that syntax errors tell
// them by (TomlSyntax::role): a line break, and the scanner's token for the
// end of a pair's or a header's line.
TEST(TomlLanguage, LineEndTokensHaveTheirNames) {
    const TSLanguage* lang = toml();
    for (const std::string_view name : {"_newline", "_line_ending_or_eof"}) {
        // Zero can mean "not found" because symbol 0 is the end of input in every tree-sitter
        // language; the search therefore starts at 1.
        TSSymbol found = 0;
        // Symbols below token_count are the tokens, and rules come after them, so a rule that
        // happened to have the same name would not be taken for the token.
        for (TSSymbol symbol = 1; symbol < lang->token_count; ++symbol) {
            // The name is a string_view, so this compares the text and not two pointers. The loop
            // does not stop at a match: if several tokens had the name, the last one would be
            // checked.
            if (ts_language_symbol_name(lang, symbol) == name) {
                found = symbol;
            }
        }
        // Without a fatal check here the next line would report on symbol 0, the end of input, and
        // hide that the token is gone.
        ASSERT_NE(found, 0) << name;
        EXPECT_EQ(ts_language_symbol_type(lang, found), TSSymbolTypeAuxiliary) << name << " hidden";
        // The role is looked up by name alone, so renaming either token in the grammar without
        // changing TomlSyntax::role breaks the link between the two. Taking the names from one
        // list for both checks keeps them in step.
        EXPECT_EQ(Quarn::Toml::TomlSyntax::role(name), Quarn::SyntaxRole::line_end) << name;
    }
}

// Every constant of ast_symbols.hpp, which holds those the reader compares
// nodes with.
const quarn_test::SymbolConstant kSymbolConstants[] = {
    {sym::sym_comment, "comment"},
    {sym::sym_bare_key, "bare_key"},
    {sym::sym_boolean, "boolean"},
    {sym::sym_offset_date_time, "offset_date_time"},
    {sym::sym_local_date_time, "local_date_time"},
    {sym::sym_local_date, "local_date"},
    {sym::sym_local_time, "local_time"},
    {sym::sym_document, "document"},
    {sym::sym_table, "table"},
    {sym::sym_table_array_element, "table_array_element"},
    {sym::sym_pair, "pair"},
    {sym::sym_dotted_key, "dotted_key"},
    {sym::sym_quoted_key, "quoted_key"},
    {sym::sym_string, "string"},
    {sym::sym_integer, "integer"},
    {sym::sym_float, "float"},
    {sym::sym_array, "array"},
    {sym::sym_inline_table, "inline_table"},
};

// The fixture has no state; it only gives each row of kSymbolConstants a test of its own, so that
// one stale constant does not hide the others. A constant added to ast_symbols.hpp is checked only
// once it has a row there.
class TomlSymbolConstant : public testing::TestWithParam<quarn_test::SymbolConstant> {};

TEST_P(TomlSymbolConstant, NamesItsNodeType) {
    quarn_test::expect_symbol_constant(toml(), GetParam());
}

// The case_name argument supplies the last part of each test's name. GoogleTest wants these parts
// to be unique within one instantiation and made of letters, digits and underscores, which is why
// the row names in the tables below are written that way.
INSTANTIATE_TEST_SUITE_P(AstSymbols, TomlSymbolConstant, testing::ValuesIn(kSymbolConstants),
                         case_name);

// The error symbol is built into the tree-sitter runtime and has no entry among the generated
// symbols, so it is compared with the runtime's constant and left out of the table above. The 5 is
// the length of "ERROR", and true asks for a named symbol.
TEST(TomlLanguage, ErrorConstantIsTheRuntimes) {
    EXPECT_EQ(sym::sym_error, ts_builtin_sym_error);
    EXPECT_EQ(ts_language_symbol_for_name(toml(), "ERROR", 5, true), sym::sym_error);
}

// --- trees -------------------------------------------------------------------

class Parsed : public quarn_test::ParsedText {
public:
    // The source is a std::string and not a C string, so that its length is known and a NUL byte
    // inside it reaches the parser. Nodes taken from a Parsed point into its tree and must not
    // outlive it.
    explicit Parsed(std::string source) : ParsedText(toml(), std::move(source)) {}

    // The value of the first top-level pair.
    ts::Node firstValue() const {
        // Only direct children of the document are looked at. A pair below a header is a child of
        // its table node, so for a source like "[t]\na = 1\n" this finds nothing.
        for (ts::Node child : ts::Children{root()}) {
            if (child.getSymbol() == sym::sym_pair) {
                // A pair that lost its value to an error has no such field, and the result is then
                // a null node; callers that can meet this check isNull first.
                return child.getChildByFieldName("value");
            }
        }
        // ADD_FAILURE marks the test as failed but does not leave the function, so a node still
        // has to be returned. The root is a real node whose symbol is document, which lets the
        // caller's remaining checks run without matching a value's symbol.
        ADD_FAILURE() << "no pair in " << root().getSExpr();
        return root();
    }
};

// A string of any kind is one token, with no children; every kind reports
// the one public symbol of strings.
TEST(TomlTree, StringsAreTokensWithoutChildren) {
    // The four sources are a basic, a literal, a multi-line basic and a multi-line literal string.
    // The third holds a backslash directly before a line break, the escape that joins lines.
    for (const std::string source : {"x = \"a\\tb\"\n", "x = 'a'\n", "x = \"\"\"a\\\n  b\"\"\"\n",
                                     "x = '''a\nb'''\n"}) {
        Parsed parsed(source);
        EXPECT_EQ(parsed.firstValue().getSymbol(), sym::sym_string) << source;
        // The \t in the first source and the line-joining backslash in the third give no nodes, so
        // escapes can be found only by going through the token's text.
        EXPECT_EQ(parsed.firstValue().getNamedChildCount(), 0u) << source;
    }
}

// One fixture serves all the tables of source and tree below. Each table is instantiated under its
// own prefix, so a row name needs to be unique only within its table, and a new table needs only
// an array and one more instantiation.
class TomlShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(TomlShape, ParsesToTree) {
    const ShapeCase& c = GetParam();
    Parsed parsed(c.source);
    // The comparison is on the exact printed text, spaces included. Named nodes are printed, with
    // their field as a prefix, while punctuation such as = and commas is not; an ERROR that holds
    // only punctuation therefore appears as an empty (ERROR). UNEXPECTED gives the character the
    // lexer could not use.
    EXPECT_EQ(parsed.root().getSExpr(), c.tree);
}

// Trees the reader walks.
const ShapeCase kStructure[] = {
    {"empty", "", "(document)"},
    {"only_blank_lines", "\n\n  \n\t\n", "(document)"},
    {"only_comments", "# one\n\n  # two\n# three", "(document (comment) (comment) (comment))"},
    {"pair", "a = 1\n", "(document (pair key: (bare_key) value: (integer)))"},
    {"dotted_key", "a.b = 1\n",
     "(document (pair key: (dotted_key (bare_key) (bare_key)) value: (integer)))"},
    {"dotted_key_nests_left", "a.\"b\".'c' = 1\n",
     "(document (pair key: (dotted_key (dotted_key (bare_key) (quoted_key)) (quoted_key)) "
     "value: (integer)))"},
    {"spaces_around_dots", "a . b = 1\n",
     "(document (pair key: (dotted_key (bare_key) (bare_key)) value: (integer)))"},
    {"quoted_keys", "\"a.b\" = 1\n'' = 2\n",
     "(document (pair key: (quoted_key) value: (integer)) "
     "(pair key: (quoted_key) value: (integer)))"},
    {"table_holds_its_pairs", "x = 0\n[x.y]\np = 1\n\nq = 2\n[z]\n",
     "(document (pair key: (bare_key) value: (integer)) "
     "(table name: (dotted_key (bare_key) (bare_key)) "
     "(pair key: (bare_key) value: (integer)) (pair key: (bare_key) value: (integer))) "
     "(table name: (bare_key)))"},
    {"table_array_elements", "[[t]]\nn = 1\n[[t]]\nn = 2\n",
     "(document (table_array_element name: (bare_key) (pair key: (bare_key) value: (integer))) "
     "(table_array_element name: (bare_key) (pair key: (bare_key) value: (integer))))"},
    {"header_with_spaces_and_quoted_part", "[ a . \"b c\" ]\n",
     "(document (table name: (dotted_key (bare_key) (quoted_key))))"},
    {"header_at_end_of_input", "[t]", "(document (table name: (bare_key)))"},
    {"comment_after_value_is_in_pair", "x = 1 # note\n",
     "(document (pair key: (bare_key) value: (integer) (comment)))"},
    {"comment_after_header_is_in_table", "[t] # note\na = 1\n",
     "(document (table name: (bare_key) (comment) (pair key: (bare_key) value: (integer))))"},
    {"comments_between_array_elements_are_in_array", "a = [\n  1, # one\n  2, # two\n]\n",
     "(document (pair key: (bare_key) value: "
     "(array element: (integer) (comment) element: (integer) (comment))))"},
    {"values_of_every_kind",
     "a = [1, 2.5, true, \"s\", 'l', 1979-05-27T07:32:00Z, 1979-05-27T07:32:00, 1979-05-27, "
     "07:32:00, [], {k = 1}]\n",
     "(document (pair key: (bare_key) value: (array element: (integer) element: (float) "
     "element: (boolean) element: (string) element: (string) element: (offset_date_time) "
     "element: (local_date_time) element: (local_date) element: (local_time) element: (array) "
     "element: (inline_table key: (bare_key) value: (integer)))))"},
    {"nested_arrays", "x = [[1, 2], [3]]\n",
     "(document (pair key: (bare_key) value: (array element: (array element: (integer) "
     "element: (integer)) element: (array element: (integer)))))"},
    {"array_newlines_everywhere", "x = [\n\n1\n\n,\n\n2\n\n,\n\n]\n",
     "(document (pair key: (bare_key) value: (array element: (integer) element: (integer))))"},
    {"array_trailing_comma", "x = [1,]\n",
     "(document (pair key: (bare_key) value: (array element: (integer))))"},
    {"empty_array_over_lines", "x = [\n]\n", "(document (pair key: (bare_key) value: (array)))"},
    {"inline_table", "p = {x = 1, y.z = 2}\n",
     "(document (pair key: (bare_key) value: (inline_table key: (bare_key) value: (integer) "
     "key: (dotted_key (bare_key) (bare_key)) value: (integer))))"},
    {"empty_inline_table", "t = {}\n", "(document (pair key: (bare_key) value: (inline_table)))"},
    {"inline_table_trailing_comma", "x = {a = 1,}\n",
     "(document (pair key: (bare_key) value: (inline_table key: (bare_key) value: (integer))))"},
    {"inline_table_over_lines", "x = {\n  a = 1, # one\n\n  b = 2,\n}\n",
     "(document (pair key: (bare_key) value: (inline_table key: (bare_key) value: (integer) "
     "(comment) key: (bare_key) value: (integer))))"},
    {"empty_inline_table_over_lines", "t = {\n}\n",
     "(document (pair key: (bare_key) value: (inline_table)))"},
};
// Two shapes here are easy to misread. Dotted keys nest to the left: a."b".'c' is a dotted_key of
// (a, "b") followed by 'c', so the first part lies deepest. Inline tables have no pair nodes: {x =
// 1, y.z = 2} gives key, value, key, value side by side, possibly with comments between them, and
// only their order tells which value belongs to which key.
INSTANTIATE_TEST_SUITE_P(Structure, TomlShape, testing::ValuesIn(kStructure), case_name);

// Only the tokens valid in the parse state are tried: what looks like a value
// in key position is a bare key, and the other way round.
const ShapeCase kLexicalConflicts[] = {
    {"true_as_key", "true = 1\n", "(document (pair key: (bare_key) value: (integer)))"},
    {"number_as_key", "123 = 1\n", "(document (pair key: (bare_key) value: (integer)))"},
    {"date_as_key", "1979-05-27 = 1\n", "(document (pair key: (bare_key) value: (integer)))"},
    {"keyword_prefix_key", "truex = 1\n", "(document (pair key: (bare_key) value: (integer)))"},
    {"keyword_prefix_value", "x = truex\n",
     "(document (pair key: (bare_key) value: (boolean) (ERROR (bare_key))))"},
    {"date_as_value", "x = 1979-05-27\n", "(document (pair key: (bare_key) value: (local_date)))"},
};
// In "truex = 1" the key takes all five characters, but in value position no bare key is valid, so
// "x = truex" yields the boolean true and leaves the last x as a bare_key in an ERROR. A date can
// be a key because digits and hyphens are all bare key characters.
INSTANTIATE_TEST_SUITE_P(LexicalConflicts, TomlShape, testing::ValuesIn(kLexicalConflicts),
                         case_name);

// The node type depends on which parts are present: a date and a time with or without an offset, a
// date alone, or a time alone. T, t and a space all join a date to its time, and the seconds may
// be missing, but a fraction needs them: of "07:32.5" only 07:32 becomes the local_time.
const ShapeCase kDatesAndTimes[] = {
    {"offset_z", "x = 1979-05-27T07:32:00Z\n",
     "(document (pair key: (bare_key) value: (offset_date_time)))"},
    {"offset_space_fraction_hours", "x = 1979-05-27 07:32:00.999+01:00\n",
     "(document (pair key: (bare_key) value: (offset_date_time)))"},
    {"local_lower_t", "x = 1979-05-27t07:32:00\n",
     "(document (pair key: (bare_key) value: (local_date_time)))"},
    {"time_fraction", "x = 07:32:00.5\n", "(document (pair key: (bare_key) value: (local_time)))"},
    {"leap_second", "x = 23:59:60.5\n", "(document (pair key: (bare_key) value: (local_time)))"},
    {"one_digit_year", "x = 0-01-01\n", "(document (pair key: (bare_key) value: (local_date)))"},
    {"date_time_without_seconds", "x = 1979-05-27T07:32\n",
     "(document (pair key: (bare_key) value: (local_date_time)))"},
    {"offset_without_seconds", "x = 1979-05-27 07:32-07:00\n",
     "(document (pair key: (bare_key) value: (offset_date_time)))"},
    {"time_without_seconds", "x = 07:32\n",
     "(document (pair key: (bare_key) value: (local_time)))"},
    {"fraction_needs_seconds", "x = 07:32.5\n",
     "(document (pair key: (bare_key) value: (local_time) (ERROR (bare_key))))"},
    {"hour_24", "x = 24:00:00\n",
     "(document (pair key: (bare_key) (ERROR (integer) (UNEXPECTED ':')) value: "
     "(local_time)))"},
    {"month_13", "x = 1979-13-01\n",
     "(document (pair key: (bare_key) value: (integer) (ERROR (bare_key))))"},
};
// A tree with an error can still carry a value that is only part of what was written. For
// "24:00:00" the 24 and the first colon go into the ERROR, and the remaining 00:00 is read as a
// time without seconds. For "1979-13-01" the value is the integer 1979, and -13-01 is left over as
// a bare_key.
INSTANTIATE_TEST_SUITE_P(DatesAndTimes, TomlShape, testing::ValuesIn(kDatesAndTimes), case_name);

// Where integer and float tokens end. The error cases stop after the longest
// valid number; the rest of the line is an error.
const ShapeCase kNumbers[] = {
    {"hex", "x = 0xDEAD_beef\n", "(document (pair key: (bare_key) value: (integer)))"},
    {"octal", "x = 0o755\n", "(document (pair key: (bare_key) value: (integer)))"},
    {"binary", "x = 0b1101\n", "(document (pair key: (bare_key) value: (integer)))"},
    {"signed", "x = +99\n", "(document (pair key: (bare_key) value: (integer)))"},
    {"exponent_only", "x = 1e5\n", "(document (pair key: (bare_key) value: (float)))"},
    {"fraction_exponent", "x = -1.5E-3\n", "(document (pair key: (bare_key) value: (float)))"},
    {"underscores", "x = 1_000.5e+2_2\n", "(document (pair key: (bare_key) value: (float)))"},
    {"inf", "x = +inf\n", "(document (pair key: (bare_key) value: (float)))"},
    {"nan", "x = -nan\n", "(document (pair key: (bare_key) value: (float)))"},
    {"leading_zeros", "x = 00\n",
     "(document (pair key: (bare_key) value: (integer) (ERROR (bare_key))))"},
    {"leading_zero", "x = 01\n",
     "(document (pair key: (bare_key) value: (integer) (ERROR (bare_key))))"},
    {"zero_underscore", "x = 0_1\n",
     "(document (pair key: (bare_key) value: (integer) (ERROR (bare_key))))"},
    {"double_underscore", "x = 1__0\n",
     "(document (pair key: (bare_key) value: (integer) (ERROR (bare_key))))"},
    {"trailing_underscore", "x = 1_\n",
     "(document (pair key: (bare_key) value: (integer) (ERROR (bare_key))))"},
    {"upper_case_prefix", "x = 0X1F\n",
     "(document (pair key: (bare_key) value: (integer) (ERROR (bare_key))))"},
    {"no_integer_part", "x = .5\n",
     "(document (ERROR (dotted_key (bare_key) (ERROR) (bare_key))))"},
    {"no_fraction_digits", "x = 1.\n",
     "(document (pair key: (bare_key) value: (integer) (ERROR)))"},
};
// What is left after the number is usually a bare_key, since letters, digits, underscores and
// hyphens all make one: 1__0 splits into 1 and __0, and 0X1F into 0 and X1F. In "1." only the dot
// is left, so the ERROR is empty. ".5" starts no number at all, and the line ends up as a
// dotted_key inside an ERROR, without any pair.
INSTANTIATE_TEST_SUITE_P(Numbers, TomlShape, testing::ValuesIn(kNumbers), case_name);

// These literals pass through C++ first: \\t is a TOML escape, \t would be a real tab. The rows
// with \x7f are split in two because a C++ hex escape takes every hex digit that follows, so the b
// would become part of the number. The row with a NUL needs the s suffix, as a plain literal would
// end at that byte.
const ShapeCase kStrings[] = {
    {"hash_in_basic", "x = \"#fff\"\n", "(document (pair key: (bare_key) value: (string)))"},
    {"hash_in_literal", "x = '#fff'\n", "(document (pair key: (bare_key) value: (string)))"},
    {"hash_then_escape", "x = \"#a\\tb\" # c\n",
     "(document (pair key: (bare_key) value: (string) (comment)))"},
    {"hash_in_multiline_basic", "x = \"\"\"\n# a \"b\"\n\"\"\"\n",
     "(document (pair key: (bare_key) value: (string)))"},
    {"hash_in_multiline_literal", "x = '''\n# a 'b'\n'''\n",
     "(document (pair key: (bare_key) value: (string)))"},
    {"comment_after_string_with_quote", "x = \"a\" # \"b\"\n",
     "(document (pair key: (bare_key) value: (string) (comment)))"},
    {"escapes", "x = \"a\\tb\\u00e9\\U0001F600\\\\\\\"\\e\\x41\"\n",
     "(document (pair key: (bare_key) value: (string)))"},
    {"unknown_escape", "x = \"a\\qb\"\n",
     "(document (ERROR (bare_key) (UNEXPECTED 'q') (bare_key) (UNEXPECTED '\\n')))"},
    {"short_unicode_escape", "x = \"\\u12\"\n", "(document (ERROR (bare_key) (UNEXPECTED '\"')))"},
    {"line_ending_escape", "x = \"\"\"a\\\n   b\"\"\"\n",
     "(document (pair key: (bare_key) value: (string)))"},
    {"line_ending_escape_crlf", "x = \"\"\"a\\\r\n   b\"\"\"\n",
     "(document (pair key: (bare_key) value: (string)))"},
    // Blanks may stand between the backslash and the end of its line.
    {"line_ending_escape_after_blanks", "x = \"\"\"a\\ \t\n   b\"\"\"\n",
     "(document (pair key: (bare_key) value: (string)))"},
    {"multiline_crlf", "x = \"\"\"\r\na\r\nb\"\"\"\nz = '''a\r\nb'''\n",
     "(document (pair key: (bare_key) value: (string)) (pair key: (bare_key) value: (string)))"},
    {"empty_basic", "x = \"\"\n", "(document (pair key: (bare_key) value: (string)))"},
    {"empty_literal", "x = ''\n", "(document (pair key: (bare_key) value: (string)))"},
    {"unterminated_basic", "x = \"abc\n", "(document (ERROR (bare_key) (UNEXPECTED '\\n')))"},
    {"unterminated_literal", "x = 'abc\n", "(document (ERROR (bare_key) (UNEXPECTED '\\n')))"},
    // An unclosed multi-line string reads as an empty string before it.
    {"unterminated_multiline", "x = \"\"\"abc\n",
     "(document (pair key: (bare_key) value: (string) (ERROR (UNEXPECTED '\\n'))))"},
    {"del_in_basic",
     "x = \"a\x7f"
     "b\"\n",
     "(document (ERROR (bare_key) (UNEXPECTED 127) (bare_key) (UNEXPECTED '\\n')))"},
    {"del_in_literal",
     "x = 'a\x7f"
     "b'\n",
     "(document (ERROR (bare_key) (UNEXPECTED 127) (bare_key) (UNEXPECTED '\\n')))"},
    {"nul_in_basic", "a = \"x\0y\"\n"s,
     "(document (ERROR (bare_key) (UNEXPECTED '\\0') (bare_key) (UNEXPECTED '\\n')))"},
};
INSTANTIATE_TEST_SUITE_P(Strings, TomlShape, testing::ValuesIn(kStrings), case_name);

// The end of a logical line after a pair or header.
const ShapeCase kLineEndings[] = {
    {"end_of_input", "a = 1", "(document (pair key: (bare_key) value: (integer)))"},
    {"comment_at_end_of_input", "a = 1 # c",
     "(document (pair key: (bare_key) value: (integer) (comment)))"},
    {"trailing_spaces", "a = 1  \t \n", "(document (pair key: (bare_key) value: (integer)))"},
    {"crlf", "[t]\r\n[[u]]\r\na = 1\r\n",
     "(document (table name: (bare_key)) "
     "(table_array_element name: (bare_key) (pair key: (bare_key) value: (integer))))"},
    {"bare_cr", "a = 1\rx = 2\n",
     "(document (pair key: (bare_key) (ERROR (integer) (UNEXPECTED 'x') "
     "(bare_key)) value: (integer)))"},
    {"two_pairs_on_a_line", "x = 1 y = 2\n",
     "(document (pair key: (bare_key) value: (integer) (MISSING _line_ending_or_eof)) "
     "(pair key: (bare_key) value: (integer)))"},
    {"pair_after_header_on_same_line", "[t] x = 1\n",
     "(document (table name: (bare_key) (ERROR (bare_key) (bare_key))))"},
    {"tab_in_comment", "a = 1 # tab\there\n",
     "(document (pair key: (bare_key) value: (integer) (comment)))"},
    {"bare_cr_in_comment", "a = 1 # c\rd\n",
     "(document (pair key: (bare_key) value: (integer) (comment) (ERROR "
     "(UNEXPECTED 'd') (bare_key))))"},
    // A NUL byte is a character of the text, not its end.
    {"nul_after_value", "a = 1\0"s,
     "(document (ERROR (bare_key) (integer) (UNEXPECTED '\\0')))"},
};
// Recovery depends on what came before. "x = 1 y = 2" keeps both pairs and marks the absent line
// end as MISSING, while "[t] x = 1" loses the pair to an ERROR of two bare keys. A carriage return
// alone ends no line: in "a = 1\rx = 2" the 1 goes into the ERROR, and the value of a is the 2
// from the second assignment.
INSTANTIATE_TEST_SUITE_P(LineEndings, TomlShape, testing::ValuesIn(kLineEndings), case_name);

// In most of these rows the container survives as the pair's value, with the ERROR inside it. What
// is in the ERROR loses its meaning as a value: the 2 of "[1 2]" becomes a bare_key without the
// element field, so the array has one element.
const ShapeCase kArraysAndInlineTables[] = {
    {"inline_table_lone_comma", "x = {,}\n",
     "(document (pair key: (bare_key) value: (inline_table (ERROR))))"},
    {"inline_table_two_trailing_commas", "x = {a = 1,,}\n",
     "(document (pair key: (bare_key) value: (inline_table key: (bare_key) value: (integer) "
     "(ERROR))))"},
    {"inline_table_newline_inside_a_pair", "x = {a =\n1}\n",
     "(document (pair key: (bare_key) value: (inline_table (ERROR (bare_key) (bare_key)))))"},
    {"array_missing_comma", "x = [1 2]\n",
     "(document (pair key: (bare_key) value: (array element: (integer) (ERROR (bare_key)))))"},
    {"array_lone_comma", "x = [,]\n", "(document (pair key: (bare_key) value: (array (ERROR))))"},
    {"header_extra_bracket", "[a]]\n", "(document (table name: (bare_key) (ERROR)))"},
    {"array_header_missing_bracket", "[[a]\n", "(document (ERROR (bare_key)))"},
};
// The two header rows differ in what is left. "[a]]" keeps its table node and name, with the extra
// bracket in an ERROR, while "[[a]" yields no header node, and its key stands only inside an ERROR
// under the document.
INSTANTIATE_TEST_SUITE_P(Errors, TomlShape, testing::ValuesIn(kArraysAndInlineTables), case_name);

// Value nodes span exactly their text: quotes, prefixes and separators in,
// trailing whitespace and comments out. For multi-line strings this is where
// the scanner put the closing delimiter.
struct ValueCase {
    const char* name;
    std::string source;
    sym::Symbol symbol;
    // The expected bytes of the value node as they stand in the source, delimiters included and
    // escapes not decoded.
    const char* text;
};

// Without this operator GoogleTest prints a parameter of an unknown type as raw bytes, which for
// this struct include pointers that change from run to run.
std::ostream& operator<<(std::ostream& out, const ValueCase& c) {
    return out << c.name;
}

// Spans need a test of their own because the printed trees hold no positions: "x = 0x1F # c" would
// print the same if the integer also took the blank after it.
class TomlValueSpan : public testing::TestWithParam<ValueCase> {};

TEST_P(TomlValueSpan, CoversExactlyTheValueText) {
    const ValueCase& c = GetParam();
    Parsed parsed(c.source);
    const ts::Node value = parsed.firstValue();
    // This is fatal because the checks after it read the node's symbol and text, which mean
    // nothing for a pair without a value.
    ASSERT_FALSE(value.isNull()) << parsed.root().getSExpr();
    // The whole tree is checked, not just the value. If a string closed one quote too early, the
    // stray quote would show up as an error outside the value node.
    EXPECT_FALSE(parsed.root().hasError()) << parsed.root().getSExpr();
    EXPECT_EQ(value.getSymbol(), c.symbol) << value.getType();
    EXPECT_EQ(parsed.text(value), c.text);
}

// A closing run may hold up to two quotes of content before the three that close. In the row
// two_quotes_before_close the string ends in five quotes, two of content and three of delimiter;
// seven quotes in a row are three to open, one of content and three to close.
const ValueCase kValueSpans[] = {
    {"integer", "x = 0x1F # c\n", sym::sym_integer, "0x1F"},
    {"signed_integer", "x = -1_000\n", sym::sym_integer, "-1_000"},
    {"float", "x = 6.626e-34\n", sym::sym_float, "6.626e-34"},
    {"boolean", "x = false\n", sym::sym_boolean, "false"},
    {"date_time_with_space", "x = 1979-05-27 07:32:00-08:00 # c\n", sym::sym_offset_date_time,
     "1979-05-27 07:32:00-08:00"},
    {"local_time", "x = 00:32:00.999999\n", sym::sym_local_time, "00:32:00.999999"},
    {"basic_string", "x = \"a # b\"  # c\n", sym::sym_string, "\"a # b\""},
    {"literal_string", "x = 'C:\\path'\n", sym::sym_string, "'C:\\path'"},
    {"array", "x = [ 1, 2 ] # c\n", sym::sym_array, "[ 1, 2 ]"},
    {"inline_table", "x = { a = 1 }\n", sym::sym_inline_table, "{ a = 1 }"},
    // One or two delimiters followed by other text are content.
    {"quote_runs_inside", "x = \"\"\"a \"b\" \"\"c\"\"\"\n", sym::sym_string,
     "\"\"\"a \"b\" \"\"c\"\"\""},
    {"one_quote_before_close", "x = \"\"\"a\"\"\"\"\n", sym::sym_string, "\"\"\"a\"\"\"\""},
    {"two_quotes_before_close", "x = \"\"\"a\"\"\"\"\"\n", sym::sym_string, "\"\"\"a\"\"\"\"\""},
    {"six_quotes_empty", "x = \"\"\"\"\"\"\n", sym::sym_string, "\"\"\"\"\"\""},
    {"seven_quotes", "x = \"\"\"\"\"\"\"\n", sym::sym_string, "\"\"\"\"\"\"\""},
    {"apostrophe_runs_inside", "x = '''a 'b' ''c'''\n", sym::sym_string, "'''a 'b' ''c'''"},
    {"one_apostrophe_before_close", "x = '''a''''\n", sym::sym_string, "'''a''''"},
    {"two_apostrophes_before_close", "x = '''a'''''\n", sym::sym_string, "'''a'''''"},
    {"six_apostrophes_empty", "x = ''''''\n", sym::sym_string, "''''''"},
    {"seven_apostrophes", "x = '''''''\n", sym::sym_string, "'''''''"},
    {"multiline_over_lines", "x = \"\"\"\nline \"one\"\n\"\"\"\n", sym::sym_string,
     "\"\"\"\nline \"one\"\n\"\"\""},
};
// Whitespace counts differently inside and outside a value: "[ 1, 2 ]" and "{ a = 1 }" keep the
// blanks within their brackets, while the blanks and the comment after a value belong to the pair.
INSTANTIATE_TEST_SUITE_P(Values, TomlValueSpan, testing::ValuesIn(kValueSpans), case_name);

// An empty basic string is two single quotes, not the start of a multi-line
// string; the children of a string node show which delimiters were lexed.
TEST(TomlTree, EmptyBasicStringIsTwoQuotes) {
    Parsed parsed("x = \"\"\n");
    // The node's text is exactly the two quotes, which shows that the token stopped before the
    // line break and did not look for more of a string on the next line.
    EXPECT_EQ(parsed.text(parsed.firstValue()), "\"\"") << "a string, not an opening triple";
}

// The pair's line-ending token takes its line break and the blank and
// comment-only lines after it, but not the blanks before the next line's
// key, nor a comment line with a character no comment may hold, which is
// left to the generated lexer.
TEST(TomlTree, PairTakesItsLineBreakAndTheBlankAndCommentLinesAfterIt) {
    // Each entry gives a source and the part of it that the first pair should cover. In "a = 1\n
    // b = 2\n" the pair stops after the line break, before the two blanks. With a control
    // character in the comment, as in the entry with \x01, the blank line is still taken but the
    // comment line is not.
    const std::pair<std::string, std::string_view> cases[] = {
        {"a = 1\n", "a = 1\n"},
        {"a = 1  \t\n", "a = 1  \t\n"},
        {"a = 1 # c\r\n", "a = 1 # c\r\n"},
        {"a = 1", "a = 1"},
        {"a = 1\n\n  # c\n\t\r\n#\nb = 2\n", "a = 1\n\n  # c\n\t\r\n#\n"},
        {"a = 1\n# c", "a = 1\n# c"},
        {"a = 1\n  b = 2\n", "a = 1\n"},
        {"a = 1\n\n# c\x01\nb = 2\n", "a = 1\n\n"},
        {"a = 1\n# c\rd\n", "a = 1\n"},
    };
    for (const auto& [source, pair_text] : cases) {
        Parsed parsed(source);
        // The cursor steps to the very first child whatever its type, so a pair that did not come
        // first is noticed by the symbol check and not skipped over, as firstValue would do.
        ts::Cursor cursor = parsed.root().getCursor();
        // A document without children has no current child to read, so the test stops here.
        ASSERT_TRUE(cursor.gotoFirstChild());
        const ts::Node pair = cursor.getCurrentNode();
        EXPECT_EQ(pair.getSymbol(), sym::sym_pair);
        EXPECT_EQ(parsed.text(pair), pair_text) << source;
        // What the pair leaves out must still lie within the document. In the last entry the pair
        // ends at byte 6, after its line break, while the root reaches byte 12, the end of the
        // source, even though the rest of the text holds a lone carriage return.
        EXPECT_EQ(parsed.root().getByteRange().end, source.size());
    }
}

} // namespace
