// arena.hpp: the bump-pointer arena that a document lives in, and its allocator.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn/collections/fwd.hpp"

namespace CollectionsVorn {

// Bump-pointer allocator: hands out consecutive pieces of large zero-filled
// blocks and frees nothing until reset() or destruction. A document tree lives
// wholly in one arena, so releasing it is one reset.
//
// Between documents an arena keeps at most `retained_bytes` of blocks: a
// stream of similar documents settles into one block and allocates nothing
// new, while a large document does not keep its peak for the life of the
// arena.
class Arena {
public:
    static constexpr size_t default_retained_bytes = size_t{4} << 20;

    explicit Arena(size_t block_size, size_t retained_bytes = default_retained_bytes)
        : block_size_(block_size), retained_bytes_(std::max(block_size, retained_bytes)) {
        add_block(block_size);
    }

    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    void* alloc(size_t size, size_t alignment) {
        // Padding is consumed even if the request then moves to a new block.
        offset_ = align_up(offset_, alignment);
        if (offset_ + size > current_capacity()) {
            add_block(std::max(size, growth()));
        }
        void* result = current_block() + offset_;
        offset_ += size;
        total_allocated_ += size;
        return result;
    }

    // What the arena's allocator hands out: memory given back by
    // deallocate() when a piece of that size is free, else new memory from
    // alloc(). Given-back memory is not zero-filled.
    void* alloc_reusing(size_t size, size_t alignment) {
        if (size >= min_reused_size) {
            const size_t bucket = std::bit_width(size - 1);
            if (bucket < free_lists_.size()) {
                FreePiece* piece = free_lists_[bucket];
                if (piece != nullptr &&
                    reinterpret_cast<std::uintptr_t>(piece) % alignment == 0) {
                    free_lists_[bucket] = piece->next;
                    total_allocated_ += size;
                    return piece;
                }
            }
        }
        return alloc(size, alignment);
    }

    // Takes back `size` bytes at `p`, which alloc() or alloc_reusing()
    // handed out and nothing uses any more, for alloc_reusing() to hand out
    // again before the next reset. A container growing in the arena thus
    // leaves its outgrown storage to the next one that needs as much.
    void give_back(void* p, size_t size) noexcept {
        // A piece must hold the link to the next one: strings' pieces can
        // be too small or start anywhere.
        if (size < min_reused_size ||
            reinterpret_cast<std::uintptr_t>(p) % alignof(FreePiece) != 0) {
            return;
        }
        // Bucket b holds pieces of at least 2^b bytes, so that any piece in
        // the bucket a request looks in is large enough for it.
        const size_t bucket = std::bit_width(size) - 1;
        if (bucket < free_lists_.size()) {
            auto* piece = static_cast<FreePiece*>(p);
            piece->next = free_lists_[bucket];
            free_lists_[bucket] = piece;
        }
    }

    // Makes all memory reusable. Several blocks are consolidated into one as
    // large as all of them, so that the next document of similar size fits
    // in a single block; blocks of more than the bytes the arena retains are
    // all freed, and one block of the initial size takes their place. Out of
    // memory for the new block, the smallest block held stays instead, so
    // that a reset, which the end of every read makes, cannot fail.
    void reset() noexcept {
        const size_t keep = capacity_ <= retained_bytes_ ? capacity_ : block_size_;
        if (blocks_.size() >= 2 || keep < capacity_) {
            if (std::optional<Block> consolidated = try_make_block(keep)) {
                blocks_.clear();
                // Into the storage the vector keeps: no allocation.
                blocks_.push_back(std::move(*consolidated));
            } else {
                std::swap(blocks_.front(),
                          *std::ranges::min_element(blocks_, {}, &Block::size));
                blocks_.erase(blocks_.begin() + 1, blocks_.end());
            }
            capacity_ = blocks_.back().size;
        }
        offset_ = 0;
        total_allocated_ = 0;
        free_lists_.fill(nullptr);
    }

