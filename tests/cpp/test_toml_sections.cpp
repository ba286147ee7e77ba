// Long TOML texts read in sections: where a text is cut, and that a read in
// sections yields exactly what a read of the whole text yields, values and
// errors alike.
#include <quarn/toml/reader.hpp>
#include <quarn/toml/sections.hpp>

#include <gtest/gtest.h>

#include "toml_read_outcome.hpp"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quarn_test::describe;
using quarn_test::Outcome;
using quarn_test::outcome_of;

using Quarn::Toml::Reader;
using Quarn::Toml::SectionCuts;
using Quarn::Toml::TomlValue;

// --- Where texts are cut ------------------------------------------------------

// Every cut of `text`, in order.
std::vector<size_t> all_cuts(std::string_view text) {
    SectionCuts cuts(text);
    std::vector<size_t> found;
    for (size_t at = cuts.next(0); at < text.size(); at = cuts.next(at + 1)) {
        found.push_back(at);
    }
    return found;
}

// A text with '@' written where a cut is expected.
struct CutCase {
    const char* name;
    std::string_view marked;

    std::string text() const { return quarn_test::unmarked(marked); }

    std::vector<size_t> expected() const { return quarn_test::marks<size_t>(marked); }
};

std::ostream& operator<<(std::ostream& out, const CutCase& c) { return out << c.name; }

const CutCase kCuts[] = {
    // A header line in the first column starts a section...
    {"headers", "a = 1\n@[t]\nb = 2\n@[[u]]\nc = 3\n@[t.v]\n"},
    {"quoted_header_keys", "[\"a]b\"]\nx = 1\n@['c[d']\nx = 2\n@[\"e\\\"]\"]\n"},
    {"crlf_line_ends", "a = 1\r\n@[t]\r\nb = [\r\n[1],\r\n]\r\n@[u]\r\n"},
    {"comments_with_quotes_and_brackets", "# it's [ \"\n@[t]\n# ] '''\n@[u]\n"},
    {"brackets_and_hashes_in_strings", "a = \"[#\"\n@b = ']{'\n@[t]\nc = \"\\\"[\"\n@[u]\n"},
    {"escaped_backslash_ends_a_string", "a = \"\\\\\"\n@[t]\n"},
    {"backslash_is_plain_in_a_literal_string", "a = 'C:\\'\n@[t]\n"},
    {"inline_tables", "a = { b = [1, { c = \"]\" }] }\n@[t]\n"},
    // ... but not the text's first line, nor an indented header.
    {"first_line", "[t]\na = 1\n@[u]\n"},
    {"byte_order_mark", "\xEF\xBB\xBF[t]\na = 1\n@[u]\n"},
    {"indented_header", "[t]\n  [u]\n\t[v]\n@[w]\n"},
    // A line in a multi-line string is text.
    {"multiline_basic_string", "s = \"\"\"\n[x]\n\"\"\"\n@[t]\n"},
    {"multiline_literal_string", "s = '''\n[x]\n'''\n@[t]\n"},
    {"escaped_quotes_in_a_multiline_string", "s = \"\"\"\n\\\"\"\"\n[x]\n\"\"\"\n@[t]\n"},
    {"quotes_inside_a_multiline_string", "s = \"\"\"\n\"\"\n[x]\n'''\n[y]\n\"\"\"\n@[t]\n"},
    {"backslash_is_plain_in_a_multiline_literal", "s = '''\\'''\n@[t]\n"},
    {"closing_run_of_five_quotes", "s = \"\"\"a\"\"\"\"\"\n@[t]\nl = '''a'''''\n@[u]\n"},
    {"line_ending_backslash", "s = \"\"\"a \\\n[x]\n\"\"\"\n@[t]\n"},
    // A line in an array is an element.
    {"multiline_array", "grid = [\n[1, 2],\n[3],\n]\n@[t]\n"},
    {"array_of_inline_tables", "a = [\n{ b = [1] },\n[\n[2]]\n]\n@[t]\n"},
    // Before the first header, a line that starts with a key starts a
    // section too...
    {"key_lines", "a = 1\n@b.c = 2\n@\"d\" = 3\n@'e' = 4\n@-f_0 = 5\n@[t]\ng = 6\n@[u]\nh = 7\n"},
    {"key_lines_after_blank_and_comment_lines", "a = 1\n\n# b = 2\n@c = 3\r\n@d = 4\n"},
    // ... but not an indented one, nor one in a string or brackets...
    {"indented_key_line", "a = 1\n  b = 2\n\tc = 3\n@d = 4\n"},
    {"key_lines_in_strings_and_brackets",
     "s = \"\"\"\nk = 1\n\"\"\"\n@a = [\nb,\n]\n@t = {\nc = 1 }\n@l = \'\'\'\nm = 2\'\'\'\n"},
    // ... nor any after a line that may hold a header, whose pairs they are.
    {"key_lines_after_a_header", "a = 1\n@[t]\nb = 2\nc = 3\n@[[u]]\nd = 4\n"},
    {"key_lines_after_a_header_on_the_first_line", "[t]\na = 1\nb = 2\n"},
    {"key_lines_after_an_indented_header", "a = 1\n  [t]\nb = 2\n"},
    // Text the reading cannot follow has no cuts after that point.
    {"stray_closing_bracket", "[s]\n@[t]\na = ]\n[u]\n"},
    {"unclosed_multiline_string", "s = \"\"\"\n[t]\n"},
    {"unclosed_array", "a = [\n[t]\n"},
    {"unclosed_string_ends_at_its_line", "a = \"abc\n@[t]\n"},
};

