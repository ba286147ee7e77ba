#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "quarn/collections/arena.hpp"

using CollectionsVorn::Arena;
using CollectionsVorn::ArenaAllocator;

namespace {

std::byte* as_bytes(void* p) { return static_cast<std::byte*>(p); }

bool all_zero(const void* p, size_t n) {
    const auto* bytes = static_cast<const std::byte*>(p);
    return std::all_of(bytes, bytes + n, [](std::byte b) { return b == std::byte{0}; });
}

} // namespace

TEST(Arena, ZeroSizedAllocationChangesNothing) {
    Arena arena(4096);
    std::byte* first = as_bytes(arena.alloc(10, 1));
    std::byte* empty = as_bytes(arena.alloc(0, 1));
    EXPECT_EQ(empty, first + 10);
    EXPECT_EQ(arena.total_allocated(), 10u);
    EXPECT_EQ(arena.block_count(), 1u);
    EXPECT_EQ(as_bytes(arena.alloc(1, 1)), first + 10);
}

TEST(Arena, RequestFillingTheBlockExactlyStaysInIt) {
    Arena arena(4096);
    arena.alloc(4096, 1);
    EXPECT_EQ(arena.block_count(), 1u);
    arena.alloc(1, 1);
    EXPECT_EQ(arena.block_count(), 2u);
}

TEST(Arena, OversizedRequestGetsABlockOfItsOwn) {
    Arena arena(4096);
    std::byte* big = as_bytes(arena.alloc(5000, 8));
    EXPECT_EQ(arena.block_count(), 2u);
    EXPECT_TRUE(all_zero(big, 5000));
    // The big block is full, so the next request starts a third block.
    std::byte* next = as_bytes(arena.alloc(1, 1));
    EXPECT_EQ(arena.block_count(), 3u);
    EXPECT_FALSE(next >= big && next < big + 5000);
}

TEST(Arena, AlignmentPaddingIsConsumedButNotCounted) {
    Arena arena(4096);
    std::byte* base = as_bytes(arena.alloc(13, 1));
    std::byte* aligned = as_bytes(arena.alloc(8, 8));
    EXPECT_EQ(aligned, base + 16);
    EXPECT_EQ(arena.total_allocated(), 13u + 8u);
    EXPECT_EQ(as_bytes(arena.alloc(1, 1)), base + 24);
}

TEST(Arena, ResetConsolidatesBlocksIntoOneZeroFilledBlock) {
    Arena arena(4096);
    arena.alloc(4000, 1);
    arena.alloc(5000, 1);
    arena.alloc(100, 1);
    ASSERT_EQ(arena.block_count(), 3u);

    arena.reset();
    EXPECT_EQ(arena.block_count(), 1u);
    EXPECT_EQ(arena.total_allocated(), 0u);
    EXPECT_EQ(arena.block_size(), 4096u);
    // 4096 + 5000 + 4096 bytes fit in the consolidated block without a new one.
    void* whole = arena.alloc(13192, 1);
    EXPECT_EQ(arena.block_count(), 1u);
    EXPECT_TRUE(all_zero(whole, 13192));
    arena.alloc(1, 1);
    EXPECT_EQ(arena.block_count(), 2u);
}

TEST(Arena, ResetOfASingleBlockKeepsIt) {
    Arena arena(4096);
    arena.alloc(5000, 1);
    arena.reset(); // consolidates into one block of 9096 bytes
    std::byte* start = as_bytes(arena.alloc(1, 1));
    arena.reset();
    EXPECT_EQ(as_bytes(arena.alloc(9096, 1)), start);
    EXPECT_EQ(arena.block_count(), 1u);
}

TEST(ArenaAllocator, EqualExactlyWhenBoundToTheSameArena) {
    Arena a(64), b(64);
    ArenaAllocator<int> ints(a);
    ArenaAllocator<double> doubles(ints);
    EXPECT_EQ(doubles.arena(), &a);
    EXPECT_TRUE(ints == doubles);
    EXPECT_FALSE(ints == ArenaAllocator<int>(b));
}

TEST(ArenaAllocator, ServesAlignedMemoryFromItsArena) {
    Arena arena(4096);
    ArenaAllocator<double> alloc(arena);
    arena.alloc(3, 1);
    double* p = alloc.allocate(4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(double), 0u);
    EXPECT_EQ(arena.total_allocated(), 3u + 4 * sizeof(double));
    alloc.deallocate(p, 4);
    EXPECT_EQ(arena.total_allocated(), 3u + 4 * sizeof(double));
}
