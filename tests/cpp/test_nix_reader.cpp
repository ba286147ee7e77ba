// The Nix reader: values of every kind, string escapes, numbers at their
// limits, how repeated and dotted bindings merge, and every way a read fails.
//
// Results are compared through a compact rendering that keeps what matters:
// the kind of every value (floats always show a point or an exponent),
// string bytes, and the order of attribute names.
#include <quarn/document/nesting.hpp>
#include <quarn/nix/reader.hpp>
#include <quarn/nix/sections.hpp>
#include <quarn/parsing/parse_budget.hpp>

#include <gtest/gtest.h>

#include "huge_text.hpp"
#include "test_dir.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace {

using Quarn::Nix::NixValue;
using Quarn::Nix::Reader;
namespace nix = Quarn::Nix::nix;
using namespace std::string_literals;

constexpr std::string_view kSyntaxError =
    "nix reader: syntax error in input (unsupported construct or malformed source)";

std::string render_string(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// Nix-like and whitespace-free: {a=1;b=[1 2.0 "x"];}.
std::string render(const NixValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Quarn::Nix::NixNull>) {
                return "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                char buf[32];
                auto [end, error] = std::to_chars(buf, buf + sizeof buf, v);
                std::string text(buf, end);
                if (text.find_first_of(".en") == std::string::npos) {
                    text += ".0";
                }
                return text;
            } else if constexpr (std::is_same_v<T, nix::array>) {
                std::string out = "[";
                for (const NixValue& element : v) {
                    out += (out.size() > 1 ? " " : "") + render(element);
                }
                return out + "]";
            } else if constexpr (std::is_same_v<T, nix::attrset>) {
                std::string out = "{";
                for (const auto& [key, element] : v) {
                    out += render_string(key) + "=" + render(element) + ";";
                }
                return out + "}";
            } else if constexpr (std::is_same_v<T, NixValue::String>) {
                return render_string(v);
            } else {
                return "date"; // never read from Nix text
            }
        },
        value.data);
}

// What the binding layer turns each native exception into, checked in the
// order pybind11 checks them, so that the tables read as what Python shows.
struct Failure {
    std::string python_type;
    std::string message;

    bool operator==(const Failure&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Failure& f) {
    return out << f.python_type << ": " << f.message;
}

template <typename Read> Failure failure_of(Read&& read) {
    try {
        read();
    } catch (const Quarn::ReadError& e) {
        return {std::string(e.python_type()), e.what()};
    } catch (const std::invalid_argument& e) {
        return {"ValueError", e.what()};
    } catch (const std::out_of_range& e) {
        return {"IndexError", e.what()};
    } catch (const std::overflow_error& e) {
        return {"OverflowError", e.what()};
    } catch (const std::exception& e) {
        return {"RuntimeError", e.what()};
    }
    return {"(nothing raised)", ""};
}

class NixReader : public testing::Test {
protected:
    std::string read(std::string_view source) { return render(reader_.parse(source)); }
    Failure fail(std::string_view source) {
        return failure_of([&] { reader_.parse(source); });
    }

    Reader reader_{ts::Language(tree_sitter_nix()), 4096};
};

struct ReadCase {
    const char* name;
    std::string source;
    const char* value;
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) {
    return out << c.name;
}

class NixReads : public NixReader, public testing::WithParamInterface<ReadCase> {};

TEST_P(NixReads, ToValue) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(read(c.source), c.value);
}

// Names the read and the failure cases alike, after their `name` member.
auto case_name = [](const auto& info) { return std::string(info.param.name); };

const ReadCase kValues[] = {
    {"attrset_in_order", "{ a = 1; b = \"x\"; }", "{\"a\"=1;\"b\"=\"x\";}"},
    {"every_kind", "[ 1 \"x\" 2.5 true null { } [ ] ]", "[1 \"x\" 2.5 true null {} []]"},
    {"integer_document", "42", "42"},
    {"list_document", "[ 1 2 ]", "[1 2]"},
    {"string_document", "\"s\"", "\"s\""},
    {"null_document", "null", "null"},
    {"false_document", "false", "false"},
    {"nested", "{ a = { b = [ [ ] { c = null; } ]; }; }", "{\"a\"={\"b\"=[[] {\"c\"=null;}];};}"},
    {"keyword_keys", "{ true = 1; null = false; }", "{\"true\"=1;\"null\"=false;}"},
    {"identifier_characters", "{ _a-b'c9 = 1; }", "{\"_a-b'c9\"=1;}"},
    {"list_without_separators", "[1(-2)1.5.5 true1 nullnull]", "[1 -2 1.5 0.5 true 1 null null]"},
};
INSTANTIATE_TEST_SUITE_P(Values, NixReads, testing::ValuesIn(kValues), case_name);

