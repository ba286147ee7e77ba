/*
 * Tests of a block-based bump arena and of the standard-style allocator on top of it. They observe
 * the arena from outside, through returned addresses and through its block count, capacity and
 * byte total, and so pin down where each request lands. The first tests cover placement, padding
 * and reset, the middle ones how blocks grow and are retained over document-sized loads, and the
 * last ones how the allocator reuses memory given back to it. Tests build their own arenas, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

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
    // Landing on the same address as the empty request shows that the empty one reserved no byte.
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
    // A count of 2 after a single request means the initial 4096-byte block already existed and
    // was passed over.
    EXPECT_EQ(arena.block_count(), 2u);
    EXPECT_TRUE(all_zero(big, 5000));
    // The big block is full, so the next request starts a third block.
    std::byte* next = as_bytes(arena.alloc(1, 1));
    EXPECT_EQ(arena.block_count(), 3u);
    EXPECT_FALSE(next >= big && next < big + 5000);
}

// 13 bytes end at offset 13, so an 8-aligned request skips 3 bytes to offset 16 and ends at 24.
// The total still says 21, so it cannot be used to work out the next address.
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
    // Only 96 bytes are left in the first block, so this opens a second one. That block is filled
    // exactly, so the next 100 bytes need a third.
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
    // One byte more needs a new block, which shows the merged block holds exactly 13192 bytes.
    arena.alloc(1, 1);
    EXPECT_EQ(arena.block_count(), 2u);
}

TEST(Arena, ResetOfASingleBlockKeepsIt) {
    Arena arena(4096);
    arena.alloc(5000, 1);
    arena.reset(); // consolidates into one block of 9096 bytes
    std::byte* start = as_bytes(arena.alloc(1, 1));
    arena.reset();
    // Asking for all 9096 bytes checks both that the position went back to the start and that the
    // block kept its full size.
    EXPECT_EQ(as_bytes(arena.alloc(9096, 1)), start);
    EXPECT_EQ(arena.block_count(), 1u);
}

TEST(ArenaAllocator, EqualExactlyWhenBoundToTheSameArena) {
    Arena a(64), b(64);
    ArenaAllocator<int> ints(a);
    // Conversion to another element type must keep the arena, as containers rebind their allocator
    // for internal types.
    ArenaAllocator<double> doubles(ints);
    EXPECT_EQ(doubles.arena(), &a);
    EXPECT_TRUE(ints == doubles);
    EXPECT_FALSE(ints == ArenaAllocator<int>(b));
}

TEST(ArenaAllocator, ServesAlignedMemoryFromItsArena) {
    Arena arena(4096);
    ArenaAllocator<double> alloc(arena);
    // Three odd bytes leave the position misaligned, so the allocator has to pad for the doubles
    // itself.
    arena.alloc(3, 1);
    double* p = alloc.allocate(4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(double), 0u);
    EXPECT_EQ(arena.total_allocated(), 3u + 4 * sizeof(double));
    alloc.deallocate(p, 4);
    // Giving memory back does not lower the total: it stays at 3 + 32 = 35 bytes.
    EXPECT_EQ(arena.total_allocated(), 3u + 4 * sizeof(double));
}

namespace {

// Allocates `bytes` in pieces of `piece` bytes, as a document tree does.
void fill(Arena& arena, size_t bytes, size_t piece = 96) {
    // Whole pieces only, so the amount is rounded up: 200 KiB takes 2134 pieces, or 204864 bytes
    // instead of 204800.
    for (size_t done = 0; done < bytes; done += piece) {
        arena.alloc(piece, 8);
    }
}

constexpr size_t kib = 1024;
constexpr size_t mib = 1024 * kib;

} // namespace

TEST(Arena, ResetKeepsUpToTheRetainedBytesInOneBlock) {
    Arena arena(4096, 256 * kib);
    fill(arena, 200 * kib);
    const size_t held = arena.capacity();
    // Precondition of the test: above the retained limit, reset would free the blocks instead of
    // merging them.
    ASSERT_LE(held, 256 * kib);

    arena.reset();
    EXPECT_EQ(arena.block_count(), 1u);
    EXPECT_EQ(arena.capacity(), held);
    void* whole = arena.alloc(held, 1);
    EXPECT_EQ(arena.block_count(), 1u);
    EXPECT_TRUE(all_zero(whole, held));
}

TEST(Arena, ResetAfterADocumentLargerThanTheRetainedBytesFreesItsBlocks) {
    Arena arena(4096, 256 * kib);
    fill(arena, 8 * mib);
    ASSERT_GT(arena.capacity(), 8 * mib);

    arena.reset();
    EXPECT_EQ(arena.block_count(), 1u);
    // Capacity falls back to the initial block size, not to the 256 KiB limit.
    EXPECT_EQ(arena.capacity(), 4096u);
    // The next documents settle again.
    fill(arena, 200 * kib);
    arena.reset();
    EXPECT_EQ(arena.block_count(), 1u);
    EXPECT_GE(arena.capacity(), 200 * kib);
}

TEST(Arena, SimilarDocumentsSettleIntoOneBlockThatStays) {
    Arena arena(4096, 4 * mib);
    fill(arena, 300 * kib);
    arena.reset();
    const size_t settled = arena.capacity();
    for (int document = 0; document < 5; ++document) {
        fill(arena, 300 * kib);
        // Checked before the reset, since afterwards a single block would prove nothing about
        // whether the fill had fitted.
        EXPECT_EQ(arena.block_count(), 1u);
        EXPECT_EQ(arena.capacity(), settled);
        arena.reset();
    }
}

TEST(Arena, ALargeDocumentTakesFewBlocks) {
    Arena arena(4096);
    fill(arena, 64 * mib);
    // Blocks grow to a quarter of what the arena holds, up to 1 MiB, and
    // only the last one has much room left.
    EXPECT_LT(arena.block_count(), 120u);
    // The pieces are multiples of 8 bytes and need no padding between them, so this difference is
    // the unused room at the ends of the blocks.
    EXPECT_LE(arena.capacity() - arena.total_allocated(), mib);
}

TEST(ArenaAllocator, GivenBackMemoryServesTheNextRequestThatFits) {
    Arena arena(4096);
    ArenaAllocator<double> alloc(arena);
    double* first = alloc.allocate(8);
    alloc.deallocate(first, 8);
    // A smaller request fits in the piece given back; a larger one does not.
    EXPECT_EQ(alloc.allocate(40 / sizeof(double)), first);
    double* second = alloc.allocate(8);
    alloc.deallocate(second, 8);
    // Nine doubles take 72 bytes and cannot fit in the 64 just given back. The range check below
    // also rules out an address inside that piece.
    double* larger = alloc.allocate(9);
    EXPECT_NE(larger, second);
    EXPECT_FALSE(larger >= second && larger < second + 8);
}

TEST(ArenaAllocator, GivenBackMemoryGoesNeitherToRawRequestsNorPastAReset) {
    Arena arena(4096);
    ArenaAllocator<double> alloc(arena);
    double* piece = alloc.allocate(8);
    // Dirties the piece, so that handing it out as raw memory would also fail the zero check.
    piece[0] = 1.5;
    alloc.deallocate(piece, 8);
    // alloc() hands out only zero-filled memory from its blocks.
    void* raw = arena.alloc(64, 8);
    EXPECT_NE(raw, piece);
    EXPECT_TRUE(all_zero(raw, 64));

    arena.reset();
    double* after_reset = alloc.allocate(8);
    double* next = alloc.allocate(8);
    // If the returned piece were still on offer after the reset, it could serve the first request
    // while the rewound block served the second from the same address. Adjacent results show that
    // both came from the block.
    EXPECT_EQ(next, after_reset + 8);
}

TEST(ArenaAllocator, VectorGrowthLeavesItsOutgrownStorageToTheNextVector) {
    using Vector = std::vector<int64_t, ArenaAllocator<int64_t>>;
    // One block large enough for both vectors, so block changes play no part in the addresses.
    Arena arena(1 << 20);
    // The storage each vector had at each capacity, as it grows to 1000.
    auto grow = [&](Vector& vector) {
        std::map<size_t, const int64_t*> storage;
        for (int64_t i = 0; i < 1000; ++i) {
            vector.push_back(i);
            // Overwritten with the same pointer until the vector grows, which leaves one entry per
            // capacity. Outgrown pointers are only compared later, not read through.
            storage[vector.capacity()] = vector.data();
        }
        return storage;
    };
    // Both are declared after the arena and so are destroyed before it, while it can still take
    // their storage back.
    Vector first(arena), second(arena);
    const auto outgrown = grow(first);
    const auto reused = grow(second);
    // Pieces of two pointers or more are taken back; the last is still in use.
    for (const auto& [capacity, data] : reused) {
        // With 8-byte pointers and doubling capacities, capacity 1 is only 8 bytes and is not
        // reused, 2 to 512 are, and 1024 is still held by the first vector.
        if (capacity * sizeof(int64_t) >= 2 * sizeof(void*) && capacity < first.capacity()) {
            EXPECT_EQ(data, outgrown.at(capacity)) << "capacity " << capacity;
        } else {
            EXPECT_NE(data, outgrown.at(capacity)) << "capacity " << capacity;
        }
    }
}

TEST(ArenaAllocator, PiecesTooMisalignedToHoldALinkAreNotTakenBack) {
    Arena arena(4096);
    ArenaAllocator<char> chars(arena);
    // Chars need no alignment, so these 3 bytes push the next piece to an odd address. At 64 bytes
    // it is large enough for reuse, which leaves alignment as the only reason to turn it down.
    chars.allocate(3);
    char* odd = chars.allocate(64);
    ASSERT_NE(reinterpret_cast<uintptr_t>(odd) % alignof(void*), 0u);
    chars.deallocate(odd, 64);
    EXPECT_NE(chars.allocate(64), odd);
}
