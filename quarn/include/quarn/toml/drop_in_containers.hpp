// drop_in_containers.hpp: Python mappings and sequences seen as tomli-w
// sees them: tables are what isinstance(v, Mapping) takes and give their
// pairs by .items(), arrays are lists and tuples and give their elements by
// iteration. Exact dicts, lists and tuples are read in place.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>

#include "quarn/toml/drop_in_scalars.hpp"

namespace Quarn::Toml::DropIn {

namespace py = pybind11;

// collections.abc.Mapping, looked up once.
inline PyObject* mapping_abc() {
    PYBIND11_CONSTINIT static py::gil_safe_call_once_and_store<py::object> mapping;
    return mapping
        .call_once_and_store_result(
            [] { return py::module_::import("collections.abc").attr("Mapping"); })
        .get_stored()
        .ptr();
}

inline bool is_instance(PyObject* obj, PyObject* type) {
    const int answer = PyObject_IsInstance(obj, type);
    if (answer < 0) {
        throw py::error_already_set();
    }
    return answer == 1;
}

// The exact built-in types that are no Mapping (assuming, as everyone does,
// that none of them was registered as one): these skip the ABC's check.
inline bool is_plain_value(PyObject* obj) {
    PyTypeObject* type = Py_TYPE(obj);
    return type == &PyUnicode_Type || type == &PyLong_Type || type == &PyFloat_Type ||
           type == &PyBool_Type || type == &PyList_Type || type == &PyTuple_Type ||
           obj == Py_None || type == dates().DateTimeType || type == dates().DateType ||
           type == dates().TimeType;
}

// isinstance(obj, collections.abc.Mapping).
inline bool is_mapping(PyObject* obj) {
    if (PyDict_CheckExact(obj)) {
        return true;
    }
    return !is_plain_value(obj) && is_instance(obj, mapping_abc());
}

// isinstance(obj, (list, tuple)).
inline bool is_array(PyObject* obj) { return PyList_Check(obj) || PyTuple_Check(obj); }

// `not obj` of a mapping or an array: its size for the exact types, else
// what its __len__ or __bool__ says.
inline bool is_empty(PyObject* obj) {
    if (PyDict_CheckExact(obj)) {
        return PyDict_GET_SIZE(obj) == 0;
    }
    if (PyList_CheckExact(obj) || PyTuple_CheckExact(obj)) {
        return PySequence_Fast_GET_SIZE(obj) == 0;
    }
    return !truthy(obj);
}

// The elements of an array as `for item in obj` gives them: an exact list or
// tuple itself, else a new list of what its iteration (a subclass's __iter__)
// yields.
inline py::object elements_of(PyObject* array) {
    if (PyList_CheckExact(array) || PyTuple_CheckExact(array)) {
        return py::reinterpret_borrow<py::object>(array);
    }
    PyObject* elements = PySequence_List(array);
    if (elements == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(elements);
}

// Whether `obj` is written with no Python code run, which could change the
// container it is in: the exact str, int, float and bool, written from their
// fields. Others are held while they are visited.
inline bool is_exact_scalar(PyObject* obj) {
    PyTypeObject* type = Py_TYPE(obj);
    return type == &PyUnicode_Type || type == &PyLong_Type || type == &PyFloat_Type ||
           type == &PyBool_Type;
}

// Calls `visit(element)` for each of `elements` (from elements_of) while it
// returns true. The size is read again after every element, as a list's
// iterator reads it, since Python code run meanwhile may change the list.
template <typename Visit> void visit_elements(PyObject* elements, Visit&& visit) {
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(elements); ++i) {
        PyObject* element = PySequence_Fast_GET_ITEM(elements, i);
        if (is_exact_scalar(element)) {
            if (!visit(element)) {
                return;
            }
        } else {
            const auto held = py::reinterpret_borrow<py::object>(element);
            if (!visit(element)) {
                return;
            }
        }
    }
}

namespace detail {

// `for k, v in pairs` unpacks each pair as a sequence of two.
[[gnu::noinline]] inline py::tuple unpacked_pair(py::handle pair) {
    PyObject* items = PySequence_Tuple(pair.ptr());
    if (items == nullptr) {
        throw py::error_already_set();
    }
    auto unpacked = py::reinterpret_steal<py::tuple>(items);
    const Py_ssize_t size = PyTuple_GET_SIZE(items);
    if (size > 2) {
        throw py::value_error("too many values to unpack (expected 2)");
    }
    if (size < 2) {
        throw py::value_error("not enough values to unpack (expected 2, got " +
                              std::to_string(size) + ")");
    }
    return unpacked;
}

} // namespace detail

// Calls `visit(key, value)` for each pair of a mapping while it returns
// true: in place for an exact dict, else as its .items() gives them (a
// subclass's override too, and duck-typed objects with .items() alone).
template <typename Visit> void visit_pairs(PyObject* mapping, Visit&& visit) {
    if (PyDict_CheckExact(mapping)) {
        const Py_ssize_t size = PyDict_GET_SIZE(mapping);
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(mapping, &position, &key, &value)) {
            if (PyUnicode_CheckExact(key) && is_exact_scalar(value)) {
                if (!visit(key, value)) {
                    return;
                }
                continue;
            }
            // Held while visited, which may run Python code that changes
            // the dict; that ends the walk as it ends the dict's iterator.
            const auto held_key = py::reinterpret_borrow<py::object>(key);
            const auto held_value = py::reinterpret_borrow<py::object>(value);
            if (!visit(key, value)) {
                return;
            }
            if (PyDict_GET_SIZE(mapping) != size) {
                throw std::runtime_error("dictionary changed size during iteration");
            }
        }
        return;
    }
    const py::object pairs = py::handle(mapping).attr("items")();
    for (py::handle pair : pairs) {
        if (PyTuple_CheckExact(pair.ptr()) && PyTuple_GET_SIZE(pair.ptr()) == 2) {
            if (!visit(PyTuple_GET_ITEM(pair.ptr(), 0), PyTuple_GET_ITEM(pair.ptr(), 1))) {
                return;
            }
        } else {
            const py::tuple unpacked = detail::unpacked_pair(pair);
            if (!visit(PyTuple_GET_ITEM(unpacked.ptr(), 0), PyTuple_GET_ITEM(unpacked.ptr(), 1))) {
                return;
            }
        }
    }
}

} // namespace Quarn::Toml::DropIn