class Cuts : public testing::TestWithParam<CutCase> {};

TEST_P(Cuts, AreTheHeaderLinesOutsideStringsAndBrackets) {
    EXPECT_EQ(all_cuts(GetParam().text()), GetParam().expected());
}

INSTANTIATE_TEST_SUITE_P(Texts, Cuts, testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cuts, AreFoundFromTheAskedPositionOn) {
    const std::string text = "[a]\n[b]\nx = \"\"\"\n[c]\n\"\"\"\n[d]\n[e]\n";
    SectionCuts cuts(text);
    EXPECT_EQ(cuts.next(5), text.find("[d]"));
    EXPECT_EQ(cuts.next(text.find("[d]") + 1), text.find("[e]"));
    EXPECT_EQ(cuts.next(text.find("[e]") + 1), text.size());
}

// --- Reads in sections ---------------------------------------------------------


class SectionedRead : public testing::Test {
protected:
    SectionedRead() {
        whole_.set_sectioning({std::numeric_limits<size_t>::max(), 0});
        // A cut wherever there is one.
        cut_.set_sectioning({0, 1});
    }

    Outcome read_whole(std::string_view text, bool strict) {
        return outcome_of(whole_, [&] { return whole_.parse(text, strict); });
    }
    Outcome read_cut(std::string_view text, bool strict) {
        return outcome_of(cut_, [&] { return cut_.parse(text, strict); });
    }

    // Both reads of `text`, tolerant and strict, agree.
    void expect_same_reads(std::string_view text) {
        for (bool strict : {false, true}) {
            const Outcome whole = read_whole(text, strict);
            const Outcome cut = read_cut(text, strict);
            EXPECT_EQ(cut.value, whole.value) << (strict ? "strict" : "tolerant");
            EXPECT_EQ(cut.error, whole.error) << (strict ? "strict" : "tolerant");
            EXPECT_EQ(cut.byte, whole.byte) << (strict ? "strict" : "tolerant");
        }
    }

    Reader whole_{ts::Language(tree_sitter_toml()), 4096};
    Reader cut_{ts::Language(tree_sitter_toml()), 4096};
};

