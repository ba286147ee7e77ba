// cpp_tree_sitter.hpp: owners and accessors over the tree-sitter runtime.
//
// The runtime hands out raw handles (parser, tree, cursor) that must be freed
// explicitly; the classes here own them so that every path, exceptions
// included, releases them. Nodes are plain records copied by value, and node
// text is a view into the caller's source, so walking a tree copies nothing.
#pragma once

#include <tree_sitter/api.h>

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quarn/parsing/freeing_thread.hpp"
#include "quarn/parsing/input_size.hpp"
#include "quarn/parsing/runtime_allocator.hpp"

// quarn/runtime/runtime.c, compiled with the runtime.
extern "C" bool quarn_ts_parser_every_tree_has_error(const TSParser* self);
extern "C" std::uint32_t quarn_ts_parser_lookahead_end(const TSParser* self);
extern "C" int quarn_ts_language_advance(const TSLanguage* self, TSStateId* stack,
                                         std::uint32_t* depth, std::uint32_t capacity,
                                         TSSymbol symbol);
extern "C" bool quarn_ts_language_reduces_before(const TSLanguage* self, TSStateId state,
                                                 TSSymbol symbol);
extern "C" std::uint32_t quarn_ts_language_token_count(const TSLanguage* self);

namespace ts {

using Symbol = TSSymbol;
using FieldId = TSFieldId;
using Version = std::uint32_t;

template <typename T> struct Extent {
    T start;
    T end;
};

// A grammar's language record. Static data of the grammar's parser source,
// never freed, so this is a plain non-owning copyable value.
struct Language {
    const TSLanguage* impl;

    explicit Language(const TSLanguage* language) : impl(language) {}

    Version getAbiVersion() const { return ts_language_abi_version(impl); }

    // The symbols that may come next in a parse state, as an error message
    // names what was expected there.
    std::string_view getSymbolName(Symbol symbol) const {
        const char* name = ts_language_symbol_name(impl, symbol);
        return name != nullptr ? name : "";
    }

    std::vector<Symbol> getValidSymbols(std::uint16_t state) const {
        std::vector<Symbol> symbols;
        const std::unique_ptr<TSLookaheadIterator, decltype(&ts_lookahead_iterator_delete)>
            lookahead(ts_lookahead_iterator_new(impl, state), &ts_lookahead_iterator_delete);
        while (lookahead && ts_lookahead_iterator_next(lookahead.get())) {
            symbols.push_back(ts_lookahead_iterator_current_symbol(lookahead.get()));
        }
        return symbols;
    }

    // The parse states of a parse replayed by advance(), the first at the
    // bottom: `depth` of them, in room that only grows.
    struct ParseStack {
        std::vector<TSStateId> room;
        std::uint32_t depth = 0;

        explicit ParseStack(TSStateId first) : room{first}, depth(1) {}
        TSStateId top() const { return room[depth - 1]; }
    };

    // What the parser does with a lookahead token in the state on top of
    // `stack`, which the table's reductions and the shift of the token
    // leave as the parser's stack would be: a token that the grammar has no
    // action for there is where a parse meets a syntax error. The end of the
    // text is symbol 0.
    enum class Advance : int { no_action = 0, shifted = 1, extra = 2, accepted = 3 };
    Advance advance(ParseStack& stack, Symbol symbol) const {
        // Room for the shift and for reductions of no children before it.
        const std::size_t room = stack.depth + 1 + ts_language_symbol_count(impl);
        if (stack.room.size() < room) {
            stack.room.resize(std::max(room, 2 * stack.room.size()));
        }
        return static_cast<Advance>(
            quarn_ts_language_advance(impl, stack.room.data(), &stack.depth,
                                      static_cast<std::uint32_t>(stack.room.size()), symbol));
    }

    // Symbols below this are tokens, 0 the end of the text; rules follow.
    Symbol getTokenCount() const {
        return static_cast<Symbol>(quarn_ts_language_token_count(impl));
    }

    // The parser's first action for a lookahead token in `state` is a
    // reduction: the token follows what stands before it.
    bool reducesBefore(TSStateId state, Symbol symbol) const {
        return quarn_ts_language_reduces_before(impl, state, symbol);
    }
};

class Cursor;

class Node {
public:
    TSNode impl;

    explicit Node(TSNode node) : impl(node) {}

