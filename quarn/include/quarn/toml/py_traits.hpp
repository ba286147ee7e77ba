// py_traits.hpp: the TOML value's types, for the conversion to and from Python.
#pragma once

#include "quarn/py_tools/py_convert.hpp"
#include "quarn/toml/value.hpp"

namespace Quarn::PyTools {

template <> struct ValueTraits<Toml::TomlValue> {
    static constexpr bool has_uint64 = false;
    // TOML integers have any size, as Python's have.
    static constexpr bool integers_of_any_size = true;
    using none_type = Toml::TomlNone;
    using string_type = CollectionsVorn::ArenaString;
    using array_type = Toml::toml::array;
    using map_type = Toml::toml::table;
    using arena_type = Toml::Arena;
    template <typename T> using alloc_type = CollectionsVorn::ArenaAlloc<T>;
};

} // namespace Quarn::PyTools