// Comments anywhere outside strings are ignored; inside strings they are
// text.
const ReadCase kComments[] = {
    {"around_the_document", "# head\n/* a */ 1 /* b */ # tail", "1"},
    {"between_list_elements", "[ 1 /* x */ 2 # y\n 3 ]", "[1 2 3]"},
    {"between_bindings", "{ # x\n a = 1; /* y */ b = 2; }", "{\"a\"=1;\"b\"=2;}"},
    {"inside_an_attr_path", "{ a /* x */ . b = 1; }", "{\"a\"={\"b\"=1;};}"},
    {"around_the_equals_sign", "{ a /* x */ = /* y */ 1 /* z */ ; }", "{\"a\"=1;}"},
    {"comment_text_in_strings", "[ \"#ff0000\" \"/*.txt\" \"a /* b */\" ]",
     "[\"#ff0000\" \"/*.txt\" \"a /* b */\"]"},
};
INSTANTIATE_TEST_SUITE_P(Comments, NixReads, testing::ValuesIn(kComments), case_name);

// A backslash keeps the character after it, except that n, r and t name
// control characters.
const ReadCase kStrings[] = {
    {"escapes", "\"a\\tb\\$c\\qd\\\\e\\\"f\"", "\"a\\tb$cqd\\\\e\\\"f\""},
    {"control_escapes", "\"\\n\\r\\t\"", "\"\\n\\r\\t\""},
    {"interpolation_is_text", "[ \"${x}\" \"\\${x}\" ]", "[\"${x}\" \"${x}\"]"},
    {"line_feed_inside", "\"a\nb\"", "\"a\\nb\""},
    {"cr_kept", "\"a\r\nb\"", "\"a\\r\\nb\""},
    {"whitespace_kept", "\"  \t \"", "\"  \\t \""},
    {"escaped_multibyte_character", "\"\\\xC3\xA9!\"", "\"\xC3\xA9!\""},
    {"bytes_pass_through", "\"\xFF\xEF\xBB\xBF\"", "\"\xFF\xEF\xBB\xBF\""},
    {"empty", "\"\"", "\"\""},
    {"escaped_key", "{ \"a\\\"b\" = 1; }", "{\"a\\\"b\"=1;}"},
    {"dotted_quoted_key", "{ \"a.b\".c = 1; }", "{\"a.b\"={\"c\"=1;};}"},
    {"empty_key", "{ \"\" = 1; }", "{\"\"=1;}"},
    {"quoted_and_bare_are_one_key", "{ a = 1; \"a\" = 2; }", "{\"a\"=2;}"},
};
INSTANTIATE_TEST_SUITE_P(Strings, NixReads, testing::ValuesIn(kStrings), case_name);

const ReadCase kNumbers[] = {
    {"integer_limits", "[ (-9223372036854775808) 9223372036854775807 ]",
     "[-9223372036854775808 9223372036854775807]"},
    {"integer_signs_and_zeros", "[ +5 007 (-0) (-007) ]", "[5 7 0 -7]"},
    {"float_forms", "[ 1. .5 (-.5e1) 1.e2 +2.5E-1 0.1 ]", "[1.0 0.5 -5.0 100.0 0.25 0.1]"},
    {"float_limits", "[ 1.7976931348623157e308 2.2250738585072014e-308 ]",
     "[1.7976931348623157e+308 2.2250738585072014e-308]"},
    {"leading_zeros_split_a_float", "[ 00.5 ]", "[0 0.5]"},
};
INSTANTIATE_TEST_SUITE_P(Numbers, NixReads, testing::ValuesIn(kNumbers), case_name);

// Parentheses hold any value and read as that value.
const ReadCase kParentheses[] = {
    {"negative_numbers_in_a_list", "[ 0 (-1) (-2.5) ]", "[0 -1 -2.5]"},
    {"every_kind", "[ (1) (\"x\") (true) (null) ({ a = (2); }) ([ (3) ]) ]",
     "[1 \"x\" true null {\"a\"=2;} [3]]"},
    {"nested_with_comments", "( # c\n ( /* d */ ((-1)) ) )", "-1"},
    {"binding_value", "{ a = (null); a.b = 2; }", "{\"a\"={\"b\"=2;};}"},
    {"set_merges_through_parentheses", "{ a = ({ b = 1; }); a.c = 2; }",
     "{\"a\"={\"b\"=1;\"c\"=2;};}"},
};
INSTANTIATE_TEST_SUITE_P(Parentheses, NixReads, testing::ValuesIn(kParentheses), case_name);