    bool isNull() const { return ts_node_is_null(impl); }
    bool isNamed() const { return ts_node_is_named(impl); }
    bool hasError() const { return ts_node_has_error(impl); }
    // An error node: text the parser skipped, or a subtree it gave up on.
    bool isError() const { return ts_node_is_error(impl); }
    // A zero-width token the parser assumed in order to go on.
    bool isMissing() const { return ts_node_is_missing(impl); }
    // The parse state the node was built in; with Language::getValidSymbols
    // it tells what the grammar allowed at that point.
    std::uint16_t getParseState() const { return ts_node_parse_state(impl); }

    // Fields that sit on a hidden child rule are answered by this node too.
    // An absent field yields a node for which isNull() is true.
    Node getChildByFieldName(std::string_view name) const {
        return Node(ts_node_child_by_field_name(impl, name.data(),
                                                static_cast<std::uint32_t>(name.size())));
    }
    // The same by the field's number (a grammar's ast_symbols.hpp), which
    // spares a search of the grammar's field names per node.
    Node getChildByFieldId(FieldId field) const {
        return Node(ts_node_child_by_field_id(impl, field));
    }

    // Error nodes report 65535 (the runtime's error symbol).
    Symbol getSymbol() const { return ts_node_symbol(impl); }
    // The symbol as the parse table knows it: tokens that share a name (an
    // opening and a closing quote) differ here but not in getSymbol().
    Symbol getGrammarSymbol() const { return ts_node_grammar_symbol(impl); }

    Extent<unsigned int> getByteRange() const {
        return {ts_node_start_byte(impl), ts_node_end_byte(impl)};
    }

    // The node's text, provided `source` is the text that was parsed.
    std::string_view getSourceRange(std::string_view source) const {
        const auto range = getByteRange();
        return source.substr(range.start, range.end - range.start);
    }

    // Counted when the tree is built, so asking costs nothing. Comments
    // count too.
    std::uint32_t getNamedChildCount() const { return ts_node_named_child_count(impl); }

    Cursor getCursor() const;

    // A null node for the root.
    Node getParent() const { return Node(ts_node_parent(impl)); }

    // Diagnostics; the readers compare symbols, not names.
    std::string_view getType() const { return ts_node_type(impl); }

    // The runtime's s-expression of the subtree (named nodes, fields,
    // ERROR and MISSING markers). The runtime allocates the text with its
    // allocator, which is malloc unless ts_set_allocator installed another
    // malloc-compatible one.
    std::string getSExpr() const {
        const std::unique_ptr<char, decltype(&std::free)> text(ts_node_string(impl), &std::free);
        return text ? std::string(text.get()) : std::string();
    }
};

class Cursor {
public:
    TSTreeCursor impl;

    explicit Cursor(const Node& node) : impl(ts_tree_cursor_new(node.impl)) {}

    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // A moved-from cursor holds no tree and is not deleted again.
    Cursor(Cursor&& other) noexcept : impl(other.impl) { other.impl = TSTreeCursor{}; }
    Cursor& operator=(Cursor&& other) noexcept {
        if (this != &other) {
            release();
            impl = other.impl;
            other.impl = TSTreeCursor{};
        }
        return *this;
    }

    ~Cursor() { release(); }

    // False when the node has no visible child.
    bool gotoFirstChild() { return ts_tree_cursor_goto_first_child(&impl); }
    // False after the last sibling.
    bool gotoNextSibling() { return ts_tree_cursor_goto_next_sibling(&impl); }
    // False at the node the cursor was made for.
    bool gotoParent() { return ts_tree_cursor_goto_parent(&impl); }
    Node getCurrentNode() const { return Node(ts_tree_cursor_current_node(&impl)); }

private:
    void release() noexcept {
        if (impl.tree != nullptr) {
            ts_tree_cursor_delete(&impl);
            impl = TSTreeCursor{};
        }
    }
};

inline Cursor Node::getCursor() const {
    return Cursor(*this);
}

// Owns a syntax tree. There is no copy (ts_tree_copy) and no incremental
// reparse: the runtime is built with plain, not atomic, reference counts
// (quarn/runtime/single_thread_refcounts.h), which holds only while no
// subtree is in reach of two threads at once. The tree is walked on the
// thread that parsed it; the Deleter may hand it, whole and referred to by
// nothing else, to the freeing thread.
class Tree {
public:
    // A large tree given up as an exception passes, when Ctrl-C stops the
    // walk of its read say, is freed on another thread, so that the
    // exception reaches the caller at once (freeing_thread.hpp).
    struct Deleter {
        void operator()(TSTree* tree) const noexcept {
            if (std::uncaught_exceptions() > 0 &&
                ts_node_end_byte(ts_tree_root_node(tree)) >= Quarn::free_elsewhere_from) {
                Quarn::free_later<&ts_tree_delete>(tree);
            } else {
                ts_tree_delete(tree);
            }
        }
    };

