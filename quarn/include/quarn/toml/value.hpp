#pragma once

#include "quarn/document_value.hpp"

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

namespace {
const TomlValue TOML_NULL{};
} // namespace

} // namespace Quarn::Toml
