// conversion_errors.hpp: the errors of turning Python objects into a
// document, worded once for every conversion.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace Quarn::PyTools {

namespace py = pybind11;

// A dict holding a str key and a bytes key of the same text, which would
// become one key and lose a value. ValueError in Python.
[[noreturn]] inline void throw_duplicate_key(std::string_view text) {
    throw std::invalid_argument("duplicate key '" + std::string(text) +
                                "' (a str and a bytes key with the same text)");
}

// A dict or list that Python code run during the conversion (the __iter__
// of a list subclass inside it, say) resized, so that items would be lost or
// read twice. RuntimeError in Python, with Python's own texts.
[[noreturn]] inline void throw_dict_changed_size() {
    throw std::runtime_error("dictionary changed size during iteration");
}
[[noreturn]] inline void throw_list_changed_size() {
    throw std::runtime_error("list changed size during iteration");
}

// The steps of a value's path, as the command line prints them: `['k']`
// with the key's repr, and `[0]`.
inline std::string key_step(PyObject* key) {
    return "[" + py::repr(key).cast<std::string>() + "]";
}
inline std::string index_step(Py_ssize_t index) { return "[" + std::to_string(index) + "]"; }

} // namespace Quarn::PyTools
