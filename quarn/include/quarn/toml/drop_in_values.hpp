// drop_in_values.hpp: values and keys laid out as tomli-w lays them out on
// the right and left of a pair, and its test of whether a table of an array
// of tables is short enough to be written inline.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <new>
#include <string>
#include <string_view>

#include "quarn/document/nesting.hpp"
#include "quarn/document/stack_room.hpp"
#include "quarn/toml/drop_in_containers.hpp"
#include "quarn/toml/drop_in_scalars.hpp"
#include "quarn/toml/drop_in_text.hpp"

namespace Quarn::Toml::DropIn {

namespace py = pybind11;

// The name tomli-w's messages give the type of `obj`.
inline std::string type_name(PyObject* obj) {
    return py::str(py::handle(reinterpret_cast<PyObject*>(Py_TYPE(obj))).attr("__qualname__"))
        .cast<std::string>();
}

// The longest line, in characters, that an inline table of an array of
// tables may take: its indent, the table and a comma.
inline constexpr size_t max_line_length = 100;

// Every method appends to the text it is given and raises, as a Python
// exception, what tomli-w raises for the same object.
class InlineValues {
public:
    // With `may_cut_short`, a table that fits_on_line() has found too long is
    // not rendered to its end; the errors in the rest of it then go unseen
    // there (cut_short() tells when that happened).
    InlineValues(bool multiline_strings, size_t indent, bool may_cut_short)
        : multiline_strings_(multiline_strings), indent_(indent), may_cut_short_(may_cut_short) {}

    bool cut_short() const { return cut_short_; }

    // One more level of arrays and tables, the root table the first: refused
    // past the nesting limit or where the stack has no room for it.
    class Level {
    public:
        explicit Level(InlineValues& values) : depth_(values.depth_) {
            check_nesting(depth_ + 1);
            check_stack_room(depth_ + 1);
            ++depth_;
        }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        ~Level() { --depth_; }

    private:
        int& depth_;
    };

    // tomli-w's format_literal, `nest` arrays deep inside a pair.
    void value(PyObject* obj, size_t nest, std::string& out) {
        PyTypeObject* type = Py_TYPE(obj);
        if (type == &PyUnicode_Type) {
            string(obj, out);
        } else if (type == &PyLong_Type) {
            append_int(out, obj);
        } else if (type == &PyBool_Type) {
            out += obj == Py_True ? "true"sv : "false"sv;
        } else if (type == &PyFloat_Type) {
            append_float(out, PyFloat_AS_DOUBLE(obj));
        } else if (type == &PyList_Type || type == &PyTuple_Type) {
            array(obj, nest, out);
        } else if (type == &PyDict_Type) {
            inline_table(obj, out);
        } else {
            other_value(obj, nest, out);
        }
    }

    // tomli-w's format_key_part: bare or quoted, and TypeError for a key
    // that is not a str.
    void key(PyObject* key, std::string& out) {
        if (PyUnicode_CheckExact(key)) {
            append_key(out, utf8_bytes(key));
        } else {
            other_key(key, out);
        }
    }

    // Renders `table` (a Mapping) inline, as an element of an array of
    // tables, and answers whether tomli-w writes it so: with this indent and
    // a comma it fits in max_line_length characters and holds no newline.
    // Once it is known not to, rendering may stop (may_cut_short).
    bool fits_on_line(PyObject* table, std::string& out) {
        measuring_ = may_cut_short_;
        measured_from_ = out.size();
        too_long_ = false;
        inline_table(table, out);
        measuring_ = false;
        const std::string_view text(out.data() + measured_from_, out.size() - measured_from_);
        return !too_long_ && indent_ + code_points(text) + 1 <= max_line_length &&
               text.find('\n') == std::string_view::npos;
    }

private:
    // Whether the table being measured is known not to fit, noted the first
    // time; rendering then stops.
    bool stops_measured(const std::string& out) {
        if (!measuring_) {
            return false;
        }
        if (!too_long_) {
            const size_t bytes = out.size() - measured_from_;
            // A code point takes at least a byte: most texts need no count.
            if (indent_ + bytes + 1 <= max_line_length ||
                indent_ + code_points({out.data() + measured_from_, bytes}) + 1 <=
                    max_line_length) {
                return false;
            }
            too_long_ = true;
            cut_short_ = true;
        }
        return true;
    }