// The common indentation goes and the escapes are decoded as in Nix; the
// Python tests hold these and more against real Nix.
const ReadCase kIndentedStrings[] = {
    {"common_indentation", "''\n    a\n      b\n\n    c\n  ''", "\"a\\n  b\\n\\nc\\n\""},
    {"first_line_of_spaces_dropped", "''   \n  a''", "\"a\""},
    {"tab_ends_indentation", "''\n  a\n\tb\n''", "\"  a\\n\\tb\\n\""},
    {"escapes", "''''$ ''' ''\\n''\\r''\\t ''\\q ''\\\\''", "\"$ '' \\n\\r\\t q \\\\\""},
    {"escape_ends_indentation", "''\n    a\n  ''\\ b\n''", "\"  a\\n b\\n\""},
    {"interpolation_is_text", "''${x} $y''", "\"${x} $y\""},
    {"single_line", "[ ''a'' ''it's'' ]", "[\"a\" \"it's\"]"},
};
INSTANTIATE_TEST_SUITE_P(IndentedStrings, NixReads, testing::ValuesIn(kIndentedStrings),
                         case_name);

// The last binding wins for scalars and lists and keeps the first one's
// position; attribute sets under one key merge one level deep.
const ReadCase kMerges[] = {
    {"repeated_scalar", "{ a = 1; a = 2; }", "{\"a\"=2;}"},
    {"repeated_keeps_first_position", "{ b = 1; a = 2; b = 3; }", "{\"b\"=3;\"a\"=2;}"},
    {"dotted_siblings", "{ a.b = 1; a.c = 2; }", "{\"a\"={\"b\"=1;\"c\"=2;};}"},
    {"set_then_dotted", "{ a = { b = 1; }; a.c = 2; }", "{\"a\"={\"b\"=1;\"c\"=2;};}"},
    {"dotted_then_set", "{ a.c = 2; a = { b = 1; }; }", "{\"a\"={\"c\"=2;\"b\"=1;};}"},
    {"merge_is_shallow", "{ a = { x = { p = 1; }; }; a = { x = { q = 2; }; }; }",
     "{\"a\"={\"x\"={\"q\"=2;};};}"},
    {"merge_replaces_in_place", "{ a = { x = 1; y = 2; }; a = { x = 3; z = 4; }; }",
     "{\"a\"={\"x\"=3;\"y\"=2;\"z\"=4;};}"},
    {"scalar_replaces_set", "{ a = { b = 1; }; a = 5; }", "{\"a\"=5;}"},
    {"set_replaces_scalar", "{ a = 5; a = { b = 1; }; }", "{\"a\"={\"b\"=1;};}"},
    {"list_replaces_set", "{ a = { b = 1; }; a = [ ]; }", "{\"a\"=[];}"},
    {"null_becomes_set", "{ a = null; a.b = 1; }", "{\"a\"={\"b\"=1;};}"},
    {"set_replaces_null", "{ a = null; a = { b = 1; }; }", "{\"a\"={\"b\"=1;};}"},
    {"deep_paths_share_prefixes", "{ a.b.c = 1; a.b.d = 2; a.e = 3; }",
     "{\"a\"={\"b\"={\"c\"=1;\"d\"=2;};\"e\"=3;};}"},
    // A path of names alone is one token, split at its dots; spaced,
    // commented or quoted paths are read segment by segment, to the same keys.
    {"paths_of_every_form_agree",
     "{ a.b.c = 1; a . b . d = 2; a.b.\"e\" = 3; a /* x */ . f = 4; a'-_.g\n\t= 5; }",
     "{\"a\"={\"b\"={\"c\"=1;\"d\"=2;\"e\"=3;};\"f\"=4;};\"a'-_\"={\"g\"=5;};}"},
    {"dotted_into_merged_set", "{ a = { x = { p = 1; }; }; a.x.q = 2; }",
     "{\"a\"={\"x\"={\"p\"=1;\"q\"=2;};};}"},
    {"merge_at_a_path", "{ a.b = { x = 1; }; a.b = { y = 2; }; }",
     "{\"a\"={\"b\"={\"x\"=1;\"y\"=2;};};}"},
    {"sets_inside_lists_do_not_merge", "[ { a.b = 1; } { a.c = 2; } ]",
     "[{\"a\"={\"b\"=1;};} {\"a\"={\"c\"=2;};}]"},
};
INSTANTIATE_TEST_SUITE_P(Merges, NixReads, testing::ValuesIn(kMerges), case_name);

struct FailCase {
    const char* name;
    std::string source;
    Failure failure;
};

std::ostream& operator<<(std::ostream& out, const FailCase& c) {
    return out << c.name;
}

class NixFails : public NixReader, public testing::WithParamInterface<FailCase> {};

