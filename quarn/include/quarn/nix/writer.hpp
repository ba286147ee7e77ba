// nix/writer.hpp: lays a Nix document value out as Nix data text, under WriterConfig.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "quarn/nix/value.hpp"
#include "quarn/str_utils.hpp"

namespace Quarn::Nix {

struct WriterConfig {
    size_t indent_spaces = 2;
    // Order the bindings of every attribute set by the bytes of their keys
    // instead of by insertion.
    bool sort_keys = false;
    bool inline_lists = true;
    // Lets an attribute set that is an element of a multi-line list go on one line.
    bool inline_arrays = true;
    size_t max_inline_list = 8;
    // Digits after the decimal point; negative counts as 0.
    int float_scale = 12;
    // Off, bindings end right after their value, which Nix does not accept.
    bool trailing_semicolon = true;
    std::string newline = "\n";
};

// Every layout function returns the whole text of its value and the caller
// appends it. A list goes on one line when it is short and nothing in it lies
// more than two levels down (is_inlineable); an attribute set likewise, but
// only as an element of a multi-line list, so a set that is the value of a
// binding always spans several lines:
//
//   {                          <- {'users': [{'id': 1}, {'id': 2}]}
//     users = [                   with inline_lists off
//       { id = 1; }
//       { id = 2; }
//     ];
//   }
class Writer {
public:
    explicit Writer(WriterConfig cfg) : cfg_(std::move(cfg)) {}

    // No line break follows the document.
    std::string write(const NixValue& val) const { return emit_value(val, 0, false); }

    // `in_array` is true only for the elements of a multi-line list.
    std::string emit_value(const NixValue& val, size_t depth, bool in_array) const {
        if (val.data.valueless_by_exception()) {
            return "null";
        }
        return std::visit(
            [&](const auto& alternative) -> std::string {
                using T = std::decay_t<decltype(alternative)>;
                if constexpr (std::is_same_v<T, NixNull>) {
                    return "null";
                } else if constexpr (std::is_same_v<T, bool>) {
                    return alternative ? "true" : "false";
                } else if constexpr (std::is_same_v<T, int64_t>) {
                    return std::to_string(alternative);
                } else if constexpr (std::is_same_v<T, double>) {
                    return emit_float(alternative);
                } else if constexpr (std::is_same_v<T, NixStr>) {
                    return escape_string(alternative);
                } else if constexpr (std::is_same_v<T, nix::array>) {
                    return emit_array(alternative, depth);
                } else {
                    return emit_attrset(alternative, depth, in_array);
                }
            },
            val.data);
    }

    std::string emit_array(const nix::array& arr, size_t depth) const {
        if (arr.empty()) {
            return "[ ]";
        }
        std::string out;
        if (should_inline_list(arr)) {
            out += '[';
            for (const NixValue& element : arr) {
                out += ' ';
                out += emit_element(element, depth + 1, false);
            }
            out += " ]";
            return out;
        }
        const std::string lead = indent(depth + 1);
        out += '[';
        out += cfg_.newline;
        for (const NixValue& element : arr) {
            out += lead;
            out += emit_element(element, depth + 1, true);
            out += cfg_.newline;
        }
        out += indent(depth);
        out += ']';
        return out;
    }

    // Nix reads a minus sign after a list element as subtraction, and one
    // that opens the list as an error, so a negative number in a list goes
    // in parentheses: [ 0 (-1) (-2.5) ].
    std::string emit_element(const NixValue& element, size_t depth, bool in_array) const {
        std::string text = emit_value(element, depth, in_array);
        if (text.starts_with('-')) {
            return "(" + text + ")";
        }
        return text;
    }

    // Both forms share one loop: the one-line form is "{ " + "k = v; " per
    // binding + "}", the multi-line form puts each binding on its own
    // indented line.
    std::string emit_attrset(const nix::attrset& attrs, size_t depth, bool in_array) const {
        if (attrs.empty()) {
            return "{ }";
        }
        const bool one_line = should_inline_attrset(attrs, in_array);
        const std::string lead = one_line ? std::string() : indent(depth + 1);
        const std::string_view after = one_line ? std::string_view(" ") : cfg_.newline;
        const std::string_view sep = cfg_.trailing_semicolon ? ";" : "";

        std::string out = one_line ? "{ " : "{" + cfg_.newline;
        for_each_binding(attrs, [&](const NixStr& key, const NixValue& value) {
            out += lead;
            out += emit_key(key);
            out += " = ";
            out += emit_value(value, depth + 1, false);
            out += sep;
            out += after;
        });
        if (!one_line) {
            out += indent(depth);
        }
        out += '}';
        return out;
    }