    std::unique_ptr<TSTree, Deleter> impl;

    explicit Tree(TSTree* tree) : impl(tree) {}

    Node getRootNode() const { return Node(ts_tree_root_node(impl.get())); }
};

// How far a parse has come, as a progress hook sees it.
struct ParseProgress {
    // Where the parser is reading.
    std::uint32_t byte_offset;
    // Every path the parser follows is recovering from a syntax error. The
    // runtime updates it when it recovers, so it can lag behind a new error.
    bool has_error;
    // Bytes the runtime has allocated since the parse began. Error recovery
    // rebuilds its error nodes whole each time one grows, so its time grows
    // with this figure, while the count of parse operations stays linear.
    std::size_t work;
    // Whatever tree the parse gives will hold a syntax error: every path it
    // follows has met one. Unlike has_error it stays true once the parser
    // has recovered, which it may do a token or two after an error that it
    // then reports no more. False promises nothing: it is false while the
    // runtime balances the finished tree, whatever that holds.
    bool tree_has_error;
    // The end of the token the parser is looking at, the lookahead of its
    // current step (0 when it has read none). Recovering from an error, the
    // parser may wrap the tokens it has read in an error node, but it never
    // goes back to read the text before the byte it had reached: once it has
    // met an error, the token at fault starts before this byte, and every
    // token it read before that one ends here at the latest.
    std::uint32_t lookahead_end = 0;
};

// A progress hook: given the progress, true stops the parse.
template <typename Hook>
concept ProgressHook = std::invocable<Hook&, const ParseProgress&> &&
                       std::convertible_to<std::invoke_result_t<Hook&, const ParseProgress&>, bool>;

namespace detail {

// A text handed to the runtime whole, as ts_parser_parse_string does.
inline const char* read_whole(void* payload, std::uint32_t byte_index, TSPoint,
                              std::uint32_t* bytes_read) {
    const auto* source = static_cast<const std::string_view*>(payload);
    if (byte_index >= source->size()) {
        *bytes_read = 0;
        return "";
    }
    *bytes_read = static_cast<std::uint32_t>(source->size() - byte_index);
    return source->data() + byte_index;
}

} // namespace detail

// The points (rows and byte columns) of bytes further and further on in a
// text, as the ranges of Parser::parseRanges name them beside their bytes.
//
//   PointCursor points(source);
//   const TSRange head = points.range(0, open), tail = points.range(close, end);
class PointCursor {
public:
    explicit PointCursor(std::string_view source) : source_(source) {}

    TSRange range(std::uint32_t start, std::uint32_t end) {
        const TSPoint start_point = at(start);
        return TSRange{start_point, at(end), start, end};
    }

    // `byte` may not come before a byte asked for earlier.
    TSPoint at(std::uint32_t byte) {
        for (; byte_ < byte; ++byte_) {
            point_ = source_[byte_] == '\n' ? TSPoint{point_.row + 1, 0}
                                             : TSPoint{point_.row, point_.column + 1};
        }
        return point_;
    }

private:
    std::string_view source_;
    std::uint32_t byte_ = 0;
    TSPoint point_{0, 0};
};

// Raises std::bad_alloc when the runtime has run out of memory on this thread
// since the last call (runtime_allocator.hpp): a parse raises it itself, and
// a read calls this once its walk of the tree is done, whose runtime cursors
// may have run out as well.
inline void throwIfMemoryRanShort() {
    if (detail::took_from_reserve()) {
        throw std::bad_alloc();
    }
}

class Parser {
public:
    struct Deleter {
        void operator()(TSParser* parser) const noexcept { ts_parser_delete(parser); }
    };

    std::unique_ptr<TSParser, Deleter> impl;