TEST_P(NixFails, WithError) {
    const FailCase& c = GetParam();
    EXPECT_EQ(fail(c.source), c.failure);
    // The reader stays usable after every failure.
    EXPECT_EQ(read("{ ok = true; }"), "{\"ok\"=true;}");
}

const Failure kSyntax{"RuntimeError", std::string(kSyntaxError)};

Failure merge_error(std::string_view key) {
    return {"RuntimeError",
            "nix reader: cannot merge scalar into attrset at key '" + std::string(key) + "'"};
}

const Failure kStod{"IndexError", "stod"};

Failure overflow(std::string_view literal) {
    return {"OverflowError",
            "integer " + std::string(literal) + " is out of the signed 64-bit range"};
}

// Any error or missing node anywhere rejects the whole text.
const FailCase kSyntaxErrors[] = {
    {"empty", "", kSyntax},
    {"only_whitespace", " \n\t ", kSyntax},
    {"only_comments", "# a\n/* b */", kSyntax},
    {"missing_semicolon", "{ a = 1 }", kSyntax},
    {"second_value", "{ a = 1; } 2", kSyntax},
    {"trailing_comma", "{ a = 1, }", kSyntax},
    {"list_commas", "[ 1, 2 ]", kSyntax},
    {"no_braces", "a = 1;", kSyntax},
    {"error_deep_inside", "{ a = [ { b = [ 1 x ]; } ]; }", kSyntax},
    {"unterminated_string", "{ a = \"x; }", kSyntax},
    {"unterminated_comment", "{ a = 1; } /* x", kSyntax},
    {"backslash_at_end_of_line", "\"a\\\nb\"", kSyntax},
    {"nul_byte", "[ 1\0 ]"s, kSyntax},
    {"leading_byte_order_mark", "\xEF\xBB\xBF{ }", kSyntax},
    {"exponent_without_point", "1e5", kSyntax},
    {"detached_sign", "[ - 1 ]", kSyntax},
    {"let_expression", "let a = 1; in a", kSyntax},
    {"minus_between_list_elements", "[ 1 -1 ]", kSyntax},
    {"minus_first_in_a_list", "[ -1.5 ]", kSyntax},
    {"minus_after_a_list_element", "[1-2]", kSyntax},
    {"empty_parentheses", "( )", kSyntax},
    {"two_values_in_parentheses", "( 1 2 )", kSyntax},
    {"unclosed_parenthesis", "[ (1 ]", kSyntax},
    {"unterminated_indented_string", "{ a = ''x; }", kSyntax},
    {"path", "{ a = ./x; }", kSyntax},
};
INSTANTIATE_TEST_SUITE_P(Syntax, NixFails, testing::ValuesIn(kSyntaxErrors), case_name);

// A dotted path may not run through a value that is neither null nor an
// attribute set; the error names the one segment where it stopped.
const FailCase kMergeErrors[] = {
    {"through_integer", "{ a = 1; a.b = 2; }", merge_error("a")},
    {"through_list", "{ a = [ ]; a.b = 2; }", merge_error("a")},
    {"through_string", "{ a = \"s\"; a.b.c = 2; }", merge_error("a")},
    {"names_the_inner_segment", "{ a.b = 1; a.b.c = 2; }", merge_error("b")},
    {"quoted_segment", "{ x.\"p.q\" = true; x.\"p.q\".r = 1; }", merge_error("p.q")},
    {"inside_a_nested_set", "{ s = { a = false; a.b = 1; }; }", merge_error("a")},
    // The value is read first, so its own error wins over the merge error.
    {"value_error_first", "{ a = 1; a.b = 1.0e400; }", kStod},
};
INSTANTIATE_TEST_SUITE_P(Merge, NixFails, testing::ValuesIn(kMergeErrors), case_name);

// Numbers that the value types cannot hold are errors, not wrapped,
// clamped or rounded to zero.
const FailCase kNumberErrors[] = {
    {"float_too_large", "1.0e400", kStod},
    {"float_too_small", "1.0e-400", kStod},
    {"float_subnormal", "{ tiny = 1.0e-310; }", kStod},
    {"float_smallest_subnormal", "-4.9e-324", kStod},
    {"integer_above_range", "9223372036854775808", overflow("9223372036854775808")},
    {"integer_below_range", "[ (-9223372036854775809) ]", overflow("-9223372036854775809")},
    {"integer_with_sign_and_zeros", "{ n = +0099999999999999999999; }",
     overflow("+0099999999999999999999")},
};
INSTANTIATE_TEST_SUITE_P(Numbers, NixFails, testing::ValuesIn(kNumberErrors), case_name);

