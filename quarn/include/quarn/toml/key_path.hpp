// key_path.hpp: TOML key paths read from syntax nodes, and the report of where one is defined.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/toml/ast_symbols.hpp"
#include "quarn/toml/read_checks.hpp"
#include "quarn/toml/string_literals.hpp"
#include "quarn/toml/value.hpp"

namespace Quarn::Toml {

// A key of a path, with the byte where it stands for error messages. The
// name is a view of the text, or of the arena for a key with escapes, so
// that a path holds no memory of its own but its vector.
struct Key {
    std::string_view name;
    uint32_t at;
};
using KeyPath = std::vector<Key>;

using Span = ts::Extent<unsigned int>;

// A place in a document that defines a key path, as DocumentWalk
// (document_walk.hpp) reports it: a [header] or [[header]], whose path runs
// from the root table, or a pair, whose path runs from the table it is in
// (the root table or its section's) and whose dotted keys define the tables
// of its prefix. The pairs of an inline table are part of its pair's value,
// which defines that table whole. Only places the walk reads are reported:
// recovery leaves out what broken text may have misplaced (recovery.hpp).
struct Definition {
    enum class By : std::uint8_t { table_header, array_header, pair };

    By by;
    // Valid for the call it is reported to.
    const KeyPath& path;
    // The section (its header line and its pairs) or the pair, each through
    // its last line ending, which takes a comment on the line and the blank
    // and comment-only lines after it.
    ts::Node node;
    // The key path as written: a header's name, a pair's key.
    ts::Node keys;

    Span span() const { return node.getByteRange(); }
    Span keys_span() const { return keys.getByteRange(); }
};

// Stands for the pairs of a section in DefinitionListener's requirements.
template <typename Table> struct AnySectionPairs {
    void operator()(Table) const {}
};

// What a walk reports definitions to. A listener knows each table that pairs
// are read into by a Table of its own: the root table is the one it gives
// the walk, and it makes the others of the headers it is told of.
//
//   table_header(root, header, pairs)  a [header] under `root`; the
//       listener calls pairs(table) once, for the table whose pairs the
//       section holds, or leaves them unread.
//   array_header(root, header, pairs)  the same for a [[header]].
//   pair(table, pair, value)           a pair in `table`, and its value node.
//
// The value builder (value_builder.hpp) is one: its tables are those of the
// document's value. A listener that only needs where each path is defined,
// and every byte span that defines it, can take its tables to be the
// headers' paths and ignore the values.
template <typename Listener>
concept DefinitionListener = requires(Listener& listener, typename Listener::Table table,
                                      const Definition& definition, ts::Node value,
                                      const AnySectionPairs<typename Listener::Table>& pairs) {
    listener.table_header(table, definition, pairs);
    listener.array_header(table, definition, pairs);
    listener.pair(table, definition, value);
};

// Reads key paths into buffers that each read lends it, one per level.
// Each level keeps its vector from one path to the next, so that reading
// keys allocates nothing once the first few pairs are read. A path is used
// up before another is read at its level, and whatever is read meanwhile (a
// pair's value, a section's pairs) is read at deeper levels: a header's path
// at header_level, a section's pairs at section_level, and an inline table's
// at its depth in the document (2 or more).
class KeyPaths {
public:
    static constexpr int header_level = 0;
    static constexpr int section_level = 1;

    // `buffers` (a deque, so that a level's vector stays where it is as
    // deeper levels are added) and `arena`, where keys with escapes are
    // decoded to, must outlive this.
    KeyPaths(std::deque<KeyPath>& buffers, std::string_view source, Arena& arena, ReadChecks checks)
        : buffers_(buffers), source_(source), arena_(arena), checks_(checks) {}

    // The keys of `node`, a bare, quoted or dotted key, read at `level`.
    const KeyPath& read(ts::Node node, int level) {
        KeyPath& parts = buffer(level);
        collect(node, parts);
        return parts;
    }

private:
    // Out of line, as the walks that read key paths recurse.
    [[gnu::noinline]] KeyPath& buffer(int level) {
        while (buffers_.size() <= static_cast<size_t>(level)) {
            buffers_.emplace_back();
        }
        KeyPath& path = buffers_[static_cast<size_t>(level)];
        path.clear();
        return path;
    }

    // Dotted keys nest to the left (`a.b.c` is `(a.b).c`), so the recursion
    // yields the parts in source order; one level per dot.
    void collect(ts::Node node, KeyPath& parts, int depth = 0) {
        if (node.getSymbol() != sym::sym_dotted_key) {
            parts.push_back(Key{name_of(node), node.getByteRange().start});
            return;
        }
        checks_.check_descent(node.getByteRange().start, depth + 1);
        for (ts::Node child : ts::Children{node}) {
            if (!child.isNamed()) {
                continue;
            }
            switch (child.getSymbol()) {
            case sym::sym_bare_key:
            case sym::sym_quoted_key:
                parts.push_back(Key{name_of(child), child.getByteRange().start});
                break;
            case sym::sym_dotted_key:
                collect(child, parts, depth + 1);
                break;
            default: // comments and error nodes
                break;
            }
        }
    }

    // A key's name: its text, or the body of a quoted key, decoded into the
    // arena when it holds escapes.
    std::string_view name_of(ts::Node node) {
        std::string_view text = node.getSourceRange(source_);
        if (node.getSymbol() != sym::sym_quoted_key || text.size() < 2) {
            return text;
        }
        std::string_view body = text.substr(1, text.size() - 2);
        if (text.front() != '"' || body.find('\\') == std::string_view::npos) {
            return body;
        }
        return decoded(body, node.getByteRange().start + 1);
    }

    // The body of a quoted key with escapes, at byte `at`, decoded. Out of
    // line, as few keys hold escapes: the frames of the recursion over
    // dotted keys stay small.
    [[gnu::noinline]] std::string_view decoded(std::string_view body, uint32_t at) {
        const TomlStr decoded = unescape_string(body, at, arena_, checks_);
        char* data = static_cast<char*>(arena_.alloc(decoded.size(), 1));
        std::copy(decoded.begin(), decoded.end(), data);
        return {data, decoded.size()};
    }

    std::deque<KeyPath>& buffers_;
    std::string_view source_;
    Arena& arena_;
    const ReadChecks checks_;
};

} // namespace Quarn::Toml
