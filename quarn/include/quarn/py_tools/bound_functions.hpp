// bound_functions.hpp: the functions of a module that pybind11 bound, with
// the records it keeps of them.
#pragma once

#include <pybind11/pybind11.h>

namespace Quarn::PyTools {

// Calls visit(function, record) for each function of `module` bound by
// pybind11: the builtin function object, and pybind11's record of it.
template <typename Visit> void for_each_bound_function(pybind11::module_& module, Visit&& visit) {
    namespace py = pybind11;
    for (auto item : py::reinterpret_borrow<py::dict>(module.attr("__dict__"))) {
        PyObject* function = item.second.ptr();
        if (!PyCFunction_Check(function)) {
            continue;
        }
        py::detail::function_record* record =
            py::detail::function_record_ptr_from_PyObject(PyCFunction_GET_SELF(function));
        if (record != nullptr) {
            visit(reinterpret_cast<PyCFunctionObject*>(function), *record);
        }
    }
}

} // namespace Quarn::PyTools
