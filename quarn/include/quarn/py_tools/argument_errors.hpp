// argument_errors.hpp: a call with an argument missing, unknown or too many
// says so as CPython's own functions do ("loads() missing 1 required
// positional argument: 'source'"), instead of the binding library's list of
// the function's signatures.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <vector>

#include "quarn/py_tools/bound_functions.hpp"

namespace Quarn::PyTools {

namespace py = pybind11;

namespace detail {

inline std::string quoted_names(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += i == 0 ? "" : i + 1 == names.size() ? (names.size() > 2 ? ", and " : " and ") : ", ";
        text += "'" + names[i] + "'";
    }
    return text;
}

// What is wrong with the number or the names of the arguments of a call of
// `record`, in CPython's words; "" when nothing is.
// `given` arguments come by position, and `keywords` (a tuple, or null)
// names those that come by name.
inline std::string arity_problem(const py::detail::function_record& record, size_t given,
                                 PyObject* keywords) {
    const std::string function = std::string(record.name) + "()";
    const size_t positional = record.nargs_pos;
    if (given > positional) {
        return function + " takes " + std::to_string(positional) + " positional argument" +
               (positional == 1 ? "" : "s") + " but " + std::to_string(given) +
               (given == 1 ? " was" : " were") + " given";
    }
    std::vector<bool> named(record.args.size(), false);
    if (keywords != nullptr) {
        for (auto name : py::reinterpret_borrow<py::tuple>(keywords)) {
            const std::string key = py::str(name);
            size_t i = 0;
            while (i < record.args.size() && key != record.args[i].name) {
                ++i;
            }
            if (i == record.args.size()) {
                return function + " got an unexpected keyword argument '" + key + "'";
            }
            if (i < given) {
                return function + " got multiple values for argument '" + key + "'";
            }
            named[i] = true;
        }
    }
    for (const bool keyword_only : {false, true}) {
        std::vector<std::string> missing;
        for (size_t i = given; i < record.args.size(); ++i) {
            if ((i >= positional) == keyword_only && !named[i] && !record.args[i].value) {
                missing.emplace_back(record.args[i].name);
            }
        }
        if (!missing.empty()) {
            return function + " missing " + std::to_string(missing.size()) + " required " +
                   (keyword_only ? "keyword-only" : "positional") + " argument" +
                   (missing.size() == 1 ? "" : "s") + ": " + quoted_names(missing);
        }
    }
    return "";
}

// The binding library's own dispatcher, which every function it binds
// shares: a METH_FASTCALL | METH_KEYWORDS function.
using Dispatcher = PyObject* (*)(PyObject*, PyObject* const*, size_t, PyObject*);
inline Dispatcher bound_dispatcher = nullptr;

inline PyObject* dispatch_with_plain_argument_errors(PyObject* self, PyObject* const* args,
                                                     size_t nargsf, PyObject* keywords) {
    PyObject* result = bound_dispatcher(self, args, nargsf, keywords);
    if (result == nullptr && PyErr_ExceptionMatches(PyExc_TypeError)) {
        const py::detail::function_record* record =
            py::detail::function_record_ptr_from_PyObject(self);
        if (record != nullptr && record->next == nullptr) {
            const std::string problem = arity_problem(
                *record, static_cast<size_t>(PyVectorcall_NARGS(nargsf)), keywords);
            if (!problem.empty()) {
                PyErr_SetString(PyExc_TypeError, problem.c_str());
            }
        }
    }
    return result;
}

} // namespace detail

// Gives the module's functions (without overloads) CPython's messages for
// arguments missing, unknown or too many; every other error is left as it is.
inline void use_plain_argument_errors(py::module_& module) {
    for_each_bound_function(module, [](PyCFunctionObject*, py::detail::function_record& record) {
        if (record.def == nullptr || record.def->ml_flags != (METH_FASTCALL | METH_KEYWORDS)) {
            return;
        }
        auto dispatcher = reinterpret_cast<detail::Dispatcher>(
            reinterpret_cast<void (*)()>(record.def->ml_meth));
        if (dispatcher == &detail::dispatch_with_plain_argument_errors) {
            return;
        }
        detail::bound_dispatcher = dispatcher;
        record.def->ml_meth = reinterpret_cast<PyCFunction>(
            reinterpret_cast<void (*)()>(&detail::dispatch_with_plain_argument_errors));
    });
}

} // namespace Quarn::PyTools
