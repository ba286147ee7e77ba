// value.hpp: the Nix document value.
#pragma once

#include <string_view>

#include "quarn/document/document_value.hpp"

namespace Quarn::Nix {

// Why a date or time object cannot be written.
inline constexpr std::string_view no_date_type = "Nix has no date type";

struct NixNull {
    // With no members to compare, any two nulls are equal.
    bool operator==(const NixNull&) const = default;
};

class NixValue;
using Arena = CollectionsVorn::Arena;
using NixStr = CollectionsVorn::ArenaString;

class NixValue : public BasicValue<NixValue, NixNull> {
public:
    using BasicValue::BasicValue;

    bool is_null() const { return holds_null(); }
    bool is_attrset() const { return holds_table(); }
    Table& as_attrset() { return get_table(); }
    const Table& as_attrset() const { return get_table(); }
};

namespace nix {
using array = NixValue::Array;
using attrset = NixValue::Table;
} // namespace nix

namespace {
// Each source file including this header gets its own copy, so its address identifies nothing.
const NixValue NULL_VALUE{};
} // namespace

} // namespace Quarn::Nix
