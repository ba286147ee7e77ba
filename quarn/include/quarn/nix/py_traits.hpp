// py_traits.hpp: the Nix value's types, for the conversion to and from Python.
#pragma once

#include "quarn/nix/value.hpp"
#include "quarn/py_tools/py_convert.hpp"

namespace Quarn::PyTools {

template <> struct ValueTraits<Nix::NixValue> {
    static constexpr bool has_uint64 = false;
    // Nix integers are 64 bits, as Nix itself has them.
    static constexpr bool integers_of_any_size = false;
    using none_type = Nix::NixNull;
    using string_type = CollectionsVorn::ArenaString;
    using array_type = Nix::nix::array;
    using map_type = Nix::nix::attrset;
    using arena_type = Nix::Arena;
    template <typename T> using alloc_type = CollectionsVorn::ArenaAlloc<T>;
    static constexpr std::string_view no_date_type = Nix::no_date_type;
};

} // namespace Quarn::PyTools
