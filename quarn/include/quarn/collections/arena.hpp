#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quarn/collections/fwd.hpp"

namespace CollectionsVorn {

// Bump-pointer allocator: hands out consecutive pieces of large zero-filled
// blocks and frees nothing until reset() or destruction. A document tree lives
// wholly in one arena, so releasing it is one reset.
class Arena {
public:
    explicit Arena(size_t block_size) : block_size_(block_size) { add_block(block_size); }

    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    void* alloc(size_t size, size_t alignment) {
        // Padding is consumed even if the request then moves to a new block.
        offset_ = align_up(offset_, alignment);
        if (offset_ + size > current_capacity()) {
            add_block(size);
        }
        void* result = current_block() + offset_;
        offset_ += size;
        total_allocated_ += size;
        return result;
    }

    // Makes all memory reusable. Several blocks are consolidated into one as
    // large as all of them, so that the next document of similar size fits in
    // a single block. The new block is allocated before the old ones go, so an
    // out-of-memory failure leaves the arena as it was.
    void reset() {
        if (blocks_.size() >= 2) {
            size_t total = 0;
            for (const Block& block : blocks_) {
                total += block.size;
            }
            Block consolidated = make_block(total);
            blocks_.clear();
            blocks_.push_back(std::move(consolidated));
        }
        offset_ = 0;
        total_allocated_ = 0;
    }

    size_t total_allocated() const { return total_allocated_; }
    size_t block_count() const { return blocks_.size(); }
    size_t block_size() const { return block_size_; }

private:
    struct Block {
        std::unique_ptr<std::byte[]> data;
        size_t size;
    };

    Block make_block(size_t min_size) const {
        size_t size = std::max(block_size_, min_size);
        // Value-initialised array: every block starts zero-filled.
        return Block{std::make_unique<std::byte[]>(size), size};
    }

    void add_block(size_t min_size) {
        Block block = make_block(min_size);
        blocks_.push_back(std::move(block));
        offset_ = 0;
    }

    std::byte* current_block() { return blocks_.back().data.get(); }
    size_t current_capacity() const { return blocks_.back().size; }

    static size_t align_up(size_t n, size_t alignment) {
        return (n + alignment - 1) & ~(alignment - 1);
    }

    std::vector<Block> blocks_;
    size_t block_size_;
    size_t offset_ = 0;
    size_t total_allocated_ = 0;
};

// Standard allocator over an Arena, so that standard containers can live in it.
// deallocate() does nothing: the arena owns the memory.
template <typename T> class ArenaAllocator {
public:
    using value_type = T;

    ArenaAllocator(Arena& arena) : arena_(&arena) {}
    template <typename U> ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.arena()) {}

    T* allocate(size_t n) { return static_cast<T*>(arena_->alloc(n * sizeof(T), alignof(T))); }
    void deallocate(T*, size_t) {}

    Arena* arena() const { return arena_; }

    template <typename U> bool operator==(const ArenaAllocator<U>& other) const {
        return arena_ == other.arena();
    }

private:
    Arena* arena_;
};

template <typename T> using ArenaAlloc = ArenaAllocator<T>;

using ArenaString = std::basic_string<char, std::char_traits<char>, ArenaAllocator<char>>;

} // namespace CollectionsVorn

// The standard library hashes only strings with the default allocator; arena
// strings hash their bytes the same way.
template <> struct std::hash<CollectionsVorn::ArenaString> {
    size_t operator()(const CollectionsVorn::ArenaString& s) const noexcept {
        return std::hash<std::string_view>{}(std::string_view(s.data(), s.size()));
    }
};