    // Whether `val` may sit inside a one-line container. Scalars always may;
    // a container may when it lies within `depth_budget` levels and, for a
    // list, is short enough.
    bool is_inlineable(const NixValue& val, int depth_budget) const {
        if (is_atomic(val)) {
            return true;
        }
        if (depth_budget <= 0) {
            return false;
        }
        if (val.is_attrset()) {
            return values_inlineable(val.as_attrset(), depth_budget - 1);
        }
        return list_fits(val.as_array(), depth_budget - 1);
    }

    // A value that holds no alternative is written as null, so it counts as
    // a scalar too.
    bool is_atomic(const NixValue& val) const { return !val.is_array() && !val.is_attrset(); }

    bool should_inline_list(const nix::array& arr) const {
        return cfg_.inline_lists && list_fits(arr, inline_depth_budget);
    }

    bool should_inline_attrset(const nix::attrset& attrs, bool in_array) const {
        return in_array && cfg_.inline_arrays && values_inlineable(attrs, inline_depth_budget);
    }

    std::string indent(size_t depth) const {
        // Checked before multiplying: a wrapped product would silently give a
        // short indentation instead of failing.
        if (depth != 0 && cfg_.indent_spaces > std::string().max_size() / depth) {
            throw std::length_error("nix writer: indentation of " + std::to_string(depth) + " x " +
                                    std::to_string(cfg_.indent_spaces) +
                                    " spaces does not fit in a string");
        }
        return std::string(cfg_.indent_spaces * depth, ' ');
    }

    // Fixed-point with float_scale digits, trailing zeros removed, but always
    // with at least one digit after the point so that the text reads back as
    // a float, not an integer: 3.0 -> "3.0", 0.25 -> "0.25", 1e20 ->
    // "100000000000000000000.0". Nix has no literal for infinities or NaN.
    std::string emit_float(double v) const {
        if (!std::isfinite(v)) {
            return "null";
        }
        // A double has no nonzero digit past the 1074th decimal place, so a
        // larger scale would only add zeros that are removed below; capping
        // it bounds the buffer.
        const int scale = std::clamp(cfg_.float_scale, 0, max_fraction_digits);
        // Formats as printf's "%.*f" does in the C locale, whatever locale
        // the process has set.
        std::array<char, max_fixed_chars> buffer;
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v,
                                          std::chars_format::fixed, scale);
        std::string text(buffer.data(), result.ptr);

        const size_t point = text.find('.');
        if (point == std::string::npos) {
            text += ".0";
        } else {
            text.erase(std::max(text.find_last_not_of('0') + 1, point + 2));
        }
        // Negative zero, and a negative value too small for the scale, give "-0.0".
        return text == "-0.0" ? "0.0" : text;
    }

    std::string escape_string(std::string_view sv) const { return str::escape_string(sv); }

    // Bare when Nix reads it back as the same attribute name, quoted otherwise.
    std::string emit_key(const NixStr& key) const { return str::nix_attr_name(key); }

private:
    // A one-line container may hold containers whose contents are scalars or
    // containers of scalars, and nothing deeper.
    static constexpr int inline_depth_budget = 2;

    static constexpr int max_fraction_digits =
        std::numeric_limits<double>::digits - std::numeric_limits<double>::min_exponent;
    // Sign, the integer digits of the largest double, point, fraction.
    static constexpr size_t max_fixed_chars =
        1 + (std::numeric_limits<double>::max_exponent10 + 1) + 1 + max_fraction_digits;

    bool list_fits(const nix::array& arr, int depth_budget) const {
        return arr.size() <= cfg_.max_inline_list &&
               std::all_of(arr.begin(), arr.end(), [&](const NixValue& element) {
                   return is_inlineable(element, depth_budget);
               });
    }

    bool values_inlineable(const nix::attrset& attrs, int depth_budget) const {
        return std::all_of(attrs.begin(), attrs.end(), [&](const auto& binding) {
            return is_inlineable(binding.second, depth_budget);
        });
    }

    // Sorting compares keys as std::string does, byte by byte as unsigned
    // values; for UTF-8 that is code-point order, the order Python's sorted()
    // gives str keys.
    template <typename Fn> void for_each_binding(const nix::attrset& attrs, Fn&& fn) const {
        if (!cfg_.sort_keys) {
            for (const auto& [key, value] : attrs) {
                fn(key, value);
            }
            return;
        }
        std::vector<const nix::attrset::Entry*> bindings;
        bindings.reserve(attrs.size());
        for (const auto& binding : attrs) {
            bindings.push_back(&binding);
        }
        std::sort(bindings.begin(), bindings.end(),
                  [](const auto* a, const auto* b) { return a->first < b->first; });
        for (const auto* binding : bindings) {
            fn(binding->first, binding->second);
        }
    }

    WriterConfig cfg_;
};

} // namespace Quarn::Nix
