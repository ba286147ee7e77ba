// The TOML reader on hostile input: texts whose error recovery would cost
// time growing with the square of their length, texts too long for the
// parser runtime, and key paths that run into values that are not tables;
// the quotes that may close a multi-line string; integers of any size; and
// reads of files, which take only what they are given.
#include <quarn/parsing/parse_budget.hpp>
#include <quarn/toml/reader.hpp>
#include <quarn/toml/writer.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "huge_text.hpp"
#include "test_dir.hpp"

namespace {

using Quarn::ParseBudget;
using Quarn::Toml::Reader;

std::string repeated(std::string_view piece, size_t bytes) {
    std::string out;
    while (out.size() + piece.size() <= bytes) {
        out += piece;
    }
    return out;
}

// The runtime's work for one read, counted as it allocates.
template <typename Read> size_t work_of(Read&& read) {
    const size_t before = ts::detail::runtime_allocated;
    read();
    return ts::detail::runtime_allocated - before;
}

// Linear in the text: the budget, plus what the runtime may do between two
// looks at it.
size_t linear_bound(size_t size) {
    return 2 * ParseBudget{ParseBudget::tolerant_allowance}.limit(size);
}

class TomlReader : public testing::Test {
protected:
    Reader reader_{ts::Language(tree_sitter_toml()), 4096};
};

struct CostlyCase {
    const char* name;
    std::string source;
};

std::ostream& operator<<(std::ostream& out, const CostlyCase& c) { return out << c.name; }

class CostlyErrors : public TomlReader, public testing::WithParamInterface<CostlyCase> {};

std::string broken_lines(size_t bytes) {
    std::string out;
    for (int i = 0; out.size() < bytes; ++i) {
        out += "k" + std::to_string(i) + " = tru\n";
    }
    return out;
}

// Each grows one error node whose rebuilding costs the runtime time in
// proportion to its size, again and again.
const CostlyCase kCostly[] = {
    {"control_characters", repeated("a\x01", 20'000)},
    {"carriage_return_line_ends", repeated("a = 1\r", 96'000)},
    {"broken_lines", broken_lines(100'000)},
};

TEST_P(CostlyErrors, GiveUpInLinearWorkNamingTheByte) {
    const std::string& source = GetParam().source;
    std::string message;
    const size_t work = work_of([&] {
        try {
            reader_.parse(source);
        } catch (const Quarn::ReadError& e) {
            message = e.what();
        }
    });
    EXPECT_LE(work, linear_bound(source.size()));
    const std::string_view prefix =
        "toml reader: too many syntax errors to recover from, gave up at byte ";
    ASSERT_TRUE(message.starts_with(prefix)) << message;
    EXPECT_LT(std::stoul(message.substr(prefix.size())), source.size());
    EXPECT_EQ(reader_.parse("a = 1").as_table().size(), 1u) << "the reader stays usable";
}

INSTANTIATE_TEST_SUITE_P(Texts, CostlyErrors, testing::ValuesIn(kCostly),
                         [](const auto& info) { return std::string(info.param.name); });

// The budget leaves room for valid text of every shape, the dearest ones
// included, and for a small text that is nothing but errors.
TEST_F(TomlReader, ValidTextOfEveryShapeIsReadWithinTheBudget) {
    const std::string shapes[] = {
        repeated("a=1\n", 100'000),
        repeated("\n", 100'000),
        repeated("#\n", 100'000),
        "x = [" + repeated("1,", 100'000) + "1]\n",
        "x = {" + repeated("a=1,", 100'000) + "b=1}\n",
        "x = {\n" + repeated("a=1, # c\n\n", 100'000) + "}\n",
        "x = " + repeated("[", 998) + repeated("]", 998) + "\n" + repeated("a=1\n", 100'000),
        "x = " + repeated("{a=", 900) + "1" + repeated("}", 900) + "\n",
        repeated("[[a]]\n", 100'000),
        "s = \"\"\"" + repeated("a\"\"b\\\n", 100'000) + "\"\"\"\n",
        broken_lines(4'000),
    };
    for (const std::string& source : shapes) {
        EXPECT_NO_THROW(reader_.parse(source)) << source.substr(0, 30);
    }
}

// The version is one read's: a strict read asked for TOML 1.0 leaves the next
// strict read at 1.1.
TEST_F(TomlReader, EachStrictReadHoldsTheTextToTheVersionItIsGiven) {
    using Quarn::Toml::TomlVersion;
    const std::string_view source = "t = 07:32\n";
    try {
        reader_.parse(source, true, Quarn::NoInterrupt{}, TomlVersion::v1_0);
        ADD_FAILURE() << "TOML 1.0 read a time without seconds";
    } catch (const Quarn::ReadError& error) {
        EXPECT_EQ(error.kind(), Quarn::ReadError::Kind::invalid_text);
        EXPECT_EQ(error.byte(), 4u);
        EXPECT_STREQ(error.what(), "a time without seconds needs TOML 1.1");
    }
    EXPECT_EQ(reader_.parse(source, true).as_table().size(), 1u);
    EXPECT_EQ(reader_.parse(source, false, Quarn::NoInterrupt{}, TomlVersion::v1_0)
                  .as_table()
                  .size(),
              1u)
        << "a tolerant read reads TOML 1.1 whatever it is given";
}

// Floats kept as their text (for parse_float) lose only their underscores,
// and a writer given them writes the floats a plain read gives.
TEST_F(TomlReader, FloatTextsKeepTheLiteralAndWriteAsTheirFloats) {
    const std::string_view source = "a = 1_000.5\nb = [-inf, +nan, 1e-400]\nc = 1e400\n";
    const Quarn::Toml::TomlValue texts = reader_.parse(
        source, false, Quarn::NoInterrupt{}, Quarn::Toml::TomlVersion::v1_1,
        Reader::Forms{.float_texts = true});
    std::vector<const Quarn::Toml::TomlValue*> values; // a, b, c in order
    for (const auto& entry : texts.as_table()) {
        values.push_back(&entry.second);
    }
    ASSERT_EQ(values.size(), 3u);
    auto text_of = [](const Quarn::Toml::TomlValue& value) {
        return std::get<Quarn::FloatText>(value.data).text();
    };
    EXPECT_EQ(text_of(*values[0]), "1000.5");
    EXPECT_EQ(text_of(values[1]->as_array()[0]), "-inf");
    EXPECT_EQ(text_of(values[1]->as_array()[1]), "+nan");
    EXPECT_EQ(text_of(*values[2]), "1e400") << "a float text is never out of range";
    Reader plain{ts::Language(tree_sitter_toml()), 4096};
    const std::string_view in_range = "a = 1_000.5\nb = [-inf, +nan, 1e-400]\n";
    EXPECT_EQ(Quarn::Toml::Writer::dumps(reader_.parse(in_range, false, Quarn::NoInterrupt{},
                                                       Quarn::Toml::TomlVersion::v1_1,
                                                       Reader::Forms{.float_texts = true})),
              Quarn::Toml::Writer::dumps(plain.parse(in_range)));
}

// Strict reads too, though the text's first byte (NUL) is one that a strict
// read refuses before parsing.
TEST_F(TomlReader, TextsOf4GiBOrMoreAreRefusedBeforeParsing) {
    const quarn_test::HugeText huge;
    for (const bool strict : {false, true}) {
        try {
            reader_.parse(huge.view(), strict);
            FAIL() << "read a text of 4 GiB";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "input of 4 GiB or more is not supported");
        }
    }
}

// A strict read of a text whose first byte no TOML text may hold refuses it
// for that byte, whatever follows (syntax errors, text that parses), with no
// parse: the interrupt, consulted by every parse, is never called.
TEST_F(TomlReader, AForbiddenFirstByteIsRefusedBeforeParsing) {
    std::string pairs;
    for (int i = 0; i < 20'000; ++i) {
        pairs += "k" + std::to_string(i) + " = [1, 2]\n";
    }
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {std::string(1, '\0') + pairs, "control character U+0000"},
        {"\x01 = = 1\n" + pairs, "control character U+0001"},
        {"\r" + pairs + "a = = 1\n", "control character U+000D"},
        {"\xff" + pairs, "invalid UTF-8 at byte 0"},
    };
    for (const auto& [text, message] : cases) {
        size_t checks = 0;
        try {
            reader_.parse(text, true, [&](const ts::ParseProgress&) { ++checks; });
            ADD_FAILURE() << message << ": read";
        } catch (const Quarn::ReadError& e) {
            EXPECT_EQ(e.byte(), 0u) << message;
            EXPECT_TRUE(std::string_view(e.what()).starts_with(message)) << e.what();
        }
        EXPECT_EQ(checks, 0u) << message;
    }
}

} // namespace

namespace {

// A key path that runs into a value that is not a table is the reader's own
// error, about the key that runs into it, in a tolerant read and, in words
// of TOML's rules, in a strict one.
struct PathClash {
    const char* name;
    std::string_view text;
    uint32_t byte;
    const char* strict_message;
};

const PathClash kPathClashes[] = {
    {"header_over_value", "a = 1\n[a]\nb = 2\n", 7, "key 'a' is already defined as a value"},
    {"header_through_value", "a = 1\n[a.b]\n", 7, "key 'a' is already defined as a value"},
    {"dotted_key_through_value", "a = 1\na.b = 2\n", 6, "key 'a' is already defined as a value"},
    {"array_header_over_table", "[a]\n[[a]]\n", 6, "key 'a' is already defined as a table"},
    {"header_over_array_of_tables", "[[a]]\n[a]\n", 7, "key 'a' is already defined as an array"},
    {"inline_dotted_key_through_value", "t = {a = 1, a.b = 2}\n", 12,
     "key 'a' is already defined as a value"},
};

class TomlPathClash : public testing::TestWithParam<PathClash> {
protected:
    Reader reader_{ts::Language(tree_sitter_toml()), 4096};

    Quarn::ReadError error_of(bool strict) {
        try {
            reader_.parse(GetParam().text, strict);
        } catch (const Quarn::ReadError& error) {
            return error;
        }
        ADD_FAILURE() << "read without an error";
        return Quarn::ReadError(Quarn::ReadError::Kind::syntax, 0, "");
    }
};

TEST_P(TomlPathClash, TolerantReadNamesTheKey) {
    const Quarn::ReadError error = error_of(false);
    EXPECT_EQ(error.kind(), Quarn::ReadError::Kind::not_a_table);
    EXPECT_EQ(error.byte(), GetParam().byte);
}

TEST_P(TomlPathClash, StrictReadRefusesTheKey) {
    const Quarn::ReadError error = error_of(true);
    EXPECT_EQ(error.kind(), Quarn::ReadError::Kind::invalid_text);
    EXPECT_EQ(error.byte(), GetParam().byte);
    EXPECT_STREQ(error.what(), GetParam().strict_message);
}

INSTANTIATE_TEST_SUITE_P(Texts, TomlPathClash, testing::ValuesIn(kPathClashes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A multi-line string closes with its last three quotes, after at most two
// more: a strict read refuses a sixth, of either kind of string, at the
// closing three. A tolerant read keeps the quotes before those three.
struct ClosingQuotes {
    const char* name;
    std::string_view text;
    std::string_view value;
    // Where a strict read refuses the text, if it does.
    std::optional<uint32_t> refused_at;
};

const ClosingQuotes kClosingQuotes[] = {
    {"basic_five", "s = \"\"\"a\"\"\"\"\"\n", "a\"\"", std::nullopt},
    {"basic_six", "s = \"\"\"a\"\"\"\"\"\"\n", "a\"\"\"", 11},
    {"basic_escaped_quote_and_five", "s = \"\"\"a\\\"\"\"\"\"\"\n", "a\"\"\"", std::nullopt},
    {"literal_five", "s = '''a'''''\n", "a''", std::nullopt},
    {"literal_six", "s = '''a''''''\n", "a'''", 11},
    {"literal_empty_five", "s = ''''''''\n", "''", std::nullopt},
    {"literal_empty_six", "s = '''''''''\n", "'''", 10},
    {"literal_one_line", "s = 'a'\n", "a", std::nullopt},
    {"literal_one_line_empty", "s = ''\n", "", std::nullopt},
};

class TomlClosingQuotes : public testing::TestWithParam<ClosingQuotes> {
protected:
    std::string_view value_of(const Quarn::Toml::TomlValue& document) {
        const auto& text = document.as_table().begin()->second.as_string();
        return {text.data(), text.size()};
    }

    Reader reader_{ts::Language(tree_sitter_toml()), 4096};
};

TEST_P(TomlClosingQuotes, TolerantReadKeepsTheQuotesBeforeTheLastThree) {
    EXPECT_EQ(value_of(reader_.parse(GetParam().text)), GetParam().value);
}

TEST_P(TomlClosingQuotes, StrictReadRefusesASixthQuote) {
    const ClosingQuotes& c = GetParam();
    try {
        EXPECT_EQ(value_of(reader_.parse(c.text, true)), c.value);
        EXPECT_FALSE(c.refused_at) << "read";
    } catch (const Quarn::ReadError& error) {
        ASSERT_TRUE(c.refused_at) << error.what();
        EXPECT_EQ(error.byte(), *c.refused_at);
        EXPECT_STREQ(error.what(), "too many quotes at the end of a multi-line string");
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, TomlClosingQuotes, testing::ValuesIn(kClosingQuotes),
                         [](const auto& info) { return std::string(info.param.name); });

// --- integers ------------------------------------------------------------------

// Integers that 64 signed bits hold are int64_t values; beyond them, each
// is the literal's text without underscores, sign and prefix kept, in
// every read, and the writer writes that text back as it is.
struct IntegerLiteral {
    const char* name;
    std::string_view literal;
    std::variant<int64_t, std::string_view> value;
};

const IntegerLiteral kIntegerLiterals[] = {
    {"largest_int64", "9_223_372_036_854_775_807", int64_t{9223372036854775807}},
    {"smallest_int64", "-9223372036854775808", std::numeric_limits<int64_t>::min()},
    {"largest_int64_in_hex", "0x7fff_ffff_ffff_ffff", int64_t{0x7fffffffffffffff}},
    {"one_past_int64", "9223372036854775808", "9223372036854775808"},
    {"one_below_int64", "-9_223_372_036_854_775_809", "-9223372036854775809"},
    {"plus_sign", "+99999999999999999999", "+99999999999999999999"},
    {"hex", "0xffff_ffff_ffff_ffff", "0xffffffffffffffff"},
    {"hex_leading_zeros", "0x0000_8000_0000_0000_0000", "0x00008000000000000000"},
    {"octal", "0o1_777_777_777_777_777_777_777", "0o1777777777777777777777"},
    {"binary", "0b1_0000000000000000000000000000000000000000000000000000000000000000",
     "0b10000000000000000000000000000000000000000000000000000000000000000"},
};

class TomlIntegerLiterals : public testing::TestWithParam<IntegerLiteral> {
protected:
    // The integers of "a = L\nb = [L]\nc = {d.e = L}\n", in that order.
    static std::vector<const Quarn::Toml::TomlValue*> integers(
        const Quarn::Toml::TomlValue& document) {
        std::vector<const Quarn::Toml::TomlValue*> found;
        for (const auto& [key, value] : document.as_table()) {
            const Quarn::Toml::TomlValue* item = &value;
            if (item->is_array()) {
                item = &item->as_array()[0];
            }
            while (item->is_table()) {
                item = &item->as_table().begin()->second;
            }
            found.push_back(item);
        }
        return found;
    }

    static void expect_value(const Quarn::Toml::TomlValue& integer, const IntegerLiteral& c,
                             const char* read) {
        if (const int64_t* number = std::get_if<int64_t>(&c.value)) {
            ASSERT_TRUE(integer.is_int()) << read;
            EXPECT_EQ(integer.as_int(), *number) << read;
        } else {
            const auto* text = std::get_if<Quarn::IntegerText>(&integer.data);
            ASSERT_NE(text, nullptr) << read;
            EXPECT_EQ(text->text(), std::get<std::string_view>(c.value)) << read;
            EXPECT_EQ(text->data[text->size], '\0') << read;
        }
    }

    Reader reader_{ts::Language(tree_sitter_toml()), 4096};
    Reader again_{ts::Language(tree_sitter_toml()), 4096};
};

TEST_P(TomlIntegerLiterals, ReadAndWrittenBackOfAnySize) {
    using Quarn::Toml::TomlVersion;
    const IntegerLiteral& c = GetParam();
    const std::string l(c.literal);
    const std::string text = "a = " + l + "\nb = [" + l + "]\nc = {d.e = " + l + "}\n";
    const struct {
        const char* name;
        bool strict;
        TomlVersion version;
    } reads[] = {{"tolerant", false, TomlVersion::v1_1},
                 {"strict", true, TomlVersion::v1_1},
                 {"strict 1.0", true, TomlVersion::v1_0}};
    for (const auto& read : reads) {
        const Quarn::Toml::TomlValue document =
            reader_.parse(text, read.strict, Quarn::NoInterrupt{}, read.version,
                          Reader::Forms{.date_times = true, .float_texts = true});
        const auto found = integers(document);
        ASSERT_EQ(found.size(), 3u) << read.name;
        for (const Quarn::Toml::TomlValue* integer : found) {
            expect_value(*integer, c, read.name);
        }
        const std::string written = Quarn::Toml::Writer::dumps(document);
        if (const auto* kept = std::get_if<std::string_view>(&c.value)) {
            EXPECT_TRUE(written.starts_with("a = " + std::string(*kept) + "\n")) << written;
        }
        const Quarn::Toml::TomlValue back =
            again_.parse(written, true, Quarn::NoInterrupt{}, TomlVersion::v1_0);
        for (const Quarn::Toml::TomlValue* integer : integers(back)) {
            expect_value(*integer, c, "written back");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Literals, TomlIntegerLiterals, testing::ValuesIn(kIntegerLiterals),
                         [](const auto& info) { return std::string(info.param.name); });

// --- files ---------------------------------------------------------------------

class TomlReaderFiles : public TomlReader {
protected:
    std::filesystem::path write(const std::string& name, std::string_view content) {
        return dir_.write(name, content);
    }

    quarn_test::TestDir dir_{"quarn_toml_reader_"};
};

// What a read of a file is asked for is its own, as for a read of a text:
// the forms of a read before it, the strictness and the version are not
// carried over.
TEST_F(TomlReaderFiles, AReadOfAFileTakesOnlyWhatItIsGiven) {
    using Quarn::Toml::TomlVersion;
    const std::string_view text = "d = 1979-05-27\nf = 1.5\nt = 07:32\n";
    const auto path = write("doc.toml", text);
    const auto kinds = [](const Quarn::Toml::TomlValue& document) {
        std::vector<size_t> found;
        for (const auto& entry : document.as_table()) {
            found.push_back(entry.second.data.index());
        }
        return found;
    };
    const Reader::Forms other_forms{.date_times = true, .float_texts = true};
    const auto other = kinds(reader_.parse(text, false, Quarn::NoInterrupt{}, TomlVersion::v1_1,
                                           other_forms));
    EXPECT_EQ(kinds(reader_.parse_file(path, false, Quarn::NoInterrupt{}, TomlVersion::v1_1,
                                       other_forms)),
              other);
    const auto plain = kinds(reader_.parse(text));
    EXPECT_NE(plain, other);
    EXPECT_EQ(kinds(reader_.parse_file(path)), plain) << "the forms of the read before";
    EXPECT_THROW(reader_.parse_file(path, true, Quarn::NoInterrupt{}, TomlVersion::v1_0),
                 Quarn::ReadError);
    EXPECT_EQ(kinds(reader_.parse_file(path, true)), plain) << "the version of the read before";
}

} // namespace
