// The parts of the TOML reader on their own: which read refuses what, the
// walk's report of every place that defines a key path to a listener other
// than the value builder, and bare keys, which the reader's messages and the
// writer write alike.
#include <quarn/cpp_tree_sitter.hpp>
#include <quarn/parsing/read_error.hpp>
#include <quarn/toml/bare_keys.hpp>
#include <quarn/toml/document_walk.hpp>
#include <quarn/toml/key_path.hpp>
#include <quarn/toml/read_checks.hpp>
#include <quarn/toml/reader.hpp>
#include <quarn/toml/recovery.hpp>
#include <quarn/toml/writer.hpp>

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Quarn::Toml::Construct;
using Quarn::Toml::Definition;
using Quarn::Toml::ReadChecks;
using Quarn::Toml::Reader;
using Quarn::Toml::TomlVersion;

// --- Which read refuses what --------------------------------------------------

constexpr Construct kEveryConstruct[] = {
    Construct::forbidden_byte,       Construct::syntax_error,
    Construct::redefinition,         Construct::impossible_date,
    Construct::non_character_escape, Construct::long_closing_run,
    Construct::time_without_seconds, Construct::multi_line_inline_table,
    Construct::new_escape,
};

constexpr Construct kOnlyInToml11[] = {Construct::time_without_seconds,
                                       Construct::multi_line_inline_table, Construct::new_escape};

bool only_in_toml_1_1(Construct construct) {
    for (const Construct other : kOnlyInToml11) {
        if (other == construct) {
            return true;
        }
    }
    return false;
}

// A tolerant read refuses nothing, whatever version it is given; a strict
// one everything TOML forbids, and what only TOML 1.1 has when held to 1.0.
TEST(TomlReadChecks, StrictnessAndVersionDecideEveryRefusal) {
    const struct {
        bool strict;
        TomlVersion version;
    } reads[] = {{false, TomlVersion::v1_1},
                 {false, TomlVersion::v1_0},
                 {true, TomlVersion::v1_1},
                 {true, TomlVersion::v1_0}};
    for (const auto& [strict, version] : reads) {
        const ReadChecks checks(strict, version);
        EXPECT_EQ(checks.strict(), strict);
        for (const Construct construct : kEveryConstruct) {
            const bool refused =
                strict && (version == TomlVersion::v1_0 || !only_in_toml_1_1(construct));
            EXPECT_EQ(checks.refuses(construct), refused)
                << "construct " << static_cast<int>(construct) << ", strict " << strict
                << ", TOML 1." << (version == TomlVersion::v1_0 ? 0 : 1);
        }
    }
}

TEST(TomlReadChecks, WhatOnlyToml11HasIsRefusedInItsWords) {
    ReadChecks(true, TomlVersion::v1_1).needs_toml_1_1(Construct::new_escape, 3, "the escape \\e");
    try {
        ReadChecks(true, TomlVersion::v1_0)
            .needs_toml_1_1(Construct::new_escape, 3, "the escape \\e");
        FAIL() << "not refused";
    } catch (const Quarn::ReadError& error) {
        EXPECT_EQ(error.kind(), Quarn::ReadError::Kind::invalid_text);
        EXPECT_EQ(error.byte(), 3u);
        EXPECT_STREQ(error.what(), "the escape \\e needs TOML 1.1");
    }
}

// --- Where a document defines key paths -----------------------------------------

// A listener that keeps what the walk reports, as an editor would that
// needs to know where each path is defined: its tables are the dotted paths
// of the headers.
class Recorder {
public:
    using Table = std::string;

    struct Seen {
        std::string by;
        std::string path; // from the root table
        std::string written;
        std::string keys;
    };

    explicit Recorder(std::string_view source) : source_(source) {}

    template <typename Pairs>
    void table_header(const Table& root, const Definition& header, const Pairs& pairs) {
        pairs(record("table", root, header));
    }

    template <typename Pairs>
    void array_header(const Table& root, const Definition& header, const Pairs& pairs) {
        pairs(record("array", root, header));
    }

    void pair(const Table& table, const Definition& pair, ts::Node) { record("pair", table, pair); }

