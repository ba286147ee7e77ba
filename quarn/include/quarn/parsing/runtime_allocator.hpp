// runtime_allocator.hpp: the allocation functions the tree-sitter runtime
// uses: they count what each thread's parses allocate, and meet a request
// that malloc cannot from a reserve instead of ending the process.
#pragma once

#include <sys/mman.h>

#include <tree_sitter/api.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__APPLE__)
#include <malloc/malloc.h>
#else
#include <malloc.h>
#endif

// The runtime's current allocation functions, set by ts_set_allocator.
// Generated grammars declare them the same way, so that external scanners can
// share the runtime's allocator.
extern "C" {
extern void* (*ts_current_malloc)(std::size_t size);
extern void* (*ts_current_calloc)(std::size_t count, std::size_t size);
extern void* (*ts_current_realloc)(void* ptr, std::size_t size);
extern void (*ts_current_free)(void* ptr);
}

namespace ts::detail {

// Memory set aside for the runtime's requests that malloc cannot meet. The
// runtime has no way to fail an allocation: its own functions abort the
// process, and a null pointer would crash it. A parse that runs out instead
// goes on from here until its next progress check (every hundred or so parse
// operations), which stops it; the parser and any tree are freed, and the read
// raises std::bad_alloc (Parser::parseString). A walk that runs out makes its
// few small requests here and is refused once it ends.
//
// Blocks are laid end to end, each after a header that holds its size, and
// the whole reserve is reused once its last block is freed: a failed read
// frees its parser and trees, so a reserve that served it is whole again.
class AllocationReserve {
public:
    // Mapped, not yet touched: it costs address space only until it serves.
    static constexpr std::size_t capacity = std::size_t{64} << 20;

    // The one of this process, mapped by the first call, which
    // install_runtime_allocator makes before any parse.
    static AllocationReserve& instance() {
        static AllocationReserve reserve;
        return reserve;
    }

    bool holds(const void* block) const noexcept {
        const auto* byte = static_cast<const unsigned char*>(block);
        return base_ != nullptr && byte >= base_ && byte < base_ + capacity;
    }

    // Ends the process, as the runtime itself would, once the reserve too is
    // used up: the runtime cannot go on without the memory.
    void* allocate(std::size_t size) noexcept {
        const std::size_t rounded = (size + header - 1) / header * header;
        {
            const std::lock_guard lock(mutex_);
            if (base_ != nullptr && rounded <= capacity - header - used_) {
                unsigned char* block = base_ + used_ + header;
                std::memcpy(block - header, &size, sizeof size);
                used_ += header + rounded;
                ++live_blocks_;
                return block;
            }
        }
        std::fprintf(stderr, "quarn: out of memory: tree-sitter failed to allocate %zu bytes\n",
                     size);
        std::abort();
    }

    std::size_t size_of(const void* block) const noexcept {
        std::size_t size;
        std::memcpy(&size, static_cast<const unsigned char*>(block) - header, sizeof size);
        return size;
    }

    void release(void*) noexcept {
        const std::lock_guard lock(mutex_);
        if (--live_blocks_ == 0) {
            used_ = 0;
        }
    }

private:
    // Keeps every block aligned as malloc's are.
    static constexpr std::size_t header = alignof(std::max_align_t);

    AllocationReserve() {
        void* mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        base_ = mapped == MAP_FAILED ? nullptr : static_cast<unsigned char*>(mapped);
    }