// A lock file of `packages` entries, as package managers write them, with
// the constructs that make cutting hard in between.
std::string lock_file(int packages) {
    std::string out = "# generated\nversion = 1\n\n";
    for (int i = 0; i < packages; ++i) {
        const std::string n = std::to_string(i);
        out += "[[package]]\nname = \"pkg-" + n + "\"\nversion = \"1." + n + "\"\n";
        out += "files = [\n    {file = \"pkg-" + n + ".whl\", hash = \"sha256:" + n + "\"},\n]\n";
        if (i % 3 == 0) {
            out += "\n[package.dependencies]\ndep-" + n + " = \">=1.0\"\n";
        }
        if (i % 5 == 0) {
            out += "description = \"\"\"\n[not.a.header]\n[[nor.this]]\n\"\"\"\n";
        }
        if (i % 7 == 0) {
            out += "matrix = [\n[1, 2],\n[3, 4],\n]\n";
        }
        if (i % 11 == 0) {
            out += "\n[package.extras]\r\ntest = ['pytest', \"x\"]  # [comment]\r\n";
        }
        out += "\n";
    }
    return out + "[metadata]\nlock-version = \"2.0\"\n";
}

TEST_F(SectionedRead, ValidTextReadsAsTheWholeDoesInAsManySectionsAsCuts) {
    const std::string texts[] = {
        lock_file(300),
        "\xEF\xBB\xBF" + lock_file(20),
        // Tables that later sections extend, through dotted keys, headers
        // and arrays of tables.
        "a.x = 1\n[b]\nc.d = 1\n[b.c.e]\nf = 1\n[[g]]\nh = 1\n[g.i]\nj = 1\n[[g]]\n[[g.k]]\n"
        "[l]\n[l.m]\n[l.m.n]\no = 1\n",
        // Pairs alone, dotted keys building tables over many sections.
        "a.b = 1\nc = 2\na.d.e = 3\n\"a\".d.f = 4\nt = {x = 1}\na.g = [1,\n2]\n'h' = \"\"\"\nk = 5\n\"\"\"\n",
        // Integers beyond 64 bits, whose texts live as long as the value.
        "[a]\nx = 1\n[b]\nx = 99999999999999999999\n[c]\ny = [0xffff_ffff_ffff_ffff_ff, -9223372036854775809]\n",
    };
    for (const std::string& text : texts) {
        for (bool strict : {false, true}) {
            const Outcome whole = read_whole(text, strict);
            const Outcome cut = read_cut(text, strict);
            ASSERT_EQ(whole.error, "");
            EXPECT_EQ(cut.value, whole.value);
            EXPECT_EQ(whole.sections, 1u);
            EXPECT_EQ(cut.sections, all_cuts(text).size() + 1);
        }
    }
}

// Each text breaks a rule in a section after the first, so that what the
// sections before it hold has been read when it is met.
const std::pair<const char*, std::string> kBroken[] = {
    // Tolerant reads leave out what errors touch; strict ones refuse them.
    {"syntax_error", "[a]\nx = 1\n[b]\ny = tru\nz = 2\n[c]\nw = 3\n"},
    {"broken_header", "[a]\nx = 1\n[b\ny = 2\n[c]\nw = 3\n"},
    {"unclosed_multiline_string", "[a]\nx = 1\n[b]\ns = \"\"\"\n[c]\nw = 3\n"},
    {"forbidden_byte", "[a]\nx = 1\n[b]\ny = \"\x01\"\n[c]\n"},
    // Later rules that only strict reads check.
    {"table_defined_twice", "[a]\nx = 1\n[b]\n[a]\ny = 2\n"},
    {"key_defined_twice", "[a]\nx = 1\n[a.b]\n[c]\nx = 1\nx = 2\n"},
    {"dotted_keys_then_header", "[a]\nb.c = 1\n[a.b]\nd = 1\n"},
    {"static_array_extended", "[a]\nt = [1]\n[[a.t]]\n"},
    {"a_rule_broken_before_a_syntax_error", "[a]\n[a]\n[b]\nx = = 1\n"},
    // The same rules among pairs alone, cut before every line.
    {"syntax_error_among_pairs", "a = 1\nb = = 2\nc.d = 3\n"},
    {"key_defined_twice_among_pairs", "a = 1\nb = 2\na = 3\n"},
    {"dotted_table_given_a_value", "a.b = 1\nx = 1\na = 2\n"},
    {"inline_table_extended_by_a_dotted_key", "a = {b = 1}\nc = 2\na.d = 3\n"},
    {"dotted_key_through_a_value", "a = 1\nb = 2\na.c = 3\n"},
    {"dotted_keys_then_a_header_of_their_table", "a.b.c = 1\nx = 1\n[a.b]\nd = 1\n"},
    // Failures of any read.
    {"path_through_a_value", "a = 1\n[a.b]\nc = 1\n"},
    {"nesting_too_deep", "[a]\n[b]\nx = " + std::string(Quarn::max_nesting_depth, '[') +
                             std::string(Quarn::max_nesting_depth, ']') + "\n"},
};

