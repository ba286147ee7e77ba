// A long array written as a pair's value, read in sections cut between its
// elements: where it is cut.
#include <quarn/toml/array_sections.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Quarn::Toml::find_array_cuts;

// --- Where arrays are cut -------------------------------------------------------

// A text with '@' written where a cut is expected when a cut is due after
// every comma, and how many elements its array holds.
struct CutCase {
    const char* name;
    std::string_view marked;
    size_t elements;

    std::string text() const {
        std::string out;
        for (char c : marked) {
            if (c != '@') {
                out += c;
            }
        }
        return out;
    }

    std::vector<uint32_t> expected() const {
        std::vector<uint32_t> cuts;
        uint32_t removed = 0;
        for (uint32_t i = 0; i < marked.size(); ++i) {
            if (marked[i] == '@') {
                cuts.push_back(i - removed++);
            }
        }
        return cuts;
    }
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

} // namespace
