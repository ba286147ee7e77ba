// fs_path.hpp: a file path as Python passes one, as the bytes the system takes.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>

namespace Quarn::PyTools {

// A file path as Python code passes one: a str, bytes or any os.PathLike,
// reduced as os.fspath and os.fsencode reduce it, so a path reaches the
// operating system exactly as open() would pass it. A NUL among the bytes is
// kept: refusing it is the file functions' job, whatever the path's type.
struct FsPath {
    std::string bytes;
};

// `object` as a path, or nothing when it is none (os.fspath would raise
// TypeError). A str the file-system encoding cannot hold raises the
// UnicodeEncodeError that open() raises for it.
inline std::optional<FsPath> fs_path_of(pybind11::handle object) {
    namespace py = pybind11;
    py::object path = py::reinterpret_steal<py::object>(PyOS_FSPath(object.ptr()));
    if (!path) {
        PyErr_Clear();
        return std::nullopt;
    }
    if (PyUnicode_Check(path.ptr())) {
        path = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(path.ptr()));
        if (!path) {
            throw py::error_already_set();
        }
    }
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(path.ptr(), &data, &size) != 0) {
        throw py::error_already_set();
    }
    return FsPath{std::string(data, static_cast<size_t>(size))};
}

} // namespace Quarn::PyTools

namespace pybind11::detail {

template <>
struct type_caster<Quarn::PyTools::FsPath> {
    PYBIND11_TYPE_CASTER(Quarn::PyTools::FsPath,
                         const_name("str | bytes | os.PathLike[str] | os.PathLike[bytes]"));

    bool load(handle source, bool /*convert*/) {
        // Not a path at all: overload resolution reports the incompatible
        // argument as TypeError.
        std::optional<Quarn::PyTools::FsPath> path = Quarn::PyTools::fs_path_of(source);
        if (!path) {
            return false;
        }
        value = std::move(*path);
        return true;
    }
};

} // namespace pybind11::detail
