// Source positions: a byte offset as line, column and offset in characters,
// the way Python counts the characters of the decoded text; and the UTF-8
// characters they count, and cut texts at.
#include <quarn/parsing/source_position.hpp>
#include <quarn/parsing/utf8.hpp>

#include <gtest/gtest.h>

#include <string_view>

namespace {

// One row of the table that drives locate(): a text and a byte offset go in, and the other fields
// are the position expected back. The views point at string literals, so they stay valid for the
// whole run, but a "\0" inside a literal would end its view there.
struct PositionCase {
    const char* name;
    std::string_view text;
    // May lie inside a character or past the end: 99 in the five bytes of "ab\ncd" gives the same
    // position as 5.
    size_t byte;
    size_t line;
    // Counted from 1 in characters, while offset counts from 0 over the whole text. In the row
    // with é and 日本, x is at byte 14, but é takes two bytes and the two ideographs three each, so
    // 9 characters precede it: offset 9, column 10.
    size_t column;
    size_t offset;
    // The line without its break, although a CR and an LF each still count in offset.
    std::string_view line_text;
};

const PositionCase kPositions[] = {
    {"start", "a = 1\n", 0, 1, 1, 0, "a = 1"},
    {"first_line", "a = 1\nb = 2\n", 4, 1, 5, 4, "a = 1"},
    {"after_a_line_feed", "a = 1\nb = 2\n", 6, 2, 1, 6, "b = 2"},
    {"at_a_line_feed", "a = 1\nb = 2\n", 5, 1, 6, 5, "a = 1"},
    {"crlf_is_not_part_of_the_line", "a = 1\r\nb = 2\r\n", 11, 2, 5, 11, "b = 2"},
    {"characters_not_bytes", "é = \"日本\" x\n", 14, 1, 10, 9, "é = \"日本\" x"},
    {"inside_a_character_means_its_start", "x日y", 2, 1, 2, 1, "x日y"},
    {"broken_sequence_is_one_character", "\xE2\x82x", 2, 1, 2, 1, "\xE2\x82x"},
    {"stray_continuation_is_one_character", "\x80\x80x", 2, 1, 3, 2, "\x80\x80x"},
    {"beyond_the_end_is_the_end", "ab\ncd", 99, 2, 3, 5, "cd"},
    {"empty_text", "", 0, 1, 1, 0, ""},
    {"empty_last_line", "a\n", 2, 2, 1, 2, ""},
};

class Locate : public testing::TestWithParam<PositionCase> {};

TEST_P(Locate, GivesLineColumnOffsetAndLine) {
    const PositionCase& c = GetParam();
    const Quarn::SourcePosition where = Quarn::locate(c.text, c.byte);
    EXPECT_EQ(where.line, c.line);
    EXPECT_EQ(where.column, c.column);
    EXPECT_EQ(where.offset, c.offset);
    EXPECT_EQ(where.line_text, c.line_text);
}

// The row's name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Positions, Locate, testing::ValuesIn(kPositions),
                         [](const auto& info) { return std::string(info.param.name); });

struct CharacterCase {
    const char* name;
    std::string_view bytes;
    // Bytes consumed, also for a broken sequence: E6 97 is a proper start and counts as 2, whereas
    // in E0 80 AF the second byte can't follow E0, so only 1 is taken.
    size_t length;
    bool valid;
};

// The well-formed sequences of the Unicode standard, and Python's rule for
// how many bytes of a broken one become one U+FFFD.
const CharacterCase kCharacters[] = {
    {"ascii", "a", 1, true},
    {"two_bytes", "\xC3\xA9", 2, true},
    {"three_bytes", "\xE6\x97\xA5", 3, true},
    {"four_bytes", "\xF0\x9F\x98\x80", 4, true},
    {"overlong_two_bytes", "\xC0\xAF", 1, false},
    {"overlong_three_bytes", "\xE0\x80\xAF", 1, false},
    {"surrogate", "\xED\xA0\x80", 1, false},
    {"beyond_u10ffff", "\xF4\x90\x80\x80", 1, false},
    {"lead_f5", "\xF5\x80\x80\x80", 1, false},
    {"stray_continuation", "\x80", 1, false},
    {"truncated_three_bytes", "\xE6\x97", 2, false},
    {"truncated_four_bytes_then_ascii", "\xF0\x9F\x98x", 3, false},
};

class Utf8 : public testing::TestWithParam<CharacterCase> {};

TEST_P(Utf8, CharacterLengthAndValidity) {
    const CharacterCase& c = GetParam();
    // Plain char may be signed, which would make bytes from 0x80 up negative.
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    const Quarn::Utf8Character character = Quarn::utf8_character(bytes, c.bytes.size());
    EXPECT_EQ(character.length, c.length);
    EXPECT_EQ(character.valid, c.valid);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8, testing::ValuesIn(kCharacters),
                         [](const auto& info) { return std::string(info.param.name); });

// How a text shown cut short is cut: never inside a character.
struct PrefixCase {
    const char* name;
    std::string_view text;
    // A limit in bytes, not characters.
    size_t most;
    size_t length;
};

// With a limit of 3, "a" and a four-byte character keep only 1 byte. The literals ending in "b"
// are split because "\x80b" would be read as a single hex escape.
const PrefixCase kPrefixes[] = {
    {"shorter_than_most_is_whole", "abc", 8, 3},
    {"exactly_most_is_whole", "ab\xC3\xA9", 4, 4},
    {"cut_between_characters", "abcdef", 4, 4},
    {"cut_inside_two_bytes_backs_off", "abc\xC3\xA9", 4, 3},
    {"cut_inside_four_bytes_backs_off", "a\xF0\x9F\x98\x80" "b", 3, 1},
    {"cut_after_four_bytes", "a\xF0\x9F\x98\x80" "b", 5, 5},
    {"nothing_kept", "abc", 0, 0},
    {"only_continuation_bytes", "\x80\x80\x80", 2, 0},
};

class Utf8Prefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(Utf8Prefix, EndsAtACharacterBoundary) {
    const PrefixCase& c = GetParam();
    EXPECT_EQ(Quarn::utf8_prefix_length(c.text, c.most), c.length);
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8Prefix, testing::ValuesIn(kPrefixes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
