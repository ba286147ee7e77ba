#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace Quarn::PyTools {

// A file path as Python code passes one: a str, bytes or any os.PathLike,
// reduced as os.fspath and os.fsencode reduce it, so a path reaches the
// operating system exactly as open() would pass it. A NUL among the bytes is
// kept: refusing it is the file functions' job, whatever the path's type.
struct FsPath {
    std::string bytes;
};

} // namespace Quarn::PyTools

namespace pybind11::detail {

template <>
struct type_caster<Quarn::PyTools::FsPath> {
    PYBIND11_TYPE_CASTER(Quarn::PyTools::FsPath,
                         const_name("str | bytes | os.PathLike[str] | os.PathLike[bytes]"));

    bool load(handle source, bool /*convert*/) {
        object path = reinterpret_steal<object>(PyOS_FSPath(source.ptr()));
        if (!path) {
            // Not a path at all: overload resolution reports the incompatible
            // argument as TypeError.
            PyErr_Clear();
            return false;
        }
        if (PyUnicode_Check(path.ptr())) {
            // A str the file-system encoding cannot hold raises the
            // UnicodeEncodeError that open() raises for it.
            path = reinterpret_steal<object>(PyUnicode_EncodeFSDefault(path.ptr()));
            if (!path) {
                throw error_already_set();
            }
        }
        char* data = nullptr;
        Py_ssize_t size = 0;
        if (PyBytes_AsStringAndSize(path.ptr(), &data, &size) != 0) {
            throw error_already_set();
        }
        value.bytes.assign(data, static_cast<size_t>(size));
        return true;
    }
};

} // namespace pybind11::detail