    // The runtime refuses a language whose ABI version it does not support;
    // parsing with no language would silently yield no tree, so fail here.
    explicit Parser(Language language) : impl(ts_parser_new()) {
        if (!ts_parser_set_language(impl.get(), language.impl)) {
            throw std::runtime_error(
                "tree-sitter: the runtime does not accept the grammar (language ABI version " +
                std::to_string(language.getAbiVersion()) + ", supported " +
                std::to_string(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION) + " to " +
                std::to_string(TREE_SITTER_LANGUAGE_VERSION) + ")");
        }
    }

    // A fresh, non-incremental parse of the whole text. The runtime counts
    // bytes in 32 bits, so a text of 4 GiB or more raises Quarn::InputTooLarge
    // instead of being read as a shorter one.
    Tree parseString(std::string_view source) {
        Quarn::check_input_size(source.size());
        detail::install_runtime_allocator();
        throwIfMemoryRanShort();
        TSTree* tree = ts_parser_parse_string(impl.get(), nullptr, source.data(),
                                              static_cast<std::uint32_t>(source.size()));
        refuseIfRanShort(tree);
        return own(tree);
    }

    // The same parse, consulting `should_stop` every hundred or so parse
    // operations. When it returns true the parse is abandoned and the result
    // is empty; when it throws, the parse is abandoned and the exception
    // passes on once the runtime is out of the way. Either way the parser is
    // ready for the next text.
    //
    //   auto tree = parser.parseString(text, [](const ts::ParseProgress& p) {
    //       return p.has_error;  // stop at the first syntax error
    //   });
    template <ProgressHook Hook>
    std::optional<Tree> parseString(std::string_view source, Hook&& should_stop) {
        Quarn::check_input_size(source.size());
        detail::install_runtime_allocator();
        throwIfMemoryRanShort();

        struct Watch {
            Hook& hook;
            const TSParser* parser;
            std::size_t allocated_before;
            std::uint32_t reached = 0;
            bool stopped = false;
            std::exception_ptr failure;
        } watch{should_stop, impl.get(), detail::runtime_allocated, 0, false, nullptr};

        // Called from the runtime's C code, so nothing may propagate out of it.
        auto consult = [](TSParseState* state) -> bool {
            auto& w = *static_cast<Watch*>(state->payload);
            const std::size_t allocated = detail::runtime_allocated;
            w.reached = state->current_byte_offset;
            if (detail::drew_on_reserve) {
                return true;
            }
            try {
                w.stopped = static_cast<bool>(
                    w.hook(ParseProgress{state->current_byte_offset, state->has_error,
                                         allocated - w.allocated_before,
                                         quarn_ts_parser_every_tree_has_error(w.parser),
                                         quarn_ts_parser_lookahead_end(w.parser)}));
            } catch (...) {
                w.failure = std::current_exception();
                w.stopped = true;
            }
            // What the hook parsed itself, a read made by a signal handler
            // it ran say, is no work of this parse.
            detail::runtime_allocated = allocated;
            return w.stopped;
        };
        TSInput input{&source, &detail::read_whole, TSInputEncodingUTF8, nullptr};
        TSTree* tree = ts_parser_parse_with_options(impl.get(), nullptr, input,
                                                    TSParseOptions{&watch, consult});
        refuseIfRanShort(tree);
        if (tree != nullptr || !watch.stopped) {
            return own(tree);
        }
        if (watch.failure) {
            abandon(watch.reached);
            std::rethrow_exception(watch.failure);
        }
        // An abandoned parse would otherwise resume with the next call.
        ts_parser_reset(impl.get());
        return std::nullopt;
    }

    // parseString of the bytes [start, end) of `source` alone, as if they
    // were the whole text, with the nodes at their offsets in `source`.
    template <ProgressHook Hook>
    std::optional<Tree> parseRange(std::string_view source, std::uint32_t start,
                                   std::uint32_t end, Hook&& should_stop) {
        // Points are not read back, only bytes; the range starts a line.
        const TSRange range{TSPoint{0, 0}, TSPoint{UINT32_MAX, UINT32_MAX}, start, end};
        return parseRanges(source, std::span(&range, 1), should_stop);
    }

