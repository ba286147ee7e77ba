// A long array written as a pair's value, read in sections cut between its
// elements: where it is cut, and that the read yields exactly what a read of
// the whole text yields, values and errors alike.
#include <quarn/toml/array_sections.hpp>
#include <quarn/toml/reader.hpp>

#include <gtest/gtest.h>

#include "keeping_sink.hpp"
#include "toml_read_outcome.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quarn_test::describe;
using quarn_test::KeepingSink;
using quarn_test::Outcome;
using quarn_test::outcome_of;

using Quarn::Toml::find_array_cuts;
using Quarn::Toml::Reader;
using Quarn::Toml::TomlValue;
using Quarn::Toml::TomlVersion;

// --- Where arrays are cut -------------------------------------------------------

// A text with '@' written where a cut is expected when a cut is due after
// every comma, and how many elements its array holds.
struct CutCase {
    const char* name;
    std::string_view marked;
    size_t elements;

    std::string text() const { return quarn_test::unmarked(marked); }

    std::vector<uint32_t> expected() const { return quarn_test::marks<uint32_t>(marked); }
};

std::ostream& operator<<(std::ostream& out, const CutCase& c) { return out << c.name; }

const CutCase kCuts[] = {
    {"integers", "a = [1,@2,@3]\n", 3},
    {"blanks_and_line_breaks", "a = [\n  1,@\n  2,@\r\n  3\n]\n", 3},
    {"trailing_comma_is_no_cut", "a = [1,@2,]\n", 2},
    {"commas_in_strings", "a = [\"x,]\",@'y,[',@\"\\\",\"]\n", 3},
    {"commas_in_multiline_strings", "a = [\"\"\"\n,],\"\"\",@'''\n,[,''']\n", 2},
    {"commas_in_comments", "a = [1,@ # b, ], [\n2]\n", 2},
    {"nested_arrays", "a = [[1, 2],@[[3], 4],@[]]\n", 3},
    {"inline_tables", "a = [{b = 1, c = [2, 3]},@{d = \"}\"}]\n", 2},
    {"dotted_key", "a.b = [1,@2]\n", 2},
    {"under_a_header", "[t]\nx = 1\ny = [1,@2]\nz = [3]\n", 2},
    {"the_longest_array", "x = [1, 2]\ny = [10,@20,@30]\n[t]\nz = [4, 5]\n", 3},
    {"elements_counted_without_cuts_in_nested_arrays", "a = [[1, [2, 3]],@4]\n", 2},
};

class ArrayCutsAt : public testing::TestWithParam<CutCase> {};

TEST_P(ArrayCutsAt, CommasBetweenTheArraysElements) {
    const std::string text = GetParam().text();
    const std::optional<Quarn::Toml::ArrayCuts> cuts = find_array_cuts(text, 0, text.size(), 1);
    ASSERT_TRUE(cuts.has_value());
    EXPECT_EQ(cuts->starts, GetParam().expected());
    EXPECT_EQ(cuts->elements, GetParam().elements);
    EXPECT_EQ(text[cuts->open], '[');
    EXPECT_EQ(text[cuts->close], ']');
}

INSTANTIATE_TEST_SUITE_P(Texts, ArrayCutsAt, testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArrayCuts, AreAboutTheSectionsSizeApart) {
    std::string text = "a = [";
    for (int i = 0; i < 100; ++i) {
        text += "1000,";
    }
    text += "1]\n";
    const auto cuts = find_array_cuts(text, 0, text.size(), 100);
    ASSERT_TRUE(cuts.has_value());
    EXPECT_EQ(cuts->starts.size(), 5u);
    uint32_t previous = cuts->open + 1;
    for (uint32_t start : cuts->starts) {
        EXPECT_GE(start - previous, 100u);
        EXPECT_LT(start - previous, 105u);
        EXPECT_EQ(text[start - 1], ',');
        previous = start;
    }
    EXPECT_EQ(cuts->elements, 101u);
}