    size_t total_allocated() const { return total_allocated_; }
    size_t block_count() const { return blocks_.size(); }
    size_t block_size() const { return block_size_; }
    // The bytes of all blocks held, used or not.
    size_t capacity() const { return capacity_; }
    size_t retained_bytes() const { return retained_bytes_; }

private:
    struct FreePiece {
        FreePiece* next;
    };

    static constexpr size_t min_reused_size = 2 * sizeof(void*);
    // New blocks grow with the arena, a quarter of what it holds but at most
    // this much, so that a large document takes few blocks and leaves little
    // unused at the end of the last one.
    static constexpr size_t max_grown_block = size_t{1} << 20;

    struct Free {
        void operator()(std::byte* p) const noexcept { std::free(p); }
    };

    struct Block {
        std::unique_ptr<std::byte[], Free> data;
        size_t size;
    };

    std::optional<Block> try_make_block(size_t min_size) const noexcept {
        size_t size = std::max(block_size_, min_size);
        // calloc: every block starts zero-filled, and memory the system
        // hands out zeroed is not written again, so that the untouched end
        // of a block takes no pages.
        auto* data = static_cast<std::byte*>(std::calloc(size, 1));
        if (data == nullptr) {
            return std::nullopt;
        }
        return Block{std::unique_ptr<std::byte[], Free>(data), size};
    }

    Block make_block(size_t min_size) const {
        std::optional<Block> block = try_make_block(min_size);
        if (!block) {
            throw std::bad_alloc();
        }
        return std::move(*block);
    }

    void add_block(size_t min_size) {
        Block block = make_block(min_size);
        blocks_.push_back(std::move(block));
        capacity_ += blocks_.back().size;
        offset_ = 0;
    }

    size_t growth() const { return std::min(capacity_ / 4, max_grown_block); }

    std::byte* current_block() { return blocks_.back().data.get(); }
    size_t current_capacity() const { return blocks_.back().size; }

    static size_t align_up(size_t n, size_t alignment) {
        return (n + alignment - 1) & ~(alignment - 1);
    }

    std::vector<Block> blocks_;
    size_t block_size_;
    size_t retained_bytes_;
    size_t capacity_ = 0;
    size_t offset_ = 0;
    size_t total_allocated_ = 0;
    std::array<FreePiece*, 48> free_lists_{};
};

// Standard allocator over an Arena, so that standard containers can live in it.
// deallocate() gives the memory back to the arena for reuse within the
// same document; the arena owns it.
template <typename T> class ArenaAllocator {
public:
    using value_type = T;

    ArenaAllocator(Arena& arena) : arena_(&arena) {}
    template <typename U> ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.arena()) {}

    T* allocate(size_t n) {
        return static_cast<T*>(arena_->alloc_reusing(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { arena_->give_back(p, n * sizeof(T)); }

    Arena* arena() const { return arena_; }

    template <typename U> bool operator==(const ArenaAllocator<U>& other) const {
        return arena_ == other.arena();
    }

private:
    Arena* arena_;
};

template <typename T> using ArenaAlloc = ArenaAllocator<T>;

using ArenaString = std::basic_string<char, std::char_traits<char>, ArenaAllocator<char>>;

// A value all of whose memory is an arena's (a document tree), never
// destroyed: the arena's reset releases it whole, while destroying it would
// walk the whole tree to free nothing, which for a large document takes as
// long as a tenth of reading it, and delays an interrupted read as long.
//
//   LeftToArena<Table> root(make_table());
//   ...
//   return Value(std::move(*root));
template <typename T> class LeftToArena {
public:
    template <typename... Args> explicit LeftToArena(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    LeftToArena(const LeftToArena&) = delete;
    LeftToArena& operator=(const LeftToArena&) = delete;

    T& operator*() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    T* operator->() { return &**this; }

private:
    alignas(T) std::byte storage_[sizeof(T)];
};

} // namespace CollectionsVorn

// The standard library hashes only strings with the default allocator; arena
// strings hash their bytes the same way.
template <> struct std::hash<CollectionsVorn::ArenaString> {
    size_t operator()(const CollectionsVorn::ArenaString& s) const noexcept {
        return std::hash<std::string_view>{}(std::string_view(s.data(), s.size()));
    }
};