    std::mutex mutex_;
    unsigned char* base_ = nullptr;
    std::size_t used_ = 0;
    std::size_t live_blocks_ = 0;
};

// What the runtime allocated on this thread, for ParseProgress::work.
inline thread_local std::size_t runtime_allocated = 0;
// Whether the runtime has drawn on the reserve on this thread since
// took_from_reserve last asked.
inline thread_local bool drew_on_reserve = false;

// The functions the counting ones hand each request on to: those installed
// before them (a test's, say), except that in place of the runtime's own,
// which abort when malloc fails, they call the C library's.
inline std::atomic<void* (*)(std::size_t)> next_malloc{nullptr};
inline std::atomic<void* (*)(std::size_t, std::size_t)> next_calloc{nullptr};
inline std::atomic<void* (*)(void*, std::size_t)> next_realloc{nullptr};
inline std::atomic<void (*)(void*)> next_free{nullptr};

inline void* from_reserve(std::size_t size) noexcept {
    drew_on_reserve = true;
    return AllocationReserve::instance().allocate(size);
}

inline std::size_t usable_size(void* block) noexcept {
#if defined(__APPLE__)
    return malloc_size(block);
#else
    return malloc_usable_size(block);
#endif
}

inline void* counting_malloc(std::size_t size) {
    runtime_allocated += size;
    void* block = next_malloc.load(std::memory_order_relaxed)(size);
    return block != nullptr || size == 0 ? block : from_reserve(size);
}

inline void* counting_calloc(std::size_t count, std::size_t size) {
    runtime_allocated += count * size;
    void* block = next_calloc.load(std::memory_order_relaxed)(count, size);
    if (block != nullptr || count == 0 || size == 0) {
        return block;
    }
    // The runtime's requests are small counts of small records: no overflow.
    block = from_reserve(count * size);
    std::memset(block, 0, count * size);
    return block;
}

inline void counting_free(void* block) {
    AllocationReserve& reserve = AllocationReserve::instance();
    if (reserve.holds(block)) {
        reserve.release(block);
    } else {
        next_free.load(std::memory_order_relaxed)(block);
    }
}

// A reallocation counts its new size whole: growing arrays double, so this
// at most doubles their share. A block moves between the heap and the reserve
// by copying, as much of it as both places hold.
inline void* counting_realloc(void* block, std::size_t size) {
    AllocationReserve& reserve = AllocationReserve::instance();
    if (block == nullptr || size == 0 || !reserve.holds(block)) {
        runtime_allocated += size;
        void* moved = next_realloc.load(std::memory_order_relaxed)(block, size);
        if (moved != nullptr || size == 0) {
            return moved;
        }
        moved = from_reserve(size);
        if (block != nullptr) {
            std::memcpy(moved, block, std::min(size, usable_size(block)));
            next_free.load(std::memory_order_relaxed)(block);
        }
        return moved;
    }
    void* moved = counting_malloc(size);
    std::memcpy(moved, block, std::min(size, reserve.size_of(block)));
    reserve.release(block);
    return moved;
}

// Puts the counting functions in front of the runtime's current allocator,
// again if someone has called ts_set_allocator since. Freeing a block stays
// with the allocator that allocated it.
inline void install_runtime_allocator() {
    static std::mutex installing;
    const std::lock_guard lock(installing);
    if (ts_current_malloc == &counting_malloc) {
        return;
    }
    AllocationReserve::instance();
    const auto installed_malloc = ts_current_malloc;
    const auto installed_calloc = ts_current_calloc;
    const auto installed_realloc = ts_current_realloc;
    const auto installed_free = ts_current_free;
    // Null pointers stand for the runtime's own functions.
    ts_set_allocator(nullptr, nullptr, nullptr, nullptr);
    next_malloc.store(installed_malloc == ts_current_malloc ? &std::malloc : installed_malloc);
    next_calloc.store(installed_calloc == ts_current_calloc ? &std::calloc : installed_calloc);
    next_realloc.store(installed_realloc == ts_current_realloc ? &std::realloc
                                                                : installed_realloc);
    next_free.store(installed_free);
    ts_set_allocator(&counting_malloc, &counting_calloc, &counting_realloc, &counting_free);
}

// Whether the runtime has drawn on the reserve on this thread since the last
// call; the answer is given once.
inline bool took_from_reserve() noexcept {
    const bool took = drew_on_reserve;
    drew_on_reserve = false;
    return took;
}

} // namespace ts::detail
