/* runtime.c: the tree-sitter runtime, compiled as one unit, and what our
 * progress hooks ask of a parse in progress that its public API does not
 * tell.
 *
 * The runtime's has_error is updated only while it recovers, and it recovers
 * from an error such as `let` at the start of a text within a token or two,
 * after which the flag says nothing of it until the end of the text. A strict
 * reader that refuses any error wants to know as soon as every tree the parse
 * can still give holds one. */
#include "lib.c"

/* Declared in quarn/include/quarn/cpp_tree_sitter.hpp. */
bool quarn_ts_parser_every_tree_has_error(const TSParser *self);

/* Every stack version that is still parsing carries a syntax error (an error
 * node, or a token inserted as missing), and no tree without one has been
 * finished. Versions only split off from existing ones, and the cost of an
 * error stays in every node built over it, so from then on any tree the parse
 * gives has an error. A version halts when it has been accepted or given up;
 * an accepted one left its tree in finished_tree. */
bool quarn_ts_parser_every_tree_has_error(const TSParser *self) {
  if (self->finished_tree.ptr && ts_subtree_error_cost(self->finished_tree) == 0) {
    return false;
  }
  bool any_parsing = false;
  for (unsigned version = 0; version < ts_stack_version_count(self->stack); version++) {
    if (ts_stack_is_halted(self->stack, version)) {
      continue;
    }
    if (ts_stack_error_cost(self->stack, version) == 0) {
      return false;
    }
    any_parsing = true;
  }
  return any_parsing;
}
