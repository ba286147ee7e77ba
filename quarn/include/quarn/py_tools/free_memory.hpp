// free_memory.hpp: giving the memory of a large read back to the system.
#pragma once

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Quarn {

// Reads of at least this many bytes of text free enough memory on their way
// out to be worth handing back to the system.
inline constexpr std::size_t large_read_bytes = std::size_t{1} << 20;

// Returns the free memory of the C heap to the system. glibc keeps memory
// freed in the middle of its heap (a syntax tree's nodes, outgrown arena
// blocks) for later requests, and after freeing a large mapped block it
// raises the size below which it serves requests from the heap, so without
// this a process would keep the peak of its largest read. Costs a walk over
// the heap's free lists: call it after large reads only.
inline void return_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace Quarn