    // parseString of the text that `ranges` of `source` make together, in
    // the order of the text, nodes at their offsets in `source`. The
    // runtime moves to each range's start point as it moves to its bytes.
    template <ProgressHook Hook>
    std::optional<Tree> parseRanges(std::string_view source, std::span<const TSRange> ranges,
                                    Hook&& should_stop) {
        if (!ts_parser_set_included_ranges(impl.get(), ranges.data(),
                                           static_cast<std::uint32_t>(ranges.size()))) {
            throw std::invalid_argument("tree-sitter: invalid byte range to parse");
        }
        // The next parse reads the whole text again, however this one ends.
        struct WholeTextAfter {
            Parser& parser;
            ~WholeTextAfter() { ts_parser_set_included_ranges(parser.impl.get(), nullptr, 0); }
        } whole_text_after{*this};
        return parseString(source, should_stop);
    }

private:
    // After a parse that ran out of memory (throwIfMemoryRanShort), frees
    // `tree` and the parser and throws std::bad_alloc.
    void refuseIfRanShort(TSTree* tree) {
        if (detail::took_from_reserve()) {
            ts_tree_delete(tree);
            renew();
            throw std::bad_alloc();
        }
    }

    // A parser that drew on the reserve of the runtime's allocator may hold
    // blocks of it in its stacks, which a reset would keep: it is freed
    // whole, and a new one takes its place.
    void renew() {
        const TSLanguage* language = ts_parser_language(impl.get());
        impl.reset(ts_parser_new());
        ts_parser_set_language(impl.get(), language);
        detail::took_from_reserve();
    }

    // Drops a parse stopped by an exception after `reached` bytes. A long
    // one leaves a partial tree as large as the text read: the parser goes
    // to be freed with it on another thread, and a new one takes its place.
    void abandon(std::uint32_t reached) {
        if (reached >= Quarn::free_elsewhere_from) {
            TSParser* fresh = ts_parser_new();
            if (fresh != nullptr && ts_parser_set_language(fresh, ts_parser_language(impl.get()))) {
                Quarn::free_later<&ts_parser_delete>(impl.release());
                impl.reset(fresh);
                return;
            }
            ts_parser_delete(fresh);
        }
        ts_parser_reset(impl.get());
    }

    static Tree own(TSTree* tree) {
        if (tree == nullptr) {
            throw std::runtime_error("tree-sitter: the parser returned no syntax tree");
        }
        return Tree(tree);
    }
};

// Marks the end of a child walk; a ChildIterator equals it once exhausted.
struct ChildIteratorSentinel {};

// Walks a node's visible children with one runtime cursor, which is released
// with the iterator when the loop ends, by exception or otherwise.
struct ChildIterator {
    Cursor cursor;
    bool atEnd;

    explicit ChildIterator(const Node& node)
        : cursor(node.getCursor()), atEnd(!cursor.gotoFirstChild()) {}

    Node operator*() const { return cursor.getCurrentNode(); }

    ChildIterator& operator++() {
        atEnd = !cursor.gotoNextSibling();
        return *this;
    }

    friend bool operator==(const ChildIterator& it, ChildIteratorSentinel) { return it.atEnd; }
};

// The one way children are visited:
//   for (ts::Node child : ts::Children{node}) { ... }
// The children of hidden rules appear in place of their hidden parent. An
// aggregate, so that a temporary node given to it lives as long as the loop.
struct Children {
    const Node& node;

    ChildIterator begin() const { return ChildIterator(node); }
    ChildIteratorSentinel end() const { return {}; }
};

// Calls visit(token) for each token under `node` (each visible node without
// visible children, `node` itself if it has none) in document order, until
// visit returns false. One cursor and no recursion, so that trees of any
// depth are safe.
template <typename Visit> void forEachToken(const Node& node, Visit&& visit) {
    Cursor cursor = node.getCursor();
    for (;;) {
        if (!cursor.gotoFirstChild()) {
            if (!visit(cursor.getCurrentNode())) {
                return;
            }
            while (!cursor.gotoNextSibling()) {
                if (!cursor.gotoParent()) {
                    return;
                }
            }
        }
    }
}

// The first error or missing node of the tree under `node` in document
// order: where a parse went wrong first. A token that went missing inside a
// hidden rule has no node of its own; then the visible node holding it is
// returned. A null node when there is no error.
inline Node findFirstError(const Node& node) {
    if (!node.hasError()) {
        return Node(TSNode{});
    }
    Node current = node;
    while (!current.isError() && !current.isMissing()) {
        Node next = current;
        for (Node child : Children{current}) {
            if (child.hasError()) {
                next = child;
                break;
            }
        }
        if (next.impl.id == current.impl.id) {
            break;
        }
        current = next;
    }
    return current;
}

} // namespace ts
