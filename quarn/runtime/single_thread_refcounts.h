/* single_thread_refcounts.h: plain reference counts for the tree-sitter
 * runtime, force-included ahead of its sources.
 *
 * The runtime counts references to its subtrees with atomic instructions so
 * that trees may be copied (ts_tree_copy) and the copies used and freed on
 * other threads. Each of our syntax trees is created, walked and freed by one
 * thread and never copied, and a parser is never given an old tree to reuse,
 * so no subtree is ever reachable from two threads and a plain increment is
 * enough. Defining the runtime's header guard first makes these definitions
 * stand in for the ones in its src/atomic.h.
 *
 * Whoever changes that (copies a tree, parses incrementally, or hands a tree
 * to another thread) must drop this header from the runtime's build. */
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
