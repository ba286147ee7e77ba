// document_value.hpp: the value tree that both formats read into and write from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "quarn/collections/arena.hpp"
#include "quarn/collections/maps.hpp"
#include "quarn/document/date_time.hpp"

namespace Quarn {

// The position of `T` among the alternatives of the variant `Variant`, for
// a dispatch on index() that names types rather than numbers: reordering
// the alternatives moves every case with its type, and a type that is not
// there, or there twice, does not compile.
template <typename T, typename Variant> struct VariantIndex;

template <typename T, typename... Alternatives>
struct VariantIndex<T, std::variant<Alternatives...>> {
    static_assert((std::is_same_v<T, Alternatives> + ...) == 1,
                  "the type must be exactly one of the alternatives");
    static constexpr size_t value = [] {
        constexpr bool matches[] = {std::is_same_v<T, Alternatives>...};
        size_t index = 0;
        while (!matches[index]) {
            ++index;
        }
        return index;
    }();
};

template <typename T, typename Variant>
inline constexpr size_t variant_index = VariantIndex<T, Variant>::value;

// An integer beyond 64 bits kept as its text, for a conversion that makes
// an integer of any size of it (Python's int): an optional sign and decimal
// digits, or hexadecimal, octal or binary digits after a 0x, 0o or 0b
// prefix, without underscores. The characters live in the arena of the
// value that holds it, followed by a NUL, as C functions that read numbers
// take them.
struct IntegerText {
    const char* data = nullptr;
    std::uint32_t size = 0;

    // A copy of `text` in `arena`.
    static IntegerText copy(std::string_view text, CollectionsVorn::Arena& arena) {
        char* copied = static_cast<char*>(arena.alloc(text.size() + 1, 1));
        std::memcpy(copied, text.data(), text.size());
        copied[text.size()] = '\0';
        return IntegerText{copied, static_cast<std::uint32_t>(text.size())};
    }

    std::string_view text() const { return {data, size}; }
    bool operator==(const IntegerText& other) const { return text() == other.text(); }
};

// A float kept as its text (underscores removed), for a conversion that makes
// its own number of it, as tomllib's parse_float does. The characters live in
// the arena of the value that holds it.
struct FloatText {
    const char* data = nullptr;
    std::uint32_t size = 0;

    std::string_view text() const { return {data, size}; }
    bool operator==(const FloatText& other) const { return text() == other.text(); }
};

// The value shape shared by both document formats: null, bool, 64-bit integer,
// double, string, array, insertion-ordered table, date or time, integer text
// and float text, with strings, arrays and tables allocated in one arena.
// Only TOML has the last three: its integers beyond 64 bits are integer
// texts (Nix's integers are 64 bits), and its reader makes dates and float
// texts only when asked to (else they are strings and doubles). `Self` is
// the concrete value type (it names the nested arrays and tables), `Null`
// its null type. The concrete types add the accessors whose names differ
// between the formats.
template <typename Self, typename Null> class BasicValue {
public:
    using Arena = CollectionsVorn::Arena;
    using String = CollectionsVorn::ArenaString;
    using Array = std::vector<Self, CollectionsVorn::ArenaAlloc<Self>>;
    using Table = CollectionsVorn::OrderedMap<
        String, Self, CollectionsVorn::ArenaAlloc<std::pair<const String, Self>>>;
    using Data = std::variant<Null, bool, int64_t, double, String, Array, Table, DateTime,
                              IntegerText, FloatText>;
    using NullType = Null;

    // Where `T` sits in Data: `switch (value.data.index()) { case index_of<bool>: ... }`.
    template <typename T> static constexpr size_t index_of = variant_index<T, Data>;

    BasicValue() = default;
    BasicValue(Null) {}
    BasicValue(bool value) : data(value) {}
    BasicValue(int64_t value) : data(value) {}
    BasicValue(int value) : data(int64_t{value}) {}
    BasicValue(double value) : data(value) {}
    BasicValue(String value) : data(std::move(value)) {}
    BasicValue(Array value) : data(std::move(value)) {}
    BasicValue(Table value) : data(std::move(value)) {}
    BasicValue(DateTime value) : data(value) {}
    BasicValue(IntegerText value) : data(value) {}
    BasicValue(FloatText value) : data(value) {}
    BasicValue(std::string_view text, Arena& arena)
        : data(std::in_place_type<String>, text, CollectionsVorn::ArenaAlloc<char>(arena)) {}

    BasicValue(const BasicValue&) = default;
    BasicValue(BasicValue&&) noexcept = default;
    BasicValue& operator=(BasicValue&&) noexcept = default;
    BasicValue& operator=(const BasicValue&) = delete;

    // Destroying nested containers member by member would recurse once per
    // level and overflow the native stack on a deep enough tree, so the
    // nested containers are moved out and destroyed one at a time instead.
    ~BasicValue() {
        if (has_nested_containers(data)) {
            tear_down(data);
        }
    }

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

private:
    static bool is_nonempty_container(const Data& d) {
        if (const Array* array = std::get_if<Array>(&d)) {
            return !array->empty();
        }
        if (const Table* table = std::get_if<Table>(&d)) {
            return !table->empty();
        }
        return false;
    }

    template <typename Fn> static void for_each_child(Data& d, Fn&& fn) {
        if (Array* array = std::get_if<Array>(&d)) {
            for (Self& child : *array) {
                fn(child.data);
            }
        } else if (Table* table = std::get_if<Table>(&d)) {
            for (auto& entry : *table) {
                fn(entry.second.data);
            }
        }
    }

    static bool has_nested_containers(Data& d) {
        bool found = false;
        for_each_child(d, [&](Data& child) { found = found || is_nonempty_container(child); });
        return found;
    }

    // Moves every non-empty container below `root` into a work list, so that
    // each is destroyed holding only scalars and emptied containers. Should
    // the list itself fail to grow, what is left is destroyed the ordinary
    // way, which the nesting limit keeps shallow for every tree the readers
    // and the conversion build.
    static void tear_down(Data& root) noexcept {
        std::vector<Data> pending;
        auto take = [&](Data& child) {
            if (is_nonempty_container(child)) {
                pending.push_back(std::move(child));
            }
        };
        try {
            for_each_child(root, take);
            while (!pending.empty()) {
                Data next = std::move(pending.back());
                pending.pop_back();
                for_each_child(next, take);
            }
        } catch (const std::bad_alloc&) {
        }
    }
};

} // namespace Quarn
