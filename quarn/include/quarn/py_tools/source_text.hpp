// source_text.hpp: the text argument of loads, read where Python keeps it.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

namespace Quarn::PyTools {

// A text to read, as a std::string argument takes one (a str as UTF-8, bytes
// and bytearray as they are), without copying a str or bytes: their bytes
// stay in the Python object, which cannot change and which the call's
// arguments keep alive while the read runs without the interpreter lock. A
// bytearray can change meanwhile, so it is copied.
class SourceText {
public:
    std::string_view text() const { return owns_ ? std::string_view(owned_) : borrowed_; }

    void borrow(std::string_view bytes) {
        borrowed_ = bytes;
        owns_ = false;
    }
    void copy(std::string_view bytes) {
        owned_.assign(bytes);
        owns_ = true;
    }

private:
    std::string_view borrowed_;
    std::string owned_;
    bool owns_ = false;
};

} // namespace Quarn::PyTools

namespace pybind11::detail {

template <> struct type_caster<Quarn::PyTools::SourceText> {
    PYBIND11_TYPE_CASTER(Quarn::PyTools::SourceText, const_name("str"));

    // Anything else, and a str that has no UTF-8 form (lone surrogates), is
    // refused with a TypeError saying so. (The one function with a text to
    // read is loads, and it has no other overload to try.)
    bool load(handle source, bool /*convert*/) {
        PyObject* object = source.ptr();
        if (PyUnicode_Check(object)) {
            Py_ssize_t size = 0;
            const char* data = PyUnicode_AsUTF8AndSize(object, &size);
            if (data == nullptr) {
                PyErr_Clear();
                throw type_error("loads() argument 'source' holds a lone surrogate, which UTF-8 "
                                 "cannot encode");
            }
            value.borrow({data, static_cast<size_t>(size)});
            return true;
        }
        if (PyBytes_Check(object)) {
            value.borrow(
                {PyBytes_AS_STRING(object), static_cast<size_t>(PyBytes_GET_SIZE(object))});
            return true;
        }
        if (PyByteArray_Check(object)) {
            value.copy({PyByteArray_AS_STRING(object),
                        static_cast<size_t>(PyByteArray_GET_SIZE(object))});
            return true;
        }
        throw type_error(std::string("loads() argument 'source' must be str, bytes or bytearray, "
                                     "not ") +
                         Py_TYPE(object)->tp_name);
    }
};

} // namespace pybind11::detail
