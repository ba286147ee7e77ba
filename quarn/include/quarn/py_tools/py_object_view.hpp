// py_object_view.hpp: the writers' view (document_view.hpp) of the Python
// objects handed to dumps, so that they are written without first being
// copied into a value tree.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "quarn/document/document_view.hpp"
#include "quarn/document/nesting.hpp"
#include "quarn/py_tools/py_convert.hpp"
#include "quarn/document/value_refused.hpp"

namespace Quarn::PyTools {

namespace py = pybind11;

// Takes None, bool, int of 64 bits, float, str, exact lists and tuples,
// dicts with str keys, and dates and times (but for aware ones in other
// zones than UTC). It runs no Python code, so the objects cannot change
// while they are written, and it words no error: whatever it does not take,
// it leaves to the value-tree conversion (from_py), which runs the __iter__
// of list subclasses, joins bytes keys, keeps or refuses ints beyond 64 bits
// as the format has them, and raises every error with its wording and in
// its order. Nodes carry their depth, counted as from_py counts it.
//
// Leaving an object is no exception: the view notes it and answers as for a
// null, and from then on visits no more elements or entries, so that the
// layout ends soon with a text cut short, which left_to_value_tree() tells
// the caller to drop. Only the nesting limit, which the view checks as every
// walk does, refuses by its exception (NestingTooDeep).
template <typename CheckString> class PyObjectView {
public:
    struct Node {
        PyObject* object;
        int depth;
    };

    explicit PyObjectView(CheckString check_string) : check_string_(check_string) {}

    // Whether the view has met an object it leaves to the value tree.
    bool left_to_value_tree() const { return left_; }

    // Asked several times of every node: inlined into the layout, as it was
    // before the date check made it too large for the optimiser to choose so.
    [[gnu::always_inline]] ValueKind kind(Node node) const {
        PyObject* obj = node.object;
        switch (py_kind(obj)) {
        case PyKind::none:
            return ValueKind::null;
        case PyKind::boolean:
            return ValueKind::boolean;
        case PyKind::integer:
            return ValueKind::integer;
        case PyKind::floating:
            return ValueKind::floating;
        case PyKind::string:
            return ValueKind::string;
        case PyKind::sequence:
            if (!PyList_CheckExact(obj) && !PyTuple_CheckExact(obj)) {
                return leave(ValueKind::null);
            }
            check_nesting(node.depth + 1);
            return ValueKind::array;
        case PyKind::mapping:
            check_nesting(node.depth + 1);
            return ValueKind::table;
        case PyKind::date_time:
            return ValueKind::date_time;
        case PyKind::unsupported:
            break;
        }
        return leave(ValueKind::null);
    }

    bool boolean(Node node) const { return node.object == Py_True; }

    // An int beyond 64 bits is left, and kind() answers integer for every
    // int, so that it need not tell them apart: integer_text is never asked.
    int64_t integer(Node node) const {
        if (std::optional<int64_t> number = int64_of(node.object)) {
            return *number;
        }
        return leave(int64_t{0});
    }
    std::string_view integer_text(Node) const { return leave(std::string_view()); }

    double floating(Node node) const { return PyFloat_AS_DOUBLE(node.object); }

    std::string_view string(Node node) const { return text_of(node.object); }

    // An aware datetime whose tzinfo is not timezone.utc would have to run
    // the tzinfo's Python code.
    DateTime date_time(Node node) const {
        if (std::optional<DateTime> value = date_time_of(node.object, false)) {
            return *value;
        }
        return leave(DateTime{});
    }

    size_t size(Node node) const {
        PyObject* obj = node.object;
        return static_cast<size_t>(PyDict_Check(obj) ? PyDict_GET_SIZE(obj)
                                                     : PySequence_Fast_GET_SIZE(obj));
    }

    // Both stop, as at a false `pred`, once an object is left.
    template <typename Pred> bool all_elements(Node node, Pred&& pred) const {
        const Py_ssize_t size = PySequence_Fast_GET_SIZE(node.object);
        for (Py_ssize_t i = 0; i < size; ++i) {
            if (left_ || !pred(Node{PySequence_Fast_GET_ITEM(node.object, i), node.depth + 1})) {
                return false;
            }
        }
        return !left_;
    }

    template <typename Pred> bool all_entries(Node node, Pred&& pred) const {
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* item = nullptr;
        while (!left_ && PyDict_Next(node.object, &position, &key, &item)) {
            // Exact str keys are distinct texts; other keys may not be.
            if (!PyUnicode_CheckExact(key)) {
                return leave(false);
            }
            const std::string_view text = text_of(key);
            if (left_ || !pred(text, Node{item, node.depth + 1})) {
                return false;
            }
        }
        return !left_;
    }

private:
    // Notes that an object is left to the value tree, and answers `instead`
    // for it. Out of the layout's way.
    template <typename T> [[gnu::cold, gnu::noinline]] T leave(T instead) const {
        left_ = true;
        return instead;
    }

    // Valid while the str lives, which is as long as the document holds it.
    // A string with lone surrogates has no UTF-8, and one that `check_string`
    // refuses is the conversion's to refuse in its words.
    std::string_view text_of(PyObject* text) const {
        Py_ssize_t size = 0;
        const char* data = PyUnicode_AsUTF8AndSize(text, &size);
        if (data == nullptr) {
            PyErr_Clear();
            return leave(std::string_view());
        }
        std::string_view bytes(data, static_cast<size_t>(size));
        try {
            check_string_(bytes);
        } catch (const ValueRefused&) {
            return leave(std::string_view());
        }
        return bytes;
    }

    CheckString check_string_;
    mutable bool left_ = false;
};

// The text of `obj` laid out by `write(view, root)` straight from the Python
// objects, with `check_string` as from_py has it, or nothing when that path
// does not write it: the view has left an object to the value tree (one it
// does not take, or a string `check_string` refuses), the nesting is too
// deep, or the layout itself has refused an object (a date in a format
// without dates, a layout too wide). Any other exception, a fault rather than
// a refusal, goes on as it is.
template <typename Write, typename CheckString>
std::optional<std::string> write_directly(const py::object& obj, Write&& write,
                                          CheckString check_string) {
    const PyObjectView<CheckString> view(check_string);
    try {
        std::string text = write(view, typename PyObjectView<CheckString>::Node{obj.ptr(), 0});
        if (!view.left_to_value_tree()) {
            return text;
        }
    } catch (const NestingTooDeep&) {
    } catch (const ValueRefused&) {
    } catch (const std::length_error&) {
    }
    return std::nullopt;
}

// The text of `obj`: written directly (write_directly) where that path
// writes it, else by `via_value_tree()`, which converts the objects into a
// value tree first and so raises every error as the conversion words and
// orders it. Nothing on the direct path runs Python code, so the second path
// sees the same objects.
template <typename Write, typename ViaValueTree,
          typename CheckString = void (*)(std::string_view)>
std::string write_from_py(const py::object& obj, Write&& write, ViaValueTree&& via_value_tree,
                          CheckString check_string = [](std::string_view) {}) {
    if (std::optional<std::string> text = write_directly(obj, write, check_string)) {
        return std::move(*text);
    }
    return via_value_tree();
}

} // namespace Quarn::PyTools
