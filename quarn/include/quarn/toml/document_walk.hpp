// document_walk.hpp: the walk of a TOML document that tells a listener where paths are defined.
#pragma once

#include <cstddef>
#include <string_view>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/toml/ast_symbols.hpp"
#include "quarn/toml/key_path.hpp"
#include "quarn/toml/recovery.hpp"

namespace Quarn::Toml {

// Walks the items of a document's tree, or of the sections that the reader
// reads in turn, in the order of the text: the root table's pairs, then each
// [table] and [[array]] section with its pairs. The walk reads each key path
// and reports where it is defined (key_path.hpp); the listener decides what
// that makes. What a read leaves out of broken text (recovery.hpp) is
// counted in `left_out` and never reported.
template <DefinitionListener Listener> class DocumentWalk {
public:
    using Table = typename Listener::Table;

    // All must outlive the walk.
    DocumentWalk(Listener& listener, KeyPaths& keys, LeftOut& left_out, std::string_view source)
        : listener_(listener), keys_(keys), left_out_(left_out), source_(source) {}

    // The pairs and sections of the document node `document`, the root
    // table's being `top`.
    void items(ts::Node document, Table top) {
        bool under_broken_header = false;
        for (ts::Node child : ts::Children{document}) {
            if (!child.isNamed()) {
                continue;
            }
            switch (child.getSymbol()) {
            case sym::sym_table:
                under_broken_header = false;
                section(child, top, Definition::By::table_header, 1);
                break;
            case sym::sym_table_array_element:
                under_broken_header = false;
                section(child, top, Definition::By::array_header, 2);
                break;
            case sym::sym_pair:
                if (!under_broken_header) {
                    pair(child, top);
                }
                break;
            case sym::sym_comment:
                break;
            default: // error nodes
                if (child.hasError()) {
                    left_out_.add(child, source_);
                }
                under_broken_header = under_broken_header || holds_a_header_line(child, source_);
                break;
            }
        }
    }

    // The pairs of the section `node` into `table`.
    void pairs(ts::Node node, Table table) {
        bool under_broken_header = false;
        for (ts::Node child : ts::Children{node}) {
            if (!child.isNamed()) {
                continue;
            }
            const ts::Symbol symbol = child.getSymbol();
            if (symbol == sym::sym_pair && !under_broken_header) {
                pair(child, table);
            } else if (symbol != sym::sym_comment && child.hasError()) {
                left_out_.add(child, source_);
                under_broken_header = under_broken_header || holds_a_header_line(child, source_);
            }
        }
    }

private:
    // What a listener reads a section's pairs with.
    struct SectionPairs {
        DocumentWalk& walk;
        ts::Node section;
        void operator()(Table table) const { walk.pairs(section, table); }
    };

    void pair(ts::Node node, Table table) {
        if (!pair_is_whole(node, source_)) {
            left_out_.add(node, source_);
            return;
        }
        ts::Node key_node = node.getChildByFieldId(sym::field_key);
        ts::Node val_node = node.getChildByFieldId(sym::field_value);
        if (key_node.isNull() || val_node.isNull()) {
            left_out_.add(node, source_);
            return;
        }
        const KeyPath& path = keys_.read(key_node, KeyPaths::section_level);
        listener_.pair(table, Definition{Definition::By::pair, path, node, key_node}, val_node);
    }

    // A [table] or [[array]] section (`brackets` is 1 or 2) under `root`.
    // A broken header costs its whole section; a broken pair inside a
    // section costs only that pair.
    void section(ts::Node node, Table root, Definition::By by, size_t brackets) {
        ts::Node name = node.getChildByFieldId(sym::field_name);
        if (!header_is_whole(node, name, source_, brackets)) {
            left_out_.add(node, source_);
            return;
        }
        const KeyPath& path = keys_.read(name, KeyPaths::header_level);
        if (path.empty()) {
            left_out_.add(node, source_);
            return;
        }
        const Definition header{by, path, node, name};
        const SectionPairs section_pairs{*this, node};
        if (by == Definition::By::table_header) {
            listener_.table_header(root, header, section_pairs);
        } else {
            listener_.array_header(root, header, section_pairs);
        }
    }

    Listener& listener_;
    KeyPaths& keys_;
    LeftOut& left_out_;
    std::string_view source_;
};

} // namespace Quarn::Toml
