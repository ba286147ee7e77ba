// module_function.hpp: module functions bound by pybind11 that look and
// fail as CPython's own builtins do.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

#include "quarn/py_tools/argument_errors.hpp"
#include "quarn/py_tools/parameters.hpp"
#include "quarn/py_tools/text_signature.hpp"

namespace Quarn::PyTools {

namespace detail {

// A function that a module shows in place of pybind11's: a builtin whose
// __self__ is the module, as for any C module's functions. pybind11's own
// have its function record as __self__, so help() calls each a "method of
// pybind11_detail_function_record_v1_... instance" and __qualname__ carries
// that type's name; and their docstrings start with a typed line that
// inspect.signature cannot read.
struct ModuleFunction {
    std::string module;
    std::string name;
    Parameters parameters;
    std::string doc;
    PyMethodDef def{};
    // pybind11's function, which converts the arguments and runs the body;
    // never released, as the module's functions live as long as the process.
    PyObject* bound = nullptr;
};

// Enough for the functions of one module. A C function has no way to tell
// which function object was called, so each slot has an entry of its own
// (forward<Slot>) that knows its slot.
inline constexpr size_t most_module_functions = 16;

// Never freed: a daemon thread still in a call when the process exits must
// not find it destroyed.
inline std::array<ModuleFunction, most_module_functions>& module_functions() {
    static auto* functions = new std::array<ModuleFunction, most_module_functions>();
    return *functions;
}

// Whether the function has a parameter called `keyword` (a str).
inline bool has_parameter(const ModuleFunction& function, PyObject* keyword) {
    for (const Parameter& parameter : function.parameters.list) {
        if (PyUnicode_CompareWithASCIIString(keyword, parameter.name.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

inline PyObject* call(const ModuleFunction& function, PyObject* const* args, Py_ssize_t given,
                      PyObject* keywords) {
    // pybind11 words an unknown keyword after encoding it as UTF-8, and a
    // name that has no UTF-8 form (a lone surrogate) ends the process there;
    // so unknown keywords are refused here first, in CPython's words.
    if (keywords != nullptr) {
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(keywords); ++i) {
            PyObject* keyword = PyTuple_GET_ITEM(keywords, i);
            if (!has_parameter(function, keyword)) {
                PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'",
                             function.name.c_str(), keyword);
                return nullptr;
            }
        }
    }
    PyObject* result =
        PyObject_Vectorcall(function.bound, args, static_cast<size_t>(given), keywords);
    if (result == nullptr && PyErr_ExceptionMatches(PyExc_TypeError)) {
        reword_argument_error(function.name, function.parameters, static_cast<size_t>(given),
                              keywords);
    }
    return result;
}

template <size_t Slot>
PyObject* forward(PyObject*, PyObject* const* args, Py_ssize_t given, PyObject* keywords) {
    return call(module_functions()[Slot], args, given, keywords);
}

using Entry = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

template <size_t... Slots>
constexpr std::array<Entry, sizeof...(Slots)> make_entries(std::index_sequence<Slots...>) {
    return {&forward<Slots>...};
}

inline constexpr std::array<Entry, most_module_functions> entries =
    make_entries(std::make_index_sequence<most_module_functions>());

// The slot of module.name: the one it had, if the module is made again (a
// fresh import after it left sys.modules), else a free one.
inline size_t slot_for(const std::string& module, const std::string& name) {
    std::array<ModuleFunction, most_module_functions>& functions = module_functions();
    for (size_t slot = 0; slot < functions.size(); ++slot) {
        if (functions[slot].bound == nullptr ||
            (functions[slot].module == module && functions[slot].name == name)) {
            return slot;
        }
    }
    throw std::logic_error("more than " + std::to_string(most_module_functions) +
                           " functions in module " + module);
}

} // namespace detail

// module.def(name, function, annotations...), where the annotations are the
// function's py::arg and py::arg_v (one for each of its parameters),
// py::kw_only and its docstring. The function gets a text signature, and
// arguments missing, unknown or too many raise TypeError in CPython's words;
// its __doc__ is what pybind11 writes, the typed signature line first.
template <typename Return, typename... Args, typename... Annotations>
void define_function(pybind11::module_& module, const char* name, Return (*function)(Args...),
                     const Annotations&... annotations) {
    namespace py = pybind11;
    static_assert(named_parameters<Annotations...>() == sizeof...(Args),
                  "every parameter needs a py::arg, which names it in the text signature");
    // Not an attribute of the module, so not an overload of one either.
    py::cpp_function bound(function, py::name(name), py::scope(module), annotations...);
    const std::string module_name = py::str(module.attr("__name__"));

    const size_t slot = detail::slot_for(module_name, name);
    detail::ModuleFunction& entry = detail::module_functions()[slot];
    entry.module = module_name;
    entry.name = name;
    entry.parameters = parameters_of(annotations...);
    const py::object doc = bound.attr("__doc__");
    entry.doc =
        signed_docstring(name, entry.parameters, doc.is_none() ? "" : doc.cast<std::string>());
    entry.def.ml_name = entry.name.c_str();
    entry.def.ml_meth =
        reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(detail::entries[slot]));
    entry.def.ml_flags = METH_FASTCALL | METH_KEYWORDS;
    entry.def.ml_doc = entry.doc.c_str();
    entry.bound = bound.release().ptr();

    const py::object shown = py::reinterpret_steal<py::object>(
        PyCFunction_NewEx(&entry.def, module.ptr(), py::str(module_name).ptr()));
    if (!shown) {
        throw py::error_already_set();
    }
    module.attr(name) = shown;
}

} // namespace Quarn::PyTools