    // Notes that the table being measured cannot fit, where that is known
    // before rendering: an array with elements has newlines, and a string
    // longer than the line is no shorter written.
    void stop_measured() {
        too_long_ = true;
        cut_short_ = true;
    }

    void string(PyObject* text, std::string& out) {
        if (measuring_ && static_cast<size_t>(PyUnicode_GET_LENGTH(text)) > max_line_length) {
            stop_measured();
            return;
        }
        append_string(out, utf8_bytes(text), multiline_strings_);
    }

    // tomli-w's format_inline_array: every element on a line of its own.
    void array(PyObject* obj, size_t nest, std::string& out) {
        const Level level(*this);
        if (is_empty(obj)) {
            out += "[]"sv;
            return;
        }
        if (measuring_) {
            stop_measured();
            return;
        }
        const py::object elements = elements_of(obj);
        out += "[\n"sv;
        visit_elements(elements.ptr(), [&](PyObject* element) {
            append_indent(out, nest + 1);
            value(element, nest + 1, out);
            out += ",\n"sv;
            return true;
        });
        append_indent(out, nest);
        out += ']';
    }

    // An indent `levels` deep; one of more spaces than memory holds runs out
    // of it, as tomli-w's " " * indent does.
    void append_indent(std::string& out, size_t levels) const {
        size_t width = 0;
        if (__builtin_mul_overflow(indent_, levels, &width)) {
            throw std::bad_alloc();
        }
        out.append(width, ' ');
    }

    // tomli-w's format_inline_table; the arrays in it start again at the
    // left, as tomli-w indents them.
    void inline_table(PyObject* table, std::string& out) {
        const Level level(*this);
        if (is_empty(table)) {
            out += "{}"sv;
            return;
        }
        out += "{ "sv;
        bool first = true;
        visit_pairs(table, [&](PyObject* key_object, PyObject* item) {
            if (!first) {
                out += ", "sv;
            }
            first = false;
            key(key_object, out);
            out += " = "sv;
            // Before the value too: it may nest deep without a check of its
            // own until its end.
            if (stops_measured(out)) {
                return false;
            }
            value(item, 0, out);
            return !stops_measured(out);
        });
        out += " }"sv;
    }

    // The rest of format_literal, in its order: subclasses of the types
    // above, dates and times, other mappings, Decimal, and TypeError.
    [[gnu::noinline]] void other_value(PyObject* obj, size_t nest, std::string& out) {
        if (PyLong_Check(obj) || PyFloat_Check(obj)) {
            append_str_of(out, obj);
        } else if (is_date_or_date_time(obj)) {
            append_date_or_date_time(out, obj);
        } else if (is_time(obj)) {
            append_time(out, obj);
        } else if (PyUnicode_Check(obj)) {
            string(obj, out);
        } else if (is_array(obj)) {
            array(obj, nest, out);
        } else if (is_mapping(obj)) {
            inline_table(obj, out);
        } else if (is_instance(obj, decimal_type())) {
            append_decimal_number(out, obj);
        } else {
            throw py::type_error("Object of type '" + type_name(obj) +
                                 "' is not TOML serializable");
        }
    }

    // A str subclass is bare by its characters, as tomli-w tests it, but
    // then written as an f-string writes it: format(key, "").
    [[gnu::noinline]] void other_key(PyObject* key, std::string& out) {
        if (!PyUnicode_Check(key)) {
            const py::object shown =
                py::reinterpret_steal<py::object>(PyObject_Format(key, nullptr));
            if (!shown) {
                throw py::error_already_set();
            }
            throw py::type_error("Invalid mapping key '" + py::str(shown).cast<std::string>() +
                                 "' of type '" + type_name(key) + "'. A string is required.");
        }
        const std::string_view text = utf8_bytes(key);
        if (is_bare_key(text)) {
            append_made_text(out, PyObject_Format(key, nullptr));
        } else {
            append_string(out, text, false);
        }
    }

    bool multiline_strings_;
    size_t indent_;
    bool may_cut_short_;
    int depth_ = 0;
    // While fits_on_line() renders a table that it may stop: where the
    // table's text starts, and whether it is known not to fit.
    bool measuring_ = false;
    size_t measured_from_ = 0;
    bool too_long_ = false;
    bool cut_short_ = false;
};

} // namespace Quarn::Toml::DropIn