TEST(ArrayCuts, AreNoneWhereTheTextCannotBeFollowedOrHoldsNoArrayValue) {
    for (std::string_view text : {
             "a = 1\nb = \"x,y\"\n",          // no array
             "[a]\n[[b]]\nc = {d = 1, e = 2}\n", // headers and an inline table only
             "a = [1]\n",                     // no comma
             "a = [1, 2\n",                   // unclosed
             "a = [1, \"2]\n",                // unclosed string
             "a = [1, '''2]\n",               // unclosed multi-line string
             "a = ]\nb = [1, 2]\n",           // a stray closing bracket
         }) {
        EXPECT_FALSE(find_array_cuts(text, 0, text.size(), 1).has_value()) << text;
    }
}

// --- Reads in array sections ----------------------------------------------------


// The reads compared: tolerant, strict, and strict held to TOML 1.0.
struct Mode {
    const char* name;
    bool strict;
    TomlVersion version;
};
constexpr Mode kModes[] = {
    {"tolerant", false, TomlVersion::v1_1},
    {"strict", true, TomlVersion::v1_1},
    {"strict TOML 1.0", true, TomlVersion::v1_0},
};

constexpr size_t kSectionBytes = 128;

class ArraySectionedRead : public testing::Test {
protected:
    ArraySectionedRead() {
        whole_.set_sectioning({std::numeric_limits<size_t>::max(), 0});
        // Every text in sections, and arrays cut every few elements.
        cut_.set_sectioning({0, kSectionBytes});
    }

    Outcome read(Reader& reader, std::string_view text, const Mode& mode) {
        return outcome_of(reader, [&] { return reader.parse(text, mode.strict, {}, mode.version); });
    }

    // Every read of `text` in array sections agrees with the whole text's.
    // Returns how many sections the tolerant read took.
    size_t expect_same_reads(std::string_view text) {
        size_t sections = 0;
        for (const Mode& mode : kModes) {
            const Outcome whole = read(whole_, text, mode);
            const Outcome cut = read(cut_, text, mode);
            EXPECT_EQ(cut.value, whole.value) << mode.name << "\n" << text;
            EXPECT_EQ(cut.error, whole.error) << mode.name << "\n" << text;
            EXPECT_EQ(cut.byte, whole.byte) << mode.name << "\n" << text;
            if (!mode.strict) {
                sections = cut.sections;
            }
        }
        return sections;
    }

    Reader whole_{ts::Language(tree_sitter_toml()), 4096};
    Reader cut_{ts::Language(tree_sitter_toml()), 4096};
};

// `a = [...]` holding `count` copies of `element`, comma after each but the
// last, `around` before the key.
std::string array_text(std::string_view element, int count, std::string_view around = "") {
    std::string out = std::string(around) + "a = [";
    for (int i = 0; i < count; ++i) {
        out += element;
        if (i + 1 < count) {
            out += ",";
        }
    }
    return out + "]\n";
}

// `text` of array_text with `tail` put before its closing bracket.
std::string before_the_closing_bracket(std::string text, std::string_view tail) {
    return text.insert(text.size() - 2, tail);
}

// Valid texts whose array is longer than two sections: each is read in
// array sections, and as the whole text reads.
const std::pair<const char*, std::string> kValid[] = {
    {"integers", array_text("12345", 100)},
    {"integers_beyond_64_bits",
     array_text("99999999999999999999, 0xffff_ffff_ffff_ffff_ff, -9223372036854775809", 40)},
    {"mixed_scalars", array_text("1, 2.5, true, \"s\", 1979-05-27T07:32:00Z, 07:32:00", 10)},
    {"comments_and_line_breaks",
     array_text("\n  1, # one, [two] {three}\n  # a comment line, ]\n  2", 20)},
    {"crlf_line_breaks", array_text("\r\n  1,\r\n  2 # x, y\r\n", 20)},
    {"nested_arrays", array_text("[1, [2, 3], []], [[4]]", 20)},
    {"inline_tables", array_text("{x = 1, y = [2, {z = \"]\"}]}, {}", 20)},
    {"multiline_inline_tables", array_text("{\n  x = 1,\n  y = 2,\n}", 20)},
    {"strings_holding_commas_and_brackets",
     array_text(R"("a,]", 'b,[', "c\",[", """d,
],""", '''e,
[''', "\\")", 15)},
    {"trailing_comma", before_the_closing_bracket(array_text("1, 2", 80), ",")},
    {"trailing_comma_and_comments_on_lines_of_their_own",
     before_the_closing_bracket(array_text("\n  1", 80), ",\n  # last, ]\n")},
    {"dotted_key_and_pairs_around", array_text("7", 200, "x = 1\nt.u.") + "y = 2\n"},
    {"under_a_header", "b = 0\n[t]\nx = 1\n" + array_text("[1, 2]", 60) + "[u]\nc = 1\n"},
    {"byte_order_mark", array_text("1", 200, "\xEF\xBB\xBF")},
    {"empty_arrays_in_sections", array_text("[]", 120)},
};

