// file_object.hpp: the file objects that load reads and dump writes, as
// tomllib and tomli-w take them.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <string_view>

namespace Quarn::PyTools {

namespace py = pybind11;

// What read() of a binary file object gave: the bytes, kept in their Python
// object (which cannot change) or copied from a bytearray, and the file's
// name when it has one, for the place of a read error.
class FileObjectText {
public:
    std::string_view text() const {
        return copy_ ? std::string_view(*copy_)
                     : std::string_view(PyBytes_AS_STRING(bytes_.ptr()),
                                        static_cast<size_t>(PyBytes_GET_SIZE(bytes_.ptr())));
    }
    const std::optional<std::string>& name() const { return name_; }

    // read() of `file` to its end. Text that is not bytes raises TypeError:
    // a str says the file was opened in text mode, and how to open it.
    static FileObjectText read(py::handle file, const char* example_path) {
        FileObjectText result;
        py::object content = file.attr("read")();
        if (PyBytes_Check(content.ptr())) {
            result.bytes_ = std::move(content);
        } else if (PyByteArray_Check(content.ptr())) {
            result.copy_.emplace(PyByteArray_AS_STRING(content.ptr()),
                                 static_cast<size_t>(PyByteArray_GET_SIZE(content.ptr())));
        } else if (PyUnicode_Check(content.ptr())) {
            throw py::type_error("File must be opened in binary mode, e.g. use `open('" +
                                 std::string(example_path) + "', 'rb')`");
        } else {
            throw py::type_error("read() of the file gave " +
                                 std::string(Py_TYPE(content.ptr())->tp_name) + ", not bytes");
        }
        const py::object name = py::getattr(file, "name", py::none());
        if (PyUnicode_Check(name.ptr())) {
            result.name_ = name.cast<std::string>();
        }
        return result;
    }

private:
    py::object bytes_;
    std::optional<std::string> copy_;
    std::optional<std::string> name_;
};

// Whether `file` takes str rather than bytes: a text file of the io module,
// or any file whose mode names no "b".
inline bool is_text_file(py::handle file) {
    if (py::isinstance(file, py::module_::import("io").attr("TextIOBase"))) {
        return true;
    }
    const py::object mode = py::getattr(file, "mode", py::none());
    return PyUnicode_Check(mode.ptr()) &&
           mode.cast<std::string>().find('b') == std::string::npos;
}

// Writes `text`, UTF-8, to `file` with one write(): as str to a text file,
// as bytes to any other.
inline void write_file_object(py::handle file, std::string_view text) {
    const py::object write = file.attr("write");
    if (is_text_file(file)) {
        write(py::str(text.data(), text.size()));
    } else {
        write(py::bytes(text.data(), text.size()));
    }
}

// Whether `object` has a method `name`: read for a file object that load
// reads, write for one that dump writes.
inline bool has_method(py::handle object, const char* name) {
    return py::hasattr(object, name) && PyCallable_Check(object.attr(name).ptr());
}

// The file argument of load and of dump: a path or a file object, told apart
// by the function, which words the TypeError for anything else.
struct FileToRead {
    py::object object;
};
struct FileToWrite {
    py::object object;
};

} // namespace Quarn::PyTools

namespace pybind11::detail {

// Takes any object: the function tells a path from a file object.
#define QUARN_FILE_ARGUMENT_CASTER(File, shown_as)                                                \
    template <> struct type_caster<File> {                                                         \
        PYBIND11_TYPE_CASTER(File, const_name(shown_as));                                          \
        bool load(handle source, bool /*convert*/) {                                               \
            value.object = reinterpret_borrow<object>(source);                                     \
            return true;                                                                           \
        }                                                                                          \
        static handle cast(const File& file, return_value_policy, handle) {                       \
            return file.object.inc_ref();                                                          \
        }                                                                                          \
    }

QUARN_FILE_ARGUMENT_CASTER(Quarn::PyTools::FileToRead,
                           "str | bytes | os.PathLike[str] | os.PathLike[bytes] | typing.BinaryIO");
QUARN_FILE_ARGUMENT_CASTER(Quarn::PyTools::FileToWrite,
                           "str | bytes | os.PathLike[str] | os.PathLike[bytes] | typing.IO");

#undef QUARN_FILE_ARGUMENT_CASTER

} // namespace pybind11::detail
