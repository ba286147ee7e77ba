/*
 * Checks the TOML table and value types through their public calls: keys keep insertion order,
 * lookups follow replacement, rehashing, copy and move, and the values nested in them copy deeply.
 * The fixture gives the table tests one arena from which keys and entries are allocated. Most
 * checks pair an order or size check with a lookup, so that the entry sequence and the index over
 * it are seen to agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn/toml/value.hpp"

using CollectionsVorn::Arena;
using CollectionsVorn::ArenaAlloc;
using CollectionsVorn::ArenaString;
using Quarn::Toml::TomlValue;
namespace toml = Quarn::Toml::toml;

namespace {

struct MapTest : ::testing::Test {
    // Must stay declared before the table: the table's allocator refers to it, and members are
    // destroyed in reverse order, so the table goes first.
    Arena arena{4096};
    toml::table table{ArenaAlloc<char>(arena)};

    ArenaString key(std::string_view text) { return ArenaString(text, ArenaAlloc<char>(arena)); }

    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& [k, v] : table) {
            out.emplace_back(k.data(), k.size());
        }
        return out;
    }
};

} // namespace

TEST_F(MapTest, InsertingAnExistingKeyReplacesItsValueInPlace) {
    table.insert(key("a"), TomlValue(1));
    table.insert(key("b"), TomlValue(2));
    table.insert(key("a"), TomlValue(3));
    EXPECT_EQ(keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.find(key("a"))->as_int(), 3);
}

TEST_F(MapTest, SubscriptAppendsAnAbsentKeyHoldingNull) {
    table.insert(key("a"), TomlValue(1));
    table.insert(key("b"), TomlValue(2));
    // The reference is read before any further insertion, and the later subscript of "a" must find
    // the old entry, leaving the size at 3.
    TomlValue& c = table[key("c")];
    EXPECT_TRUE(c.is_none());
    EXPECT_EQ(keys(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(table[key("a")].as_int(), 1);
    EXPECT_EQ(table.size(), 3u);
}

TEST_F(MapTest, KeysCompareByBytes) {
    // "é" precomposed and as "e" + combining acute accent.
    table.insert(key("\xc3\xa9"), TomlValue(1));
    // The first key is the two bytes C3 A9, this one the three bytes 65 CC 81. They display alike
    // but stay two entries, since nothing normalizes them.
    table.insert(key("e\xcc\x81"), TomlValue(2));
    EXPECT_EQ(table.size(), 2u);
}

TEST_F(MapTest, ManyKeysKeepInsertionOrderThroughRehashing) {
    std::vector<std::string> expected;
    // Counting down makes insertion order differ from numeric order: "999" sits at position 0 yet
    // must still look up as 999.
    for (int i = 999; i >= 0; --i) {
        expected.push_back(std::to_string(i));
        table.insert(key(expected.back()), TomlValue(i));
    }
    EXPECT_EQ(keys(), expected);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(table.find(key(std::to_string(i)))->as_int(), i);
    }
}

TEST_F(MapTest, CopyIsDeepAndIndexesItsOwnEntries) {
    table.insert(key("a"), TomlValue(1));
    table.insert(key("b"), TomlValue("text", arena));
    toml::table copy(table);
    copy[key("a")] = TomlValue(10);
    copy.insert(key("c"), TomlValue(3));
    EXPECT_EQ(table.find(key("a"))->as_int(), 1);
    EXPECT_FALSE(table.contains(key("c")));
    EXPECT_EQ(copy.find(key("a"))->as_int(), 10);
    EXPECT_EQ(copy.find(key("b"))->as_string(), "text");
}

TEST_F(MapTest, MoveLeavesTheSourceEmptyAndTheIndexValid) {
    table.insert(key("a"), TomlValue(1));
    toml::table moved(std::move(table));
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(moved.find(key("a"))->as_int(), 1);

    toml::table target{ArenaAlloc<char>(arena)};
    target.insert(key("old"), TomlValue(0));
    target = std::move(moved);
    EXPECT_FALSE(target.contains(key("old")));
    // Inserting "a" again shows that the index moved along with the entries: a stale one would
    // miss the key and append a second "a", giving size 2.
    target.insert(key("a"), TomlValue(2));
    EXPECT_EQ(target.size(), 1u);
    EXPECT_EQ(target.find(key("a"))->as_int(), 2);
}

TEST_F(MapTest, AllMemoryComesFromTheArena) {
    // Taken after the fixture has built the table, so only the insertion and its key can raise the
    // total.
    size_t before = arena.total_allocated();
    table.insert(key("a"), TomlValue(1));
    EXPECT_GT(arena.total_allocated(), before);
}

TEST(Value, AccessorOfAnotherAlternativeThrowsBadVariantAccess) {
    Arena arena(4096);
    TomlValue number(5);
    EXPECT_TRUE(number.is_int());
    EXPECT_THROW(number.as_table(), std::bad_variant_access);
    EXPECT_THROW(number.as_string(), std::bad_variant_access);
    EXPECT_TRUE(TomlValue().is_none());
    EXPECT_TRUE(TomlValue(2.5).is_float());
    EXPECT_TRUE(TomlValue(true).is_bool());
}

TEST(Value, NestedCopyIsDeep) {
    Arena arena(4096);
    toml::array inner{ArenaAlloc<char>(arena)};
    inner.push_back(TomlValue(1));
    toml::array outer{ArenaAlloc<char>(arena)};
    outer.push_back(TomlValue(std::move(inner)));
    TomlValue original(std::move(outer));
    TomlValue copy(original);
    copy[0][0] = TomlValue(2);
    EXPECT_EQ(original[0][0].as_int(), 1);
    EXPECT_EQ(copy[0][0].as_int(), 2);
}

TEST_F(MapTest, ValuesStayInPlaceWhileKeysAreAdded) {
    // Readers hold a table's address while they add keys around it.
    TomlValue* first = &table[key("first")];
    for (int i = 0; i < 1000; ++i) {
        table.insert(key(std::to_string(i)), TomlValue(i));
    }
    // Compares addresses, not values: growth that relocated entries would leave the held pointer
    // dangling.
    EXPECT_EQ(table.find(key("first")), first);
}
