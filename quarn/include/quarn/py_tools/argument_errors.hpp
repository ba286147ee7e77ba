// argument_errors.hpp: a call with an argument missing, unknown or too many
// says so as CPython's own functions do ("loads() missing 1 required
// positional argument: 'source'"), instead of the binding library's list of
// the function's signatures.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <vector>

#include "quarn/py_tools/parameters.hpp"

namespace Quarn::PyTools {

namespace detail {

inline std::string quoted_names(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += i == 0 ? "" : i + 1 == names.size() ? (names.size() > 2 ? ", and " : " and ") : ", ";
        text += "'" + names[i] + "'";
    }
    return text;
}

} // namespace detail

// What is wrong with the number or the names of the arguments of a call of
// the function `name`, in CPython's words; "" when nothing is.
// `given` arguments come by position, and `keywords` (a tuple of str, or
// null) names those that come by name.
inline std::string arity_problem(const std::string& name, const Parameters& parameters,
                                 size_t given, PyObject* keywords) {
    namespace py = pybind11;
    const std::string function = name + "()";
    const std::vector<Parameter>& list = parameters.list;
    const size_t positional = parameters.positional;
    if (given > positional) {
        return function + " takes " + std::to_string(positional) + " positional argument" +
               (positional == 1 ? "" : "s") + " but " + std::to_string(given) +
               (given == 1 ? " was" : " were") + " given";
    }
    std::vector<bool> named(list.size(), false);
    if (keywords != nullptr) {
        for (auto keyword : py::reinterpret_borrow<py::tuple>(keywords)) {
            const std::string key = py::str(keyword);
            size_t i = 0;
            while (i < list.size() && key != list[i].name) {
                ++i;
            }
            if (i == list.size()) {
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
        for (size_t i = given; i < list.size(); ++i) {
            if ((i >= positional) == keyword_only && !named[i] && !list[i].default_value) {
                missing.push_back(list[i].name);
            }
        }
        if (!missing.empty()) {
            return function + " missing " + std::to_string(missing.size()) + " required " +
                   (keyword_only ? "keyword-only" : "positional") + " argument" +
                   (missing.size() == 1 ? "" : "s") + ": " + detail::quoted_names(missing);
        }
    }
    return "";
}

// After a call that failed with the TypeError set now: puts CPython's words
// in its place when the arguments were wrong in number or name (the binding
// library checks those before anything else runs, so its error is about
// nothing else then), and leaves any other error as it is.
inline void reword_argument_error(const std::string& name, const Parameters& parameters,
                                  size_t given, PyObject* keywords) {
    namespace py = pybind11;
    py::error_already_set raised; // taken out while the problem is worked out
    std::string problem;
    try {
        problem = arity_problem(name, parameters, given, keywords);
    } catch (...) {
        // A keyword that is no UTF-8 text, or memory gone: the binding
        // library's error stands.
    }
    if (problem.empty()) {
        raised.restore();
    } else {
        PyErr_SetString(PyExc_TypeError, problem.c_str());
    }
}

} // namespace Quarn::PyTools