class BrokenSections : public SectionedRead,
                       public testing::WithParamInterface<std::pair<const char*, std::string>> {};

TEST_P(BrokenSections, ReadAsTheWholeTextReads) { expect_same_reads(GetParam().second); }

INSTANTIATE_TEST_SUITE_P(Texts, BrokenSections, testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.first); });

TEST_F(SectionedRead, BrokenTextAmongManySectionsReadsAsTheWholeTextReads) {
    const std::string valid = lock_file(100);
    const size_t middle = valid.find("[[package]]", valid.size() / 2);
    for (std::string_view breakage : {"x = tru\n", "[[oops\n", "name = 2\n", "s = '''\n"}) {
        std::string text = valid;
        text.insert(middle, breakage);
        expect_same_reads(text);
    }
}

// Error recovery that would cost time growing with the square of the text
// gives up as a read of the whole text gives up.
TEST_F(SectionedRead, CostlyErrorsGiveUpAsTheWholeTextGivesUp) {
    std::string text = lock_file(50);
    while (text.size() < 200'000) {
        text += "a\x01";
    }
    const Outcome whole = read_whole(text, false);
    ASSERT_TRUE(whole.error.find("too many syntax errors") != std::string::npos) << whole.error;
    expect_same_reads(text);
}

// Unclosed inline tables full of invalid UTF-8 before many tables, whose
// error recovery ends right at the edge of the budget: `tables` tables made
// by `table` from their number after `bad_bytes` bytes of 0xFF.
std::string at_the_edge_of_the_budget(std::string_view opening, size_t bad_bytes, int tables,
                                      std::string (*table)(const std::string&)) {
    std::string text = std::string(opening) + std::string(bad_bytes, '\xFF');
    for (int i = 0; i < tables; ++i) {
        text += table(std::to_string(i));
    }
    return text;
}

// The budget weighs what the runtime allocates, which a parser that has
// parsed before allocates less of: whether a read gives up, and where, must
// not depend on what the reader read before, be it the sections of the same
// text or another text (found by fuzzing: the sections' parse let the whole
// text's read that followed it recover where a new reader gives up).
TEST_F(SectionedRead, GivingUpDoesNotDependOnWhatTheReaderReadBefore) {
    const std::string texts[] = {
        at_the_edge_of_the_budget("tab = { ner = { ", 1821, 312, [](const std::string& n) {
            return "[t.a" + n + "]\nb = " + n + "\n";
        }),
        at_the_edge_of_the_budget("tab = { ner = {", 100, 300, [](const std::string& n) {
            return (n == "0" ? "\n" : "") + std::string("[[t]]\nk = ") + n + "\n";
        }),
    };
    for (const std::string& text : texts) {
        const Outcome first = read_whole(text, false);
        ASSERT_TRUE(first.error.find("too many syntax errors") != std::string::npos) << first.error;
        expect_same_reads(text);
        // Read again after a text whose recovery the budget stops early on.
        read_whole(text.substr(0, text.size() / 2), false);
        const Outcome again = read_whole(text, false);
        EXPECT_EQ(again.error, first.error);
        EXPECT_EQ(again.byte, first.byte);
    }
}

// Texts cut at their edges: empty sections, no final line break, CRLF.
TEST_F(SectionedRead, EdgesOfTheTextReadAsTheWholeTextReads) {
    for (std::string_view text : {
             "", "\n", "a = 1", "[a]", "[a]\n[b]", "a = 1\n[b]\r\n[c]", "\xEF\xBB\xBF[a]\n[b]\n",
             "[a]\n\n\n[b]\n# end", "[[a]]\n[[a]]\n[a.b]\n[[a]]\n", "[a]\r\n[b]\r", "[a]\n[\n",
         }) {
        expect_same_reads(text);
    }
}

