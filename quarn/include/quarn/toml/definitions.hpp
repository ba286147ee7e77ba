// definitions.hpp: how each table and array of a document came to be, which
// decides what later lines may add to it; kept by strict reads only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "quarn/toml/key_path.hpp"
#include "quarn/toml/messages.hpp"

namespace Quarn::Toml {

// TOML defines each table once: by a [header], by the dotted keys of one
// section, or as an inline table that nothing may extend later. A [[header]]
// array takes one more table per header; an array written as a value is
// closed. A strict read records how each container came to be and asks
// before adding to one; what the record forbids is refused here.
//
// Containers are known by address. Every recorded one is the value of an
// entry of an ordered map, whose nodes live in the reader's arena and neither
// move nor get freed during a read. Tables inside arrays of tables
// are not recorded: paths reach them only through their array.
class Definitions {
public:
    enum class Kind : std::uint8_t {
        closed,          // an inline table or an array written as a value
        implicit,        // created by a longer [header]; a header may define it once
        header,          // defined by a [header]
        dotted,          // created by dotted keys
        array_of_tables, // created by a [[header]]
    };

    void clear() { kinds_.clear(); }

    // Unrecorded containers are those built as values: closed.
    Kind of(const void* container) const {
        const auto found = kinds_.find(container);
        return found == kinds_.end() ? Kind::closed : found->second;
    }

    void set(const void* container, Kind kind) { kinds_[container] = kind; }

    // A path walked by `kind` (Kind::implicit on a header's way, Kind::dotted
    // on a pair's) goes on through `table`, which it met at `path[index]`:
    // nothing extends an inline table, and dotted keys extend no table that
    // a header defined. The tables dotted keys go through are theirs.
    void extend(const void* table, const KeyPath& path, size_t index, Kind kind) {
        const Kind defined = of(table);
        if (defined == Kind::closed) {
            refuse(path[index].at, message::cannot_extend_inline_table(path_text(path, index + 1)));
        }
        if (kind != Kind::dotted) {
            return;
        }
        if (defined == Kind::header) {
            refuse(path[index].at,
                   message::header_table_extended_by_dotted_keys(path_text(path, index + 1)));
        }
        set(table, Kind::dotted);
    }

    // The [header] of `path` defines `table`, which was there already: only
    // a table that longer headers created may be.
    void define_by_header(const void* table, const KeyPath& path) {
        const uint32_t at = path.back().at;
        switch (of(table)) {
        case Kind::implicit:
            set(table, Kind::header);
            return;
        case Kind::dotted:
            refuse(at, message::table_defined_by_dotted_keys(path_text(path, path.size())));
        case Kind::header:
            refuse(at, message::table_defined_twice(path_text(path, path.size())));
        default:
            refuse(at, message::cannot_extend_inline_table(path_text(path, path.size())));
        }
    }

    // The [[header]] of `path` appends a table to `array`, which was there
    // already: only to an array that [[headers]] made.
    void append_to(const void* array, const KeyPath& path) const {
        if (of(array) != Kind::array_of_tables) {
            refuse(path.back().at,
                   message::cannot_append_to_static_array(path_text(path, path.size())));
        }
    }

private:
    std::unordered_map<const void*, Kind> kinds_;
};

} // namespace Quarn::Toml
