#pragma once

#include <pybind11/pybind11.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "quarn/py_tools/bound_functions.hpp"

namespace Quarn::PyTools {

namespace py = pybind11;

// "name(a, b=2, *, c=False)": the parameters of a function bound by pybind11
// as CPython writes a builtin's text signature (names and defaults, no
// annotations), or "" for one that has overloads or takes *args/**kwargs.
inline std::string text_signature(const py::detail::function_record& record) {
    if (record.next != nullptr || record.has_args || record.has_kwargs) {
        return "";
    }
    std::string text = std::string(record.name) + "(";
    for (size_t i = 0; i < record.args.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        if (i == record.nargs_pos) { // the first keyword-only parameter
            text += "*, ";
        }
        const py::detail::argument_record& arg = record.args[i];
        text += arg.name;
        if (arg.value) {
            text += "=" + py::repr(arg.value).cast<std::string>();
        }
        if (i + 1 == record.nargs_pos_only) {
            text += ", /";
        }
    }
    return text + ")";
}

// Lets inspect.signature read the module's functions. CPython takes a
// builtin's signature from a docstring that starts "name(params)\n--\n\n" and
// hides that part from __doc__; pybind11 writes its typed signature line
// instead, which inspect cannot parse. So each function's docstring gets the
// text signature in front, and __doc__ stays what pybind11 made it.
inline void add_text_signatures(py::module_& module) {
    for_each_bound_function(module, [](PyCFunctionObject* cfunction,
                                       const py::detail::function_record& record) {
        std::string signature = text_signature(record);
        if (signature.empty()) {
            return;
        }
        const char* doc = PYBIND11_PYCFUNCTION_GET_DOC(cfunction);
        std::string combined = signature + "\n--\n\n" + (doc != nullptr ? doc : "");
        // pybind11 releases the docstring with std::free.
        auto* copy = static_cast<char*>(std::malloc(combined.size() + 1));
        if (copy == nullptr) {
            throw std::bad_alloc();
        }
        std::memcpy(copy, combined.c_str(), combined.size() + 1);
        std::free(const_cast<char*>(doc));
        PYBIND11_PYCFUNCTION_SET_DOC(cfunction, copy);
    });
}

} // namespace Quarn::PyTools
