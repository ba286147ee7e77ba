/* single_thread_refcounts.h: plain reference counts for the tree-sitter
 * runtime, force-included ahead of its sources.
 *
 * The runtime counts references to its subtrees with atomic instructions so
 * that trees may be copied (ts_tree_copy) and the copies used and freed on
 * several threads at once. No subtree of ours is ever in reach of two
 * threads at once: a tree is never copied and a parser is never given an
 * old tree to reuse, so every subtree belongs to one parser or one tree, and
 * a tree is walked by the thread whose parser made it. What moves to another
 * thread, the tree or the parser (its parse half done) that an interrupted
 * read of a long text gives up, moves whole, to be freed there
 * (freeing_thread.hpp): nothing on the reading thread refers into it any
 * more, and the lock of the freeing thread's queue orders the reading
 * thread's last touch before the freeing thread's first. So a plain
 * increment is enough. Defining the runtime's header guard first makes these
 * definitions stand in for the ones in its src/atomic.h.
 *
 * Whoever lets a subtree be in reach of two threads at once (copies a tree,
 * parses incrementally, or hands a tree or parser to another thread while
 * something on this one still refers into it) must drop this header from
 * the runtime's build. */
#ifndef TREE_SITTER_ATOMIC_H_
#define TREE_SITTER_ATOMIC_H_

#include <stddef.h>
#include <stdint.h>

/* Only the deprecated cancellation flag is read through this; another thread
 * may set it, so it stays a real atomic load. */
static inline size_t atomic_load(const volatile size_t *p) {
  return __atomic_load_n(p, __ATOMIC_RELAXED);
}

static inline uint32_t atomic_inc(volatile uint32_t *p) {
  return ++*(uint32_t *)p;
}

static inline uint32_t atomic_dec(volatile uint32_t *p) {
  return --*(uint32_t *)p;
}

#endif
