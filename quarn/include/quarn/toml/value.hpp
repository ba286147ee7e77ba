// value.hpp: the document value that TOML reads make and writes take.
#pragma once

#include <string_view>

#include "quarn/document/document_value.hpp"

namespace Quarn::Toml {

struct TomlNone {
    bool operator==(const TomlNone&) const = default;
};

class TomlValue;
using Arena = CollectionsVorn::Arena;
using TomlStr = CollectionsVorn::ArenaString;

class TomlValue : public BasicValue<TomlValue, TomlNone> {
public:
    using BasicValue::BasicValue;

    bool is_none() const { return holds_null(); }
    bool is_table() const { return holds_table(); }
    Table& as_table() { return get_table(); }
    const Table& as_table() const { return get_table(); }
};

namespace toml {
using array = TomlValue::Array;
using table = TomlValue::Table;
} // namespace toml

// A string, array or table of the reader's arena, where every container of
// a value it reads lives.
inline TomlStr arena_string(Arena& arena, std::string_view text) {
    return TomlStr(text, CollectionsVorn::ArenaAlloc<char>(arena));
}
inline toml::array arena_array(Arena& arena) {
    return toml::array(CollectionsVorn::ArenaAlloc<TomlValue>(arena));
}
inline toml::table arena_table(Arena& arena) {
    return toml::table(CollectionsVorn::ArenaAlloc<char>(arena));
}

namespace {
const TomlValue TOML_NULL{};
} // namespace

} // namespace Quarn::Toml