    std::vector<Seen> seen;

private:
    std::string record(const char* by, const Table& table, const Definition& definition) {
        std::string path = table;
        for (const Quarn::Toml::Key& key : definition.path) {
            if (!path.empty()) {
                path += '.';
            }
            path += key.name;
        }
        const auto text = [&](Quarn::Toml::Span span) {
            return std::string(source_.begin() + span.start, source_.begin() + span.end);
        };
        seen.push_back({by, path, text(definition.span()), text(definition.keys_span())});
        return path;
    }

    std::string_view source_;
};

static_assert(Quarn::Toml::DefinitionListener<Recorder>);

// Each header, and each pair of the root table and of a section, in the
// order of the text, with the bytes that define it (a section through its
// last pair, a pair through its line's end and comment) and those of its
// keys; a pair's path runs from its table. What recovery leaves out is not
// reported, and inline tables are their pair's value.
TEST(TomlDefinitions, TheWalkReportsEveryPlaceThatDefinesAPath) {
    const std::string_view source = "a = 1\n"
                                    "b . 'c d' = 2 # note\n"
                                    "[t.\"u\\u0041\"]\n"
                                    "x = {y = 1}\n"
                                    "[[arr]]\n"
                                    "oops = = 4\n"
                                    "z = 3\n";
    ts::Parser parser{ts::Language(tree_sitter_toml())};
    const ts::Tree tree = parser.parseString(source);
    std::deque<Quarn::Toml::KeyPath> buffers;
    Quarn::Toml::Arena arena(4096);
    Quarn::Toml::KeyPaths keys(buffers, source, arena, ReadChecks(false, TomlVersion::v1_1));
    Quarn::Toml::LeftOut left_out;
    Recorder recorder(source);
    Quarn::Toml::DocumentWalk<Recorder> walk(recorder, keys, left_out, source);
    walk.items(tree.getRootNode(), "");

    const std::vector<std::vector<std::string>> expected = {
        {"pair", "a", "a = 1\n", "a"},
        {"pair", "b.c d", "b . 'c d' = 2 # note\n", "b . 'c d'"},
        {"table", "t.uA", "[t.\"u\\u0041\"]\nx = {y = 1}\n", "t.\"u\\u0041\""},
        {"pair", "t.uA.x", "x = {y = 1}\n", "x"},
        {"array", "arr", "[[arr]]\noops = = 4\nz = 3\n", "arr"},
        {"pair", "arr.z", "z = 3\n", "z"},
    };
    ASSERT_EQ(recorder.seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Recorder::Seen& seen = recorder.seen[i];
        EXPECT_EQ((std::vector<std::string>{seen.by, seen.path, seen.written, seen.keys}),
                  expected[i])
            << i;
    }
    EXPECT_EQ(left_out.places, 1u);
    EXPECT_EQ(left_out.first, source.find("oops"));
}

// --- Bare keys -------------------------------------------------------------------

struct KeyCase {
    const char* key;
    bool bare;
};

const KeyCase kKeys[] = {
    {"a", true},         {"A-_9", true},   {"-", true},
    {"", false},         {"a.b", false},   {"a b", false},
    {"\xC3\xA9", false}, {"\"q\"", false}, {"back\\slash", false},
};

TEST(TomlBareKeys, OnlyLettersDigitsUnderscoresAndHyphens) {
    for (const KeyCase& c : kKeys) {
        EXPECT_EQ(Quarn::Toml::is_bare_key(c.key), c.bare) << c.key;
    }
}

// The writer writes a key as a strict read's message shows it: bare where
// it can be, otherwise a basic string.
TEST(TomlBareKeys, TheWriterAndTheReadersMessagesWriteKeysAlike) {
    Reader reader(ts::Language(tree_sitter_toml()), 4096);
    for (const KeyCase& c : kKeys) {
        const std::string text =
            Quarn::Toml::Writer::dumps(reader.parse("'" + std::string(c.key) + "' = 1\n"));
        const std::string written = text.substr(0, text.find(" = "));
        EXPECT_EQ(written == c.key, c.bare) << text;
        try {
            reader.parse(text + text, true);
            ADD_FAILURE() << "a key given twice was read: " << text;
        } catch (const Quarn::ReadError& error) {
            EXPECT_EQ(std::string(error.what()), "duplicate key '" + written + "'");
        }
    }
}

} // namespace
