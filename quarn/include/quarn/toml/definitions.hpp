// definitions.hpp: how each table and array of a document came to be, which
// decides what later lines may add to it; kept by strict reads only.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace Quarn::Toml {

// TOML defines each table once: by a [header], by the dotted keys of one
// section, or as an inline table that nothing may extend later. A [[header]]
// array takes one more table per header; an array written as a value is
// closed. A strict read records how each container came to be and asks
// before adding to one.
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

private:
    std::unordered_map<const void*, Kind> kinds_;
};

} // namespace Quarn::Toml
