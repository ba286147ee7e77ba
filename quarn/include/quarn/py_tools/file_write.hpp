// file_write.hpp: the file layer's all-or-nothing write as a private module
// function, _write_file(path, data), for the command line's output files.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "quarn/file_io/ops.hpp"
#include "quarn/py_tools/file_errors.hpp"
#include "quarn/py_tools/fs_path.hpp"
#include "quarn/py_tools/module_function.hpp"
#include "quarn/py_tools/unlocked.hpp"

namespace Quarn::PyTools {

namespace py = pybind11;

// Replaces the file at `path` with the bytes `data` as FileIO::write does,
// without the interpreter lock (bytes objects cannot change, and the caller's
// argument keeps this one alive). What the system refuses raises OSError, so
// that a caller can word the reason itself; a path holding a NUL raises
// ValueError, as open() does.
inline void write_file(const FsPath& path, const py::bytes& data) {
    char* buffer = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(data.ptr(), &buffer, &size) != 0) {
        throw py::error_already_set();
    }
    const std::string_view text(buffer, static_cast<std::size_t>(size));
    with_file_errors([&] { without_gil([&] { FileIO::write(path.bytes, text); }); });
}

// Adds _write_file(path, data) to `module`. Private: the command line writes
// its output files through it.
inline void bind_write_file(py::module_& module) {
    define_function(module, "_write_file", &write_file, py::arg("path"), py::arg("data"),
                    "Replace the file at path with the bytes data, all or nothing.\n\n"
                    "Raises OSError with errno, strerror and filename when the system refuses; "
                    "filename is path, or the folder when there is none to make the file in.");
}

} // namespace Quarn::PyTools
