#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn/collections/arena.hpp"
#include "quarn/collections/maps.hpp"

namespace Quarn {

// The value shape shared by both document formats: null, bool, 64-bit integer,
// double, string, array and insertion-ordered table, with strings, arrays and
// tables allocated in one arena. `Self` is the concrete value type (it names
// the nested arrays and tables), `Null` its null type. The concrete types add
// the accessors whose names differ between the formats.
template <typename Self, typename Null> class BasicValue {
public:
    using Arena = CollectionsVorn::Arena;
    using String = CollectionsVorn::ArenaString;
    using Array = std::vector<Self, CollectionsVorn::ArenaAlloc<Self>>;
    using Table = CollectionsVorn::OrderedMap<
        String, Self, CollectionsVorn::ArenaAlloc<std::pair<const String, Self>>>;
    using Data = std::variant<Null, bool, int64_t, double, String, Array, Table>;

    BasicValue() = default;
    BasicValue(Null) {}
    BasicValue(bool value) : data(value) {}
    BasicValue(int64_t value) : data(value) {}
    BasicValue(int value) : data(int64_t{value}) {}
    BasicValue(double value) : data(value) {}
    BasicValue(String value) : data(std::move(value)) {}
    BasicValue(Array value) : data(std::move(value)) {}
    BasicValue(Table value) : data(std::move(value)) {}
    BasicValue(std::string_view text, Arena& arena)
        : data(std::in_place_type<String>, text, CollectionsVorn::ArenaAlloc<char>(arena)) {}

    BasicValue(const BasicValue&) = default;
    BasicValue(BasicValue&&) noexcept = default;
    BasicValue& operator=(BasicValue&&) noexcept = default;
    BasicValue& operator=(const BasicValue&) = delete;

    bool is_bool() const { return std::holds_alternative<bool>(data); }
    bool is_int() const { return std::holds_alternative<int64_t>(data); }
    bool is_float() const { return std::holds_alternative<double>(data); }
    bool is_string() const { return std::holds_alternative<String>(data); }
    bool is_array() const { return std::holds_alternative<Array>(data); }

    // The accessors throw std::bad_variant_access when the value holds
    // another alternative.
    bool& as_bool() { return std::get<bool>(data); }
    bool as_bool() const { return std::get<bool>(data); }
    int64_t& as_int() { return std::get<int64_t>(data); }
    int64_t as_int() const { return std::get<int64_t>(data); }
    double& as_float() { return std::get<double>(data); }
    double as_float() const { return std::get<double>(data); }
    String& as_string() { return std::get<String>(data); }
    const String& as_string() const { return std::get<String>(data); }
    Array& as_array() { return std::get<Array>(data); }
    const Array& as_array() const { return std::get<Array>(data); }

    Self& operator[](const String& key) { return std::get<Table>(data)[key]; }
    Self& operator[](size_t i) { return std::get<Array>(data)[i]; }
    const Self& operator[](size_t i) const { return std::get<Array>(data)[i]; }

    Data data;

protected:
    bool holds_null() const { return std::holds_alternative<Null>(data); }
    bool holds_table() const { return std::holds_alternative<Table>(data); }
    Table& get_table() { return std::get<Table>(data); }
    const Table& get_table() const { return std::get<Table>(data); }
};

} // namespace Quarn
