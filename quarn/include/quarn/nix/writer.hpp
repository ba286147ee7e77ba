// nix/writer.hpp: lays a Nix document value out as Nix data text, under WriterConfig.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "quarn/document/document_view.hpp"
#include "quarn/document/numbers.hpp"
#include "quarn/nix/value.hpp"
#include "quarn/document/stack_room.hpp"
#include "quarn/str_utils.hpp"
#include "quarn/document/value_refused.hpp"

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
    // Digits after the decimal point; negative counts as 0. None writes the
    // shortest text that reads back as the same float.
    std::optional<int> float_scale = 12;
    // Off, bindings end right after their value, which Nix does not accept.
    bool trailing_semicolon = true;
    std::string newline = "\n";
};

// A list goes on one line when it is short and nothing in it lies more than
// two levels down (inlineable); an attribute set likewise, but only as an
// element of a multi-line list, so a set that is the value of a binding
// always spans several lines:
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
    std::string write(const NixValue& val) const { return write(ValueTreeView<NixValue>(), &val); }

    // The document at `root` of any view (document_view.hpp) as Nix text.
    template <typename View> std::string write(const View& view, typename View::Node root) const {
        std::string out;
        Layout<View>{*this, view, out}.value(root, 0, false);
        return out;
    }

    // Fixed-point with float_scale digits, trailing zeros removed, but always
    // with at least one digit after the point so that the text reads back as
    // a float, not an integer: 3.0 -> "3.0", 0.25 -> "0.25", 1e20 ->
    // "100000000000000000000.0". Without a scale, the shortest text that
    // reads back the same: 0.1 -> "0.1", 1e20 -> "1.0e+20", -0.0 -> "-0.0".
    // Nix has no literal for infinities or NaN.
    std::string emit_float(double v) const {
        if (!std::isfinite(v)) {
            return "null";
        }
        if (!cfg_.float_scale) [[unlikely]] {
            return shortest_float_text(v, true);
        }
        // A double has no nonzero digit past the 1074th decimal place, so a
        // larger scale would only add zeros that are removed below; capping
        // it bounds the buffer.
        const int scale = std::clamp(*cfg_.float_scale, 0, max_fraction_digits);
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

private:
    // A one-line container may hold containers whose contents are scalars or
    // containers of scalars, and nothing deeper.
    static constexpr int inline_depth_budget = 2;

    static constexpr int max_fraction_digits =
        std::numeric_limits<double>::digits - std::numeric_limits<double>::min_exponent;
    // Sign, the integer digits of the largest double, point, fraction.
    static constexpr size_t max_fixed_chars =
        1 + (std::numeric_limits<double>::max_exponent10 + 1) + 1 + max_fraction_digits;

    template <typename View> struct Layout {
        using Node = typename View::Node;

        const Writer& writer;
        const View& view;
        std::string& out;

        const WriterConfig& cfg() const { return writer.cfg_; }

        // `in_array` is true only for the elements of a multi-line list.
        void value(Node node, size_t depth, bool in_array) {
            switch (view.kind(node)) {
            case ValueKind::null:
                out += "null";
                break;
            case ValueKind::boolean:
                out += view.boolean(node) ? "true" : "false";
                break;
            case ValueKind::integer:
                append_decimal(out, view.integer(node));
                break;
            case ValueKind::floating:
                out += writer.emit_float(view.floating(node));
                break;
            case ValueKind::string:
                str::append_escaped(out, view.string(node));
                break;
            case ValueKind::array:
                array(node, depth);
                break;
            case ValueKind::table:
                attrset(node, depth, in_array);
                break;
            case ValueKind::date_time:
                // Only the objects of a dumps can be dates; the value tree
                // that their conversion makes instead refuses them in words.
                throw ValueRefused(std::string(no_date_type));
            case ValueKind::integer_text:
                // Nix's integers are 64 bits: its reader and the conversion
                // from Python refuse larger ones, so no Nix value holds one.
                throw std::logic_error("a Nix value holds an integer beyond 64 bits");
            }
        }

        // `depth` counts the lists and attribute sets around the container,
        // which is thus level depth + 1: refused, as the layout recurses into
        // it, where the stack has no room for it. Likewise for attrset.
        void array(Node arr, size_t depth) {
            check_stack_room(static_cast<int>(depth) + 1);
            if (view.size(arr) == 0) {
                out += "[ ]";
                return;
            }
            if (cfg().inline_lists && list_fits(arr, inline_depth_budget)) {
                out += '[';
                for_each_element(view, arr, [&](Node element) {
                    out += ' ';
                    this->element(element, depth + 1, false);
                });
                out += " ]";
                return;
            }
            out += '[';
            out += cfg().newline;
            for_each_element(view, arr, [&](Node element) {
                indent(depth + 1);
                this->element(element, depth + 1, true);
                out += cfg().newline;
            });
            indent(depth);
            out += ']';
        }

        // Nix reads a minus sign after a list element as subtraction, and one
        // that opens the list as an error, so a negative number in a list
        // goes in parentheses: [ 0 (-1) (-2.5) ].
        void element(Node node, size_t depth, bool in_array) {
            const size_t start = out.size();
            value(node, depth, in_array);
            if (out[start] == '-') {
                out.insert(start, 1, '(');
                out += ')';
            }
        }

        // Both forms share one loop: the one-line form is "{ " + "k = v; "
        // per binding + "}", the multi-line form puts each binding on its own
        // indented line.
        void attrset(Node attrs, size_t depth, bool in_array) {
            check_stack_room(static_cast<int>(depth) + 1);
            if (view.size(attrs) == 0) {
                out += "{ }";
                return;
            }
            const bool one_line =
                in_array && cfg().inline_arrays && values_inlineable(attrs, inline_depth_budget);
            const std::string_view after = one_line ? std::string_view(" ") : cfg().newline;
            const std::string_view sep = cfg().trailing_semicolon ? ";" : "";

            if (one_line) {
                out += "{ ";
            } else {
                out += '{';
                out += cfg().newline;
            }
            for_each_entry(
                view, attrs,
                [&](std::string_view key, Node item) {
                    if (!one_line) {
                        indent(depth + 1);
                    }
                    str::append_attr_name(out, key);
                    out += " = ";
                    value(item, depth + 1, false);
                    out += sep;
                    out += after;
                },
                cfg().sort_keys);
            if (!one_line) {
                indent(depth);
            }
            out += '}';
        }

        // Whether `node` may sit inside a one-line container. Scalars always
        // may; a container may when it lies within `depth_budget` levels and,
        // for a list, is short enough.
        bool inlineable(Node node, int depth_budget) const {
            const ValueKind kind = view.kind(node);
            if (kind != ValueKind::array && kind != ValueKind::table) {
                return true;
            }
            if (depth_budget <= 0) {
                return false;
            }
            if (kind == ValueKind::table) {
                return values_inlineable(node, depth_budget - 1);
            }
            return list_fits(node, depth_budget - 1);
        }

        bool list_fits(Node arr, int depth_budget) const {
            return view.size(arr) <= cfg().max_inline_list &&
                   view.all_elements(arr, [&](Node element) {
                       return inlineable(element, depth_budget);
                   });
        }

        bool values_inlineable(Node attrs, int depth_budget) const {
            return view.all_entries(attrs, [&](std::string_view, Node item) {
                return inlineable(item, depth_budget);
            });
        }

        void indent(size_t depth) {
            // Checked before multiplying: a wrapped product would silently
            // give a short indentation instead of failing.
            const size_t width = cfg().indent_spaces;
            if (depth != 0 && width > std::string().max_size() / depth) {
                throw std::length_error("nix writer: indentation of " + std::to_string(depth) +
                                        " x " + std::to_string(width) +
                                        " spaces does not fit in a string");
            }
            out.append(width * depth, ' ');
        }
    };

    WriterConfig cfg_;
};

} // namespace Quarn::Nix