class ValidArrays : public ArraySectionedRead,
                    public testing::WithParamInterface<std::pair<const char*, std::string>> {};

TEST_P(ValidArrays, ReadInArraySectionsAsTheWholeTextReads) {
    const std::string& text = GetParam().second;
    // Valid TOML 1.1; strict reads held to TOML 1.0 may refuse them.
    for (const Mode& mode : {kModes[0], kModes[1]}) {
        ASSERT_EQ(read(whole_, text, mode).error, "") << mode.name;
    }
    EXPECT_GT(expect_same_reads(text), 2u);
}

INSTANTIATE_TEST_SUITE_P(Texts, ValidArrays, testing::ValuesIn(kValid),
                         [](const auto& info) { return std::string(info.param.first); });

// Texts that break a rule inside the array, most of them in a later array
// section, or right around it; and valid ones of a shape left to the whole
// section's read.
// `key = [...]` of two hundred 1s but for `element` in the place `index`.
std::string array_with(int index, std::string_view element, std::string_view key = "a") {
    std::string out = std::string(key) + " = [";
    for (int i = 0; i < 200; ++i) {
        out += i == index ? element : "1";
        out += i + 1 < 200 ? "," : "";
    }
    return out + "]\n";
}

// Arrays `levels` deep.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The array of `a` lies two levels deep, the root table being the first;
// under `b.c.d.e.a`, six.
const int kDeepest = Quarn::max_nesting_depth - 2;
const int kDeepestUnderDottedKey = Quarn::max_nesting_depth - 6;

const std::pair<const char*, std::string> kOther[] = {
    {"syntax_error_in_a_later_section", array_with(30, "tru")},
    {"syntax_error_in_the_first_section", array_with(1, "tru")},
    {"syntax_error_in_the_last_element", array_with(199, "1x")},
    {"missing_comma", array_with(30, "1 1")},
    {"double_comma", array_with(30, "1,")},
    {"empty_element", array_with(30, "")},
    {"unclosed_array", array_with(199, "[1").substr(0, 300) + "\nb = 1\n"},
    {"stray_closing_bracket", array_with(30, "1]")},
    {"closing_brace_in_the_array", array_with(30, "}")},
    {"unclosed_string_in_a_later_section", array_with(30, "\"x")},
    {"unclosed_multiline_string", array_with(30, "'''x")},
    {"comment_swallowing_a_comma", array_with(30, "1 # 2,\n")},
    {"float_out_of_range", array_with(30, "1e999")},
    {"date_that_does_not_exist", array_with(30, "2023-02-29")},
    {"time_without_seconds_for_toml_1_0", array_with(30, "07:32")},
    {"invalid_escape", array_with(30, "\"\\uD800\"")},
    {"newline_in_an_inline_table_for_toml_1_0", array_with(30, "{x = 1,\ny = 2}")},
    {"nesting_up_to_the_limit", array_with(30, nested(kDeepest))},
    {"nesting_past_the_limit_in_a_later_section", array_with(30, nested(kDeepest + 1))},
    {"nesting_past_the_limit_in_the_first_section", array_with(0, nested(kDeepest + 1))},
    {"nesting_up_to_the_limit_under_a_dotted_key",
     array_with(30, nested(kDeepestUnderDottedKey), "b.c.d.e.a")},
    {"nesting_past_the_limit_under_a_dotted_key",
     array_with(30, nested(kDeepestUnderDottedKey + 1), "b.c.d.e.a")},
    {"key_given_again_after_the_array", array_with(30, "2") + "a = 2\n"},
    {"path_through_the_array", array_with(30, "2") + "a.b = 2\n"},
    {"syntax_error_after_the_array", array_with(30, "2") + "b = = 1\n"},
    {"syntax_error_before_the_array", "b = = 1\n" + array_with(30, "2")},
    {"text_around_the_array_too_long", std::string(40, '#') + "\n" + array_with(30, "2")},
    {"array_of_tables_after", array_with(30, "2") + "[[a]]\n"},
};