// The interrupt check is consulted in every section's parse, and what it
// throws leaves the read as it is, without a second read of the whole.
TEST_F(SectionedRead, InterruptionsStopTheReadBetweenAndWithinSections) {
    const std::string text = lock_file(2000);
    size_t checks = 0;
    cut_.parse(text, false, [&](const ts::ParseProgress&) { ++checks; });
    EXPECT_GT(cut_.sections_read(), 1000u);
    EXPECT_GT(checks, 0u);

    quarn_test::expect_interruption_to_stop_the_read(cut_, text, checks);
}

// Sectioning applies to texts above the threshold only.
TEST(SectionedReadThreshold, ShortTextsAreReadWhole) {
    Reader reader{ts::Language(tree_sitter_toml()), 4096};
    const std::string text = lock_file(5000);
    ASSERT_GT(text.size(), 512u * 1024);
    reader.parse(text.substr(0, text.find("[[package]]", 400 * 1024)));
    EXPECT_EQ(reader.sections_read(), 1u);
    reader.parse(text);
    EXPECT_GT(reader.sections_read(), 1u);
}

} // namespace

namespace {

// Long texts read strictly with the reader's own sections: a syntax error
// that the first section settles (the error and what follows it within the
// section) is refused from that section without a parse of the whole text; every other is left to the whole text's parse.
// Either way the message and the place are the whole text's.
class LongStrictRead : public SectionedRead {
protected:
    Reader sectioned_{ts::Language(tree_sitter_toml()), 4096};
    const std::string valid_ = lock_file(8000);
    // Pairs alone, which are cut before key lines.
    const std::string flat_ = [] {
        std::string out;
        for (int i = 0; out.size() < 1536 * 1024; ++i) {
            const std::string n = std::to_string(i);
            out += (i % 7 == 0 ? "t" + n + ".k" : "k" + n) + " = " + n + "\n";
        }
        return out;
    }();

    // The runtime's work for one read, counted as it allocates.
    template <typename Read> static size_t work_of(Read&& read) {
        const size_t before = ts::detail::runtime_allocated;
        read();
        return ts::detail::runtime_allocated - before;
    }

    // `breakage` put in at `at` (a byte offset, moved to the start of its
    // line): the strict read in sections says what the whole text's says.
    Outcome expect_whole_texts_error(size_t at, std::string_view breakage) {
        return expect_whole_texts_error(valid_, at, breakage);
    }
    Outcome expect_whole_texts_error(const std::string& valid, size_t at,
                                     std::string_view breakage) {
        std::string text = valid;
        at = text.rfind('\n', at) + 1;
        text.insert(at, breakage);
        const Outcome whole = read_whole(text, true);
        const Outcome sectioned = outcome_of(sectioned_, [&] { return sectioned_.parse(text, true); });
        EXPECT_NE(whole.error, "") << breakage;
        EXPECT_EQ(sectioned.error, whole.error) << breakage;
        EXPECT_EQ(sectioned.byte, whole.byte) << breakage;
        return sectioned;
    }
};

TEST_F(LongStrictRead, ErrorsAnywhereAreTheWholeTextsErrors) {
    for (const std::string* valid : {&valid_, &flat_}) {
        ASSERT_GT(valid->size(), 1024 * 1024u);
        SectionCuts cuts(*valid);
        const size_t first_cut = cuts.section_end(0, 256 * 1024);
        for (size_t at : {size_t{0}, first_cut - 200, first_cut - 20, first_cut + 5000,
                          valid->size() - 10}) {
            for (std::string_view breakage :
                 {"x = tru\n", "[[oops\n", "s = '''\n", "a = [1,\n", "k1 = 2\nk1 = 3\n"}) {
                expect_whole_texts_error(*valid, at, breakage);
            }
        }
    }
}

TEST_F(LongStrictRead, AnErrorOnTheFirstLineCostsLessThanHalfAWholeParse) {
    const std::string text = "x = tru\n" + valid_;
    const size_t whole = work_of([&] { read_whole(text, true); });
    const size_t sectioned =
        work_of([&] { outcome_of(sectioned_, [&] { return sectioned_.parse(text, true); }); });
    EXPECT_LT(sectioned, whole / 2);
}

} // namespace
