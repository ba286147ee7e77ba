// file_errors.hpp: what the system refused about a file (FileIO::FileError),
// as the OSError that Python code expects of it.
#pragma once

#include <pybind11/pybind11.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "quarn/file_io/ops.hpp"

namespace Quarn::PyTools {

namespace py = pybind11;

namespace detail {

inline py::object filename_of(const FileIO::FileError& error) {
    const std::string& subject = error.subject().native();
    py::object filename = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(subject.data(), static_cast<Py_ssize_t>(subject.size())));
    if (!filename) {
        throw py::error_already_set();
    }
    return filename;
}

// The OSError subclass that CPython raises for `error_number`
// (FileNotFoundError for ENOENT, ...), or OSError itself.
inline py::handle os_error_type(int error_number) {
    const py::object probe = py::reinterpret_borrow<py::object>(PyExc_OSError)(error_number, "");
    return reinterpret_cast<PyObject*>(Py_TYPE(probe.ptr()));
}

// The OSError that CPython raises for `error`: the subclass its errno value
// maps to (FileNotFoundError, IsADirectoryError, ...), with errno, strerror
// and filename set, and str() worded by them.
[[noreturn]] inline void raise_os_error(const FileIO::FileError& error) {
    const py::object filename = filename_of(error);
    errno = error.error_number();
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, filename.ptr());
    throw py::error_already_set();
}

} // namespace detail

// A module's FileError, which load and dump raise for a file the system
// refuses: a ValueError, as every failure of a path has always been, and an
// OSError. What is raised is the subclass of it that is also the OSError
// subclass of the errno value (a FileError and a FileNotFoundError, say), so
// that `except ValueError` and `except FileNotFoundError` both catch it. Its
// str() is the module's own message; errno, strerror and filename are set.
class FileErrorTypes {
public:
    FileErrorTypes(py::module_& module, const char* doc) : module_name_(module.attr("__name__")) {
        base_ = make("FileError", py::make_tuple(py::handle(PyExc_ValueError),
                                                  py::handle(PyExc_OSError)),
                     doc);
        // OSError words its str() from errno and strerror; the message
        // already says what failed, in the words it has always used.
        base_.attr("__str__") =
            py::reinterpret_borrow<py::object>(PyExc_BaseException).attr("__str__");
        module.attr("FileError") = base_;
    }

    // Raises the FileError for `error`, with its message.
    [[noreturn]] void raise(const FileIO::FileError& error) {
        const py::object type = type_for(error.error_number());
        py::object raised = type(error.what());
        raised.attr("errno") = error.error_number();
        raised.attr("strerror") = std::strerror(error.error_number());
        raised.attr("filename") = detail::filename_of(error);
        PyErr_SetObject(type.ptr(), raised.ptr());
        throw py::error_already_set();
    }

private:
    py::object make(const char* name, const py::tuple& bases, const char* doc) const {
        py::dict namespace_;
        namespace_["__module__"] = module_name_;
        namespace_["__doc__"] = doc;
        return py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type))(
            name, bases, namespace_);
    }

    // Made on first use, once per OSError subclass, and kept.
    py::object type_for(int error_number) {
        const py::handle os_type = detail::os_error_type(error_number);
        if (os_type.ptr() == PyExc_OSError) {
            return base_;
        }
        if (!subtypes_.contains(os_type)) {
            const std::string name = py::str(os_type.attr("__name__"));
            subtypes_[os_type] = make(name.c_str(), py::make_tuple(base_, os_type),
                                      ("A FileError that is also a " + name + ".").c_str());
        }
        return subtypes_[os_type];
    }

    py::object module_name_;
    py::object base_;
    py::dict subtypes_;
};

// `action()`, with a FileError that the file layer throws raised in Python:
// as the module's FileError, from `types`, where load and dump meet it, and
// without them as the plain OSError, worded by the system, that a caller
// words itself (the command line's _write_file, file_write.hpp).
template <typename Action>
auto with_file_errors(Action&& action, FileErrorTypes* types = nullptr) {
    try {
        return action();
    } catch (const FileIO::FileError& error) {
        if (types != nullptr) {
            types->raise(error);
        }
        detail::raise_os_error(error);
    }
}

} // namespace Quarn::PyTools
