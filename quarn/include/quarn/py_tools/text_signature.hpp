// text_signature.hpp: a module function's parameters as CPython writes a
// builtin's text signature, which inspect.signature reads.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

#include "quarn/py_tools/parameters.hpp"

namespace Quarn::PyTools {

// "name(a, b=2, *, c=False)": names and defaults, no annotations.
inline std::string text_signature(const std::string& name, const Parameters& parameters) {
    namespace py = pybind11;
    std::string text = name + "(";
    for (size_t i = 0; i < parameters.list.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        if (i == parameters.positional) { // the first keyword-only parameter
            text += "*, ";
        }
        const Parameter& parameter = parameters.list[i];
        text += parameter.name;
        if (parameter.default_value) {
            text += "=" + py::repr(parameter.default_value).cast<std::string>();
        }
    }
    return text + ")";
}

// The docstring from which CPython takes a builtin's text signature: it
// starts "name(params)\n--\n\n", which __doc__ leaves out, so __doc__ is
// `doc` alone.
inline std::string signed_docstring(const std::string& name, const Parameters& parameters,
                                    const std::string& doc) {
    return text_signature(name, parameters) + "\n--\n\n" + doc;
}

} // namespace Quarn::PyTools
