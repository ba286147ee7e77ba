/* runtime.c: the tree-sitter runtime, compiled as one unit, and what our
 * progress hooks ask of a parse in progress and our syntax errors ask of a
 * grammar's parse table that its public API does not tell.
 *
 * The runtime's has_error is updated only while it recovers, and it recovers
 * from an error such as `let` at the start of a text within a token or two,
 * after which the flag says nothing of it until the end of the text. A strict
 * reader that refuses any error wants to know as soon as every tree the parse
 * can still give holds one, and how far into the text the parse has read. */
#include "lib.c"

/* Declared in quarn/include/quarn/cpp_tree_sitter.hpp. */
bool quarn_ts_parser_every_tree_has_error(const TSParser *self);
uint32_t quarn_ts_parser_lookahead_end(const TSParser *self);
int quarn_ts_language_advance(const TSLanguage *self, TSStateId *stack, uint32_t *depth,
                              uint32_t capacity, TSSymbol symbol);
bool quarn_ts_language_reduces_before(const TSLanguage *self, TSStateId state, TSSymbol symbol);
uint32_t quarn_ts_language_token_count(const TSLanguage *self);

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

/* The end of the token that the parser read last, blanks before it
 * included: at a progress check, the lookahead of the step under way; 0
 * before the first. The parser keeps the token it lexed last, with the byte
 * where it began to read it, until it lexes the next one. */
uint32_t quarn_ts_parser_lookahead_end(const TSParser *self) {
  const TokenCache *cache = &self->token_cache;
  return cache->token.ptr ? cache->byte_index + ts_subtree_total_bytes(cache->token) : 0;
}

/* What the parser does with a lookahead token of `symbol` (0 for the end of
 * the text) in the parse state on top of `stack`, which holds `*depth`
 * states, the first one at the bottom, in room for `capacity`: the
 * reductions that the parse table calls for, then the shift, leaving the
 * stack as the parser's would be. A reduction of no children adds a state,
 * as the shift does; there are never more of those in a row than the
 * grammar has symbols, which is room enough beyond the states there are. The public API tells the shifts of tokens
 * only; what the parser reduces before a token, and so whether the token can
 * follow at all, the table alone tells.
 *
 * Returns 1 when the token is shifted, 2 when it is an extra (a comment),
 * which leaves the states as they are, 3 when it is the end of the text and
 * the text is accepted, and 0 when the parser finds no action for it: that
 * is where it meets a syntax error. A token with several actions in a state
 * (a conflict that the parser resolves by following several versions of the
 * parse) is taken as the parser's first version takes it: shifted if one
 * action shifts it, else by the last reduction. */
int quarn_ts_language_advance(const TSLanguage *self, TSStateId *stack, uint32_t *depth,
                              uint32_t capacity, TSSymbol symbol) {
  for (;;) {
    TableEntry entry;
    ts_language_table_entry(self, stack[*depth - 1], symbol, &entry);
    const TSParseAction *reduction = NULL;
    for (uint32_t i = 0; i < entry.action_count; i++) {
      const TSParseAction *action = &entry.actions[i];
      switch (action->type) {
        case TSParseActionTypeShift:
          if (action->shift.repetition) break;
          if (action->shift.extra) return 2;
          if (*depth == capacity) return 0;
          stack[(*depth)++] = action->shift.state;
          return 1;
        case TSParseActionTypeReduce:
          reduction = action;
          break;
        case TSParseActionTypeAccept:
          return 3;
        case TSParseActionTypeRecover:
          return 0;
      }
    }
    /* The bottom state stays: no reduction of a parse from its start takes
     * it. */
    if (reduction == NULL || reduction->reduce.child_count >= *depth) return 0;
    if (reduction->reduce.child_count == 0 && *depth == capacity) return 0;
    *depth -= reduction->reduce.child_count;
    stack[*depth] = ts_language_next_state(self, stack[*depth - 1], reduction->reduce.symbol);
    (*depth)++;
  }
}

/* The first thing the parser does with a lookahead token of `symbol` in
 * `state` is a reduction: the token follows what stands before it, rather
 * than going on with it. */
bool quarn_ts_language_reduces_before(const TSLanguage *self, TSStateId state, TSSymbol symbol) {
  return ts_language_has_reduce_action(self, state, symbol);
}

/* Symbols below this are tokens, the end of the text (0) among them; the
 * rest are rules. */
uint32_t quarn_ts_language_token_count(const TSLanguage *self) {
  return self->token_count;
}
