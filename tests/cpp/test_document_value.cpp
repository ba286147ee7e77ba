// Document values: destroying a tree of any depth, of both value types.
#include <gtest/gtest.h>

#include <string>

#include "quarn/nix/value.hpp"
#include "quarn/toml/value.hpp"

namespace {

using CollectionsVorn::Arena;

// Deep enough that one native stack frame per level overflows an 8 MiB stack.
constexpr int kDeep = 300'000;

template <typename V> struct DocumentValue : ::testing::Test {
    Arena arena{1 << 20};

    typename V::String text(const char* s) { return typename V::String(s, arena); }

    // `levels` arrays, each holding the next one.
    V nested_arrays(int levels) {
        V value(1);
        for (int i = 0; i < levels; ++i) {
            typename V::Array outer(arena);
            outer.push_back(std::move(value));
            value = V(std::move(outer));
        }
        return value;
    }

    // Tables and arrays in turn.
    V nested_mixed(int levels) {
        V value(text("leaf"));
        for (int i = 0; i < levels; ++i) {
            if (i % 2 == 0) {
                typename V::Table table(arena);
                table.insert(text("next"), std::move(value));
                value = V(std::move(table));
            } else {
                typename V::Array array(arena);
                array.push_back(std::move(value));
                value = V(std::move(array));
            }
        }
        return value;
    }
};

using ValueTypes = ::testing::Types<Quarn::Toml::TomlValue, Quarn::Nix::NixValue>;
TYPED_TEST_SUITE(DocumentValue, ValueTypes);

TYPED_TEST(DocumentValue, DeepTreesAreDestroyedWithoutExhaustingTheStack) {
    { TypeParam arrays = this->nested_arrays(kDeep); }
    { TypeParam mixed = this->nested_mixed(kDeep); }
    SUCCEED();
}

TYPED_TEST(DocumentValue, ReplacingADeepTreeDestroysItWithoutExhaustingTheStack) {
    TypeParam value = this->nested_mixed(kDeep);
    value = TypeParam(2);
    EXPECT_EQ(value.as_int(), 2);
}

// What teardown moves out of a tree is not read by anyone; a tree that is
// moved from stays whole where it went.
TYPED_TEST(DocumentValue, MovingATreeKeepsItWhole) {
    TypeParam moved = this->nested_arrays(3);
    TypeParam kept(std::move(moved));
    const TypeParam* level = &kept;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(level->is_array());
        ASSERT_EQ(level->as_array().size(), 1u);
        level = &level->as_array()[0];
    }
    EXPECT_EQ(level->as_int(), 1);
}

} // namespace
