// document_view.hpp: what the writers see of a document.
//
// A writer lays out any document through a view: the value tree that a reader
// builds (ValueTreeView) or the Python objects handed to dumps
// (py_tools/py_object_view.hpp). A view names a node type and answers, for a
// node, its kind, its scalar, and the items of its array or table:
//
//   ValueKind kind(Node);
//   bool boolean(Node); int64_t integer(Node); double floating(Node);
//   std::string_view string(Node); DateTime date_time(Node);
//   std::string_view integer_text(Node);  // beyond 64 bits, as IntegerText has it
//   size_t size(Node);                                   // array or table
//   bool all_elements(Node, Pred);  // Pred(Node) -> bool, stops at false
//   bool all_entries(Node, Pred);   // Pred(std::string_view key, Node) -> bool
//
// Tables are visited in their own order. One layout over every view is what
// keeps the texts of the two paths the same byte for byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn/document/date_time.hpp"
#include "quarn/document/document_value.hpp"
#include "quarn/document/numbers.hpp"

namespace Quarn {

// integer_text is an integer beyond 64 bits, which only TOML documents hold.
enum class ValueKind {
    null,
    boolean,
    integer,
    floating,
    string,
    array,
    table,
    date_time,
    integer_text
};

// A view of a BasicValue tree (document_value.hpp). A value that holds no
// alternative, left so by an exception, is seen as null.
template <typename V> class ValueTreeView {
    // kind() takes the kind for the alternative's index.
    template <typename T, ValueKind kind>
    static constexpr bool kind_at = V::template index_of<T> == static_cast<size_t>(kind);
    static_assert(kind_at<typename V::NullType, ValueKind::null> &&
                      kind_at<bool, ValueKind::boolean> && kind_at<int64_t, ValueKind::integer> &&
                      kind_at<double, ValueKind::floating> &&
                      kind_at<typename V::String, ValueKind::string> &&
                      kind_at<typename V::Array, ValueKind::array> &&
                      kind_at<typename V::Table, ValueKind::table> &&
                      kind_at<DateTime, ValueKind::date_time> &&
                      kind_at<IntegerText, ValueKind::integer_text>,
                  "the kinds in the order of BasicValue::Data");

public:
    using Node = const V*;

    ValueKind kind(Node node) const {
        if (node->data.valueless_by_exception()) {
            return ValueKind::null;
        }
        if (std::holds_alternative<FloatText>(node->data)) {
            return ValueKind::floating;
        }
        // Every other alternative's index is its kind (kind_at above).
        return static_cast<ValueKind>(node->data.index());
    }

    bool boolean(Node node) const { return std::get<bool>(node->data); }
    int64_t integer(Node node) const { return std::get<int64_t>(node->data); }
    double floating(Node node) const {
        if (const FloatText* text = std::get_if<FloatText>(&node->data)) {
            return parse_float_text(text->text());
        }
        return std::get<double>(node->data);
    }
    std::string_view string(Node node) const {
        const auto& text = std::get<typename V::String>(node->data);
        return {text.data(), text.size()};
    }
    DateTime date_time(Node node) const { return std::get<DateTime>(node->data); }
    std::string_view integer_text(Node node) const {
        return std::get<IntegerText>(node->data).text();
    }

    size_t size(Node node) const {
        if (const auto* array = std::get_if<typename V::Array>(&node->data)) {
            return array->size();
        }
        return std::get<typename V::Table>(node->data).size();
    }

    template <typename Pred> bool all_elements(Node node, Pred&& pred) const {
        for (const V& element : std::get<typename V::Array>(node->data)) {
            if (!pred(&element)) {
                return false;
            }
        }
        return true;
    }

    template <typename Pred> bool all_entries(Node node, Pred&& pred) const {
        for (const auto& [key, value] : std::get<typename V::Table>(node->data)) {
            if (!pred(std::string_view(key.data(), key.size()), &value)) {
                return false;
            }
        }
        return true;
    }
};

template <typename View, typename Fn>
void for_each_element(const View& view, typename View::Node node, Fn&& fn) {
    view.all_elements(node, [&](typename View::Node element) {
        fn(element);
        return true;
    });
}

// With `by_key`, in the order of the keys' bytes compared as unsigned values,
// which for UTF-8 is code-point order, the order Python's sorted() gives str
// keys. Keys of one table are distinct, so the order is total.
template <typename View, typename Fn>
void for_each_entry(const View& view, typename View::Node node, Fn&& fn, bool by_key = false) {
    if (!by_key) {
        view.all_entries(node, [&](std::string_view key, typename View::Node value) {
            fn(key, value);
            return true;
        });
        return;
    }
    std::vector<std::pair<std::string_view, typename View::Node>> entries;
    entries.reserve(view.size(node));
    view.all_entries(node, [&](std::string_view key, typename View::Node value) {
        entries.emplace_back(key, value);
        return true;
    });
    std::sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, value] : entries) {
        fn(key, value);
    }
}

} // namespace Quarn