TEST_F(NixReader, EveryKindIsItsOwnAlternative) {
    NixValue value = reader_.parse("[ 1 \"x\" 2.5 true null { } [ ] ]");
    ASSERT_TRUE(value.is_array());
    const nix::array& items = value.as_array();
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0].as_int(), 1);
    EXPECT_EQ(items[1].as_string(), "x");
    EXPECT_EQ(items[2].as_float(), 2.5);
    EXPECT_TRUE(items[3].as_bool());
    EXPECT_TRUE(items[4].is_null());
    EXPECT_TRUE(items[5].is_attrset() && items[5].as_attrset().empty());
    EXPECT_TRUE(items[6].is_array() && items[6].as_array().empty());
}

TEST_F(NixReader, NegativeZeroKeepsItsSign) {
    NixValue value = reader_.parse("[ (-0.0) (-.0) ]");
    for (const NixValue& zero : value.as_array()) {
        EXPECT_EQ(zero.as_float(), 0.0);
        EXPECT_TRUE(std::signbit(zero.as_float()));
    }
}

// --- nesting ---------------------------------------------------------------------

std::string repeated(std::string_view piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

std::string nested_lists(int depth) {
    return repeated("[", depth) + repeated("]", depth);
}

// `{ a = { a = ... { } ...; }; }` with `depth` attribute sets.
std::string nested_sets(int depth) {
    return repeated("{ a = ", depth - 1) + "{ }" + repeated("; }", depth - 1);
}

// One attribute set holding a path of `segments` names: `segments` sets in
// all, counting the outer one.
std::string long_path(int segments) {
    return "{ a" + repeated(".a", segments - 1) + " = 1; }";
}

const Failure kTooDeep{"ValueError", Quarn::NestingTooDeep().what()};

// The limit is on the depth of the value that Python receives, however the
// text builds it: nested brackets, dotted paths or both.
TEST_F(NixReader, NestingUpToTheLimitReads) {
    const int limit = Quarn::max_nesting_depth;
    for (const std::string& source :
         {nested_lists(limit), nested_sets(limit), long_path(limit),
          "[ " + long_path(limit - 1) + " ]", "{ a.b = " + nested_lists(limit - 2) + "; }"}) {
        EXPECT_NO_THROW(reader_.parse(source)) << source.substr(0, 40);
    }
}

TEST_F(NixReader, NestingBeyondTheLimitFails) {
    const int limit = Quarn::max_nesting_depth;
    for (const std::string& source :
         {nested_lists(limit + 1), nested_sets(limit + 1), long_path(limit + 1),
          "[ " + long_path(limit) + " ]", "{ a.b = " + nested_lists(limit - 1) + "; }",
          long_path(100'000)}) {
        EXPECT_EQ(fail(source), kTooDeep) << source.substr(0, 40);
    }
    EXPECT_EQ(read("{ ok = true; }"), "{\"ok\"=true;}");
}

// Far beyond the limit the parser and the tree stay iterative and the
// reader's walk stops at the limit, so nothing can exhaust the stack.
// Parentheses add no level to the value, so no limit applies to them and
// their depth must not cost native stack either.
TEST_F(NixReader, ParenthesesAtAnyDepth) {
    const int n = 100'000;
    EXPECT_EQ(read(repeated("(", n) + "-1" + repeated(")", n)), "-1");
    const int limit = Quarn::max_nesting_depth;
    EXPECT_NO_THROW(reader_.parse(repeated("[ (", limit) + "1" + repeated(") ]", limit)));
    EXPECT_EQ(fail(repeated("[ (", limit + 1) + "1" + repeated(") ]", limit + 1)), kTooDeep);
}

TEST_F(NixReader, HundredThousandOpeningBracketsFailCleanly) {
    const int n = 100'000;
    EXPECT_EQ(fail(repeated("[", n)), kSyntax);
    EXPECT_EQ(fail(repeated("{ a = ", n)), kSyntax);
    EXPECT_EQ(fail(nested_lists(n)), kTooDeep);
    EXPECT_EQ(fail(nested_sets(n)), kTooDeep);
}

// --- texts that make error recovery costly -------------------------------------

std::string repeated_to(std::string_view piece, size_t bytes) {
    std::string out;
    while (out.size() + piece.size() <= bytes) {
        out += piece;
    }
    return out;
}

// On each of these the runtime's error recovery grows one error node and
// rebuilds it whole at every step, which costs time growing with the square
// of the text. The reader stops at the first error instead, or at the latest
// when the work (counted as the runtime allocates) outgrows the text.
TEST_F(NixReader, CostlyErrorsAreRefusedInLinearWork) {
    const std::string sources[] = {
        std::string(80'001, '"'),
        repeated_to("${", 80'000),
        repeated_to("\"a\" ", 80'000),
        repeated_to("a = 1; ", 80'000),
        "{ " + repeated_to("a = 1; ", 80'000) + "} }",
    };
    for (const std::string& source : sources) {
        const size_t before = ts::detail::runtime_allocated;
        EXPECT_EQ(fail(source), kSyntax) << source.substr(0, 20);
        const size_t work = ts::detail::runtime_allocated - before;
        // Two budgeted parses at most (the second finds where the first
        // error is), each of which may overrun a little between two looks.
        const Quarn::ParseBudget budget{Quarn::ParseBudget::strict_allowance};
        EXPECT_LE(work, 3 * budget.limit(source.size())) << source.substr(0, 20);
    }
    EXPECT_EQ(read("{ a = 1; }"), "{\"a\"=1;}");
}

// The runtime recovers from these errors within a token or two and reports
// none of them before the end of the text; the parse still ends close to
// the error (where each is placed is in the Python tests' table of Nix
// syntax errors, NIX_SYNTAX_ERRORS).
TEST_F(NixReader, AnErrorRecoveredFromAtOnceEndsTheParseNearIt) {
    const std::string tail = repeated_to(" [ 1 2 3 ]", 400'000);
    for (const std::string head : {"let", "]", "{ a = 1 }", "[ 1 -1 ]", "x: "}) {
        uint32_t furthest = 0;
        const Failure failure = failure_of([&] {
            reader_.parse(head + tail, false, [&](const ts::ParseProgress& progress) {
                furthest = std::max(furthest, progress.byte_offset);
            });
        });
        EXPECT_EQ(failure, kSyntax) << head;
        EXPECT_LT(furthest, 10'000u) << head;
    }
}

// The budget leaves room for valid text of every shape, the dearest ones
// (nested brackets) included.
TEST_F(NixReader, ValidTextOfEveryShapeIsReadWithinTheBudget) {
    const std::string shapes[] = {
        "{" + repeated_to("a=1;", 100'000) + "}",
        "[" + repeated_to("1 ", 100'000) + "]",
        "[" + repeated_to("{}", 100'000) + "]",
        "[" + repeated_to("[[]]", 100'000) + "]",
        nested_lists(999),
        "[" + repeated_to(nested_lists(999) + " ", 100'000) + "]",
        nested_sets(999),
        "{" + repeated_to("a.b.c.d=\"\\n\";", 100'000) + "}",
        repeated_to("#\n", 100'000) + "1",
        repeated_to("/**/", 100'000) + "1",
        "\"" + repeated_to("\\n", 100'000) + "\"",
    };
    for (const std::string& source : shapes) {
        EXPECT_NO_THROW(reader_.parse(source)) << source.substr(0, 30);
    }
}

TEST_F(NixReader, TextsOf4GiBOrMoreAreRefusedBeforeParsing) {
    const quarn_test::HugeText huge;
    EXPECT_EQ(fail(huge.view()),
              (Failure{"ValueError", "input of 4 GiB or more is not supported"}));
}

// --- files and reuse -----------------------------------------------------------

class NixReaderFiles : public NixReader {
protected:
    std::filesystem::path write(const std::string& name, std::string_view content) {
        return dir_.write(name, content);
    }

    quarn_test::TestDir dir_{"quarn_nix_reader_"};
};

TEST_F(NixReaderFiles, ReadsTheWholeFile) {
    const auto path = write("doc.nix", "# settings\r\n{\r\n  a.b = [ 1 \"x\\ny\" ];\r\n}\r\n");
    EXPECT_EQ(render(reader_.parse_file(path)), "{\"a\"={\"b\"=[1 \"x\\ny\"];};}");
}

TEST_F(NixReaderFiles, EmptyFileIsASyntaxError) {
    const auto path = write("empty.nix", "");
    EXPECT_EQ(failure_of([&] { reader_.parse_file(path); }), kSyntax);
}

TEST_F(NixReaderFiles, MissingFileOrDirectoryNamesThePath) {
    for (const std::filesystem::path& path : {dir_.path() / "missing.nix", dir_.path()}) {
        const Failure failure = failure_of([&] { reader_.parse_file(path); });
        EXPECT_EQ(failure.python_type, "ValueError");
        EXPECT_NE(failure.message.find(path.string()), std::string::npos) << failure.message;
    }
    EXPECT_EQ(read("1"), "1");
}

TEST_F(NixReader, SecondParseStartsFromAResetArena) {
    const std::string source = "{ a = [ \"" + std::string(3000, 'x') + "\" { b.c = 1.5; } ]; }";
    const std::string first = read(source);
    const size_t allocated = reader_.arena().total_allocated();
    const size_t blocks = reader_.arena().block_count();
    EXPECT_EQ(read(source), first);
    EXPECT_EQ(reader_.arena().total_allocated(), allocated);
    // Blocks were consolidated by the reset, so the same document fits.
    EXPECT_EQ(reader_.arena().block_count(), 1u);
    EXPECT_LE(reader_.arena().block_count(), blocks);

    EXPECT_EQ(fail("{ a = 1; a.b = 2; }"), merge_error("a"));
    EXPECT_EQ(read("[ ]"), "[]");
    EXPECT_EQ(reader_.arena().total_allocated(), 0u) << "an empty list allocates nothing";
}

} // namespace

namespace {

// After the parse, the walk consults the read's interrupt too, every few
// thousand values, with the byte it has reached: so the offsets it is
// given start again from the front of the text, and an exception from it
// stops the read.
TEST_F(NixReader, TheWalkConsultsTheInterruptAndStopsWithIt) {
    std::string text = "[";
    for (int i = 0; i < 50'000; ++i) {
        text += " " + std::to_string(i);
    }
    text += " ]";
    std::vector<uint32_t> offsets;
    reader_.parse(text, false, [&](const ts::ParseProgress& progress) {
        offsets.push_back(progress.byte_offset);
    });
    const auto restart = std::is_sorted_until(offsets.begin(), offsets.end());
    ASSERT_NE(restart, offsets.end()) << "no check during the walk";
    EXPECT_TRUE(std::is_sorted(restart, offsets.end()));
    EXPECT_GE(offsets.end() - restart, 50'000 / 4096);

    const size_t parse_checks = static_cast<size_t>(restart - offsets.begin());
    size_t calls = 0;
    auto stop_in_walk = [&](const ts::ParseProgress&) {
        if (++calls > parse_checks) {
            throw std::runtime_error("stopped");
        }
    };
    EXPECT_THROW(reader_.parse(text, false, stop_in_walk), std::runtime_error);
}

// A text whose parse stops at a syntax error is parsed once more, up to
// where it stopped, for the tree that shows where the parser met the error;
// the interrupt is consulted there too, and an exception from it stops the
// read and leaves the reader as it was.
TEST_F(NixReader, AnInterruptWhileTheErrorIsLookedForStopsTheRead) {
    std::string text = "{\n";
    for (int i = 0; i < 20'000; ++i) {
        text += "  k" + std::to_string(i) + " = [ " + std::to_string(i) + " ];\n";
    }
    text += "  a = 1 + 2;\n}\n";
    const auto error_byte = [&](auto&& interrupt) {
        try {
            reader_.parse(text, false, interrupt);
        } catch (const Quarn::ReadError& error) {
            return error.byte();
        }
        ADD_FAILURE() << "the text was read";
        return uint32_t{0};
    };
    size_t checks = 0;
    const uint32_t at = error_byte([&](const ts::ParseProgress&) { ++checks; });
    EXPECT_EQ(at, text.find('+'));
    for (const size_t stop_at : {checks / 2, checks - 2, checks - 1}) {
        size_t calls = 0;
        auto stop = [&](const ts::ParseProgress&) {
            if (++calls == stop_at) {
                throw std::runtime_error("stopped");
            }
        };
        EXPECT_THROW(reader_.parse(text, false, stop), std::runtime_error) << stop_at;
        EXPECT_EQ(error_byte(Quarn::NoInterrupt{}), at) << stop_at;
    }
}

// --- long texts in sections ------------------------------------------------------

// A text with '@' written where a cut is expected, cut wherever one may be.
struct NixCutCase {
    const char* name;
    std::string_view marked;
};

std::ostream& operator<<(std::ostream& out, const NixCutCase& c) { return out << c.name; }

const NixCutCase kNixCuts[] = {
    // Between elements, at a blank, and after each binding's `;`.
    {"list", "[ 1@ 2@ \"a b\"@ ]"},
    {"attrset", "{ a = 1;@ b.c = [ 1 2 ];@ }"},
    // Not inside what the value holds, nor in strings and comments.
    {"nested", "[ [ 1 2 ]@ { a = 1; }@ (1)@ ]"},
    {"strings", "[ \"] [\"@ \"\\\" ]\"@ ''a ] b''@ '''''' ]''@ ''x''$ ]''@ ''a''\\'' ]''@ ]"},
    {"comments", "[ 1@ # ] [@\n@ 2@ /* ] */@ 3@ ]"},
    {"names_with_quotes", "{ a'' = 1;@ b = 2;@ }"},
    {"quoted_semicolons", "{ a = \";\";@ \"b;\" = ''c;'';@ }"},
    {"comments_around", "# head [\n[ 1@ 2@ ] # tail ]"},
    // No cuts when the value is not a list or an attribute set, or text
    // other than comments follows it.
    {"scalar", "\"a b c\""},
    {"parenthesized", "([ 1 2 3 ])"},
    {"text_after", "[ 1 2 3 ] x"},
    {"unclosed", "[ 1 2 3"},
    {"unclosed_string", "[ 1 \"2 3 ]"},
};

class NixCuts : public testing::TestWithParam<NixCutCase> {};

TEST_P(NixCuts, AreBetweenTheValuesElementsOrBindings) {
    std::string text;
    std::vector<uint32_t> expected;
    for (char c : GetParam().marked) {
        if (c == '@') {
            expected.push_back(static_cast<uint32_t>(text.size()));
        } else {
            text += c;
        }
    }
    const std::optional<Quarn::Nix::SectionCuts> cuts = Quarn::Nix::find_section_cuts(text, 1);
    EXPECT_EQ(cuts ? cuts->starts : std::vector<uint32_t>{}, expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, NixCuts, testing::ValuesIn(kNixCuts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NixCuts, CountTheElementsOfAList) {
    const std::string_view text =
        "[ 1 -2.5e+3 (-1) [ 1 2 ] { a = 1; } \"x y\" ''z'' true # c\n /* d */ null ]";
    const std::optional<Quarn::Nix::SectionCuts> cuts = Quarn::Nix::find_section_cuts(text, 1);
    ASSERT_TRUE(cuts);
    EXPECT_EQ(cuts->elements, 9u);
}

// What a read yields: the value, or the error, its byte and its note.
struct Outcome {
    std::string value;
    std::string error;
    uint32_t byte = 0;
    std::string hint;
    size_t sections = 0;

    bool operator==(const Outcome& other) const {
        return std::tie(value, error, byte, hint) ==
               std::tie(other.value, other.error, other.byte, other.hint);
    }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << o.value << o.error << " at " << o.byte << " " << o.hint;
}

class NixSectionedRead : public testing::TestWithParam<const char*> {
protected:
    NixSectionedRead() {
        whole_.set_sectioning({std::numeric_limits<size_t>::max(), 0});
        cut_.set_sectioning({0, 1});
    }

    static Outcome read(Reader& reader, std::string_view text, bool strict) {
        Outcome outcome;
        const Failure failure = failure_of([&] {
            outcome.value = render(reader.parse(text, strict));
            outcome.sections = reader.sections_read();
        });
        if (!outcome.value.empty()) {
            return outcome;
        }
        outcome.error = failure.python_type + ": " + failure.message;
        try {
            reader.parse(text, strict);
        } catch (const Quarn::ReadError& error) {
            outcome.byte = error.byte();
            outcome.hint = error.hint();
        } catch (const std::exception&) {
        }
        return outcome;
    }

    Reader whole_{ts::Language(tree_sitter_nix()), 4096};
    Reader cut_{ts::Language(tree_sitter_nix()), 4096};
};

// Read in as many sections as there are elements or bindings, a text gives
// what its whole read gives, values and errors alike, whichever section an
// error is in.
TEST_P(NixSectionedRead, GivesWhatTheWholeReadGives) {
    const std::string text = GetParam();
    for (const bool strict : {false, true}) {
        const Outcome whole = read(whole_, text, strict);
        const Outcome cut = read(cut_, text, strict);
        EXPECT_EQ(cut, whole) << (strict ? "strict" : "tolerant");
        if (whole.error.empty()) {
            EXPECT_GT(cut.sections, 1u) << (strict ? "strict" : "tolerant");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NixSectionedRead,
    testing::Values(
        // Valid texts, each cut into sections.
        "[ 1 2 \"x y\" [ 3 ] { a = 1; } (-1) ''a ] b'' null true 2.5 ] # ]",
        "/* [ */ { a = 1; b.c = 2; b.d = [ 1 ]; \"q r\" = ''x;''; e = { f = 1; }; e = { g = 2; }; }",
        "{ a' = 1; b'' = [ true''x y'' ]; }",
        // Errors in a later section than the first, and the first.
        "[ 1 2 3 let 4 5 ]",
        "[ let 1 2 3 ]",
        "[ 1 2 -1 3 ]",
        "{ a = 1; b = 2; c = 3 }",
        "{ a = 1; b = 2; inherit c; d = 4; }",
        "[ 1 2 3 ] 4",
        "[ 1 \"2 3 ]",
        "[ 1 2 ''3 ]",
        // What the walk refuses, before a syntax error in a later section
        // (which wins) and without one.
        "[ 99999999999999999999 1 2 x: 3 ]",
        "[ 99999999999999999999 1 2 3 ]",
        "{ a = 1; b = 2; a.c = 3; d = 4; }",
        "{ a = 1; b = 2; a = 3; d = 4; e = = 5; }",
        "{ a = { x = 1; }; b = 2; a = { x = 2; }; }"));

} // namespace