class OtherArrays : public ArraySectionedRead,
                    public testing::WithParamInterface<std::pair<const char*, std::string>> {};

TEST_P(OtherArrays, ReadAsTheWholeTextReads) { expect_same_reads(GetParam().second); }

INSTANTIATE_TEST_SUITE_P(Texts, OtherArrays, testing::ValuesIn(kOther),
                         [](const auto& info) { return std::string(info.param.first); });

// The interrupt check is consulted in every array section's parse, and what
// it throws leaves the read as it is, without a second read of the whole.
TEST_F(ArraySectionedRead, InterruptionsStopTheReadWithinLaterSections) {
    // Sections long enough for the runtime to consult the check in each.
    cut_.set_sectioning({0, 16384});
    const std::string text = array_text("[1, 2, 3, {x = 4}]", 20000);
    size_t checks = 0;
    cut_.parse(text, false, [&](const ts::ParseProgress&) { ++checks; });
    EXPECT_GT(cut_.sections_read(), 50u);
    ASSERT_GT(checks, cut_.sections_read());

    quarn_test::expect_interruption_to_stop_the_read(cut_, text, checks);
}

// With the reader's own sectioning: a long text that is one pair.
TEST(ArraySectionedReadThreshold, ALongArrayIsReadInSectionsOfTheDefaultSize) {
    Reader whole{ts::Language(tree_sitter_toml()), 4096};
    whole.set_sectioning({std::numeric_limits<size_t>::max(), 0});
    Reader reader{ts::Language(tree_sitter_toml()), 4096};
    const std::string text = array_text("1", 400 * 1024);
    ASSERT_GT(text.size(), 512u * 1024);
    const std::string expected = describe(whole.parse(text));
    EXPECT_EQ(describe(reader.parse(text)), expected);
    EXPECT_GT(reader.sections_read(), text.size() / (128 * 1024));
    EXPECT_EQ(describe(reader.parse(text, true)), expected);
}

// --- Elements handed over as they are read --------------------------------------

class HandedOver : public ArraySectionedRead,
                   public testing::WithParamInterface<std::pair<const char*, std::string>> {};

// With the marks replaced by what was handed over, a read yields what a
// read that keeps its elements does, each array's elements handed over at
// the depth where they lie.
TEST_P(HandedOver, ElementsMakeTheValueThatKeepingThemMakes) {
    const std::string& text = GetParam().second;
    for (const Mode& mode : {kModes[0], kModes[1]}) {
        KeepingSink sink;
        cut_.hand_elements_to(&sink);
        TomlValue value = cut_.parse(text, mode.strict, {}, mode.version);
        cut_.hand_elements_to(nullptr);
        ASSERT_EQ(sink.arrays(), 1u) << mode.name;
        EXPECT_GE(sink.depths[0], 2) << mode.name;
        sink.put_back(value);
        EXPECT_EQ(describe(value), describe(whole_.parse(text, mode.strict, {}, mode.version)))
            << mode.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, HandedOver, testing::ValuesIn(kValid),
                         [](const auto& info) { return std::string(info.param.first); });

TEST_F(ArraySectionedRead, ElementsHandOverAtTheDepthTheyLieAt) {
    KeepingSink sink;
    cut_.hand_elements_to(&sink);
    cut_.parse(array_text("7", 200, "t.u."));
    EXPECT_EQ(sink.depths, std::vector<int>{4});
}

// A read that meets an error in a later section starts over on the whole
// text, which keeps every element, and the sink forgets what it was handed.
TEST_F(ArraySectionedRead, AReadThatStartsOverKeepsTheElements) {
    const std::string text = array_text("[1, {x = 'y'}]", 200) + "[t]\nb = = 1\n";
    KeepingSink sink;
    cut_.hand_elements_to(&sink);
    const TomlValue value = cut_.parse(text);
    EXPECT_EQ(sink.forgotten, 1);
    EXPECT_EQ(sink.arrays(), 0u);
    EXPECT_EQ(cut_.sections_read(), 1u);
    EXPECT_EQ(describe(value), describe(whole_.parse(text)));
}

} // namespace
