// drop_in_scalars.hpp: numbers, dates and times written as tomli-w writes
// them, str() of each, straight from the fields of the built-in types.
#pragma once

#include <Python.h>
#include <datetime.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarn/document/date_time.hpp"
#include "quarn/document/numbers.hpp"
#include "quarn/py_tools/py_convert.hpp"

namespace Quarn::Toml::DropIn {

namespace py = pybind11;
using namespace std::string_view_literals;

// The UTF-8 bytes of a str (a subclass's too: its characters, as tomli-w
// reads them), valid while it lives. A string with lone surrogates has none
// and raises UnicodeEncodeError, as str.encode() does.
inline std::string_view utf8_bytes(PyObject* text) {
    // The characters of an ASCII str are its UTF-8, held in the object.
    if (PyUnicode_IS_COMPACT_ASCII(text)) {
        return {static_cast<const char*>(PyUnicode_DATA(text)),
                static_cast<size_t>(PyUnicode_GET_LENGTH(text))};
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text, &size);
    if (data == nullptr) {
        throw py::error_already_set();
    }
    return {data, static_cast<size_t>(size)};
}

// The text of what a Python call made, which must be a str.
inline void append_made_text(std::string& out, PyObject* made) {
    if (made == nullptr) {
        throw py::error_already_set();
    }
    const auto text = py::reinterpret_steal<py::object>(made);
    out += utf8_bytes(text.ptr());
}

// str(obj), as tomli-w writes subclasses of int, float and the date types.
[[gnu::noinline]] inline void append_str_of(std::string& out, PyObject* obj) {
    append_made_text(out, PyObject_Str(obj));
}

// bool(obj), raising what obj's __bool__ or __len__ raises.
inline bool truthy(PyObject* obj) {
    const int truth = PyObject_IsTrue(obj);
    if (truth < 0) {
        throw py::error_already_set();
    }
    return truth == 1;
}

// An int exactly: its decimal digits, of any size (str() past 64 bits, which
// refuses as str() does past sys.get_int_max_str_digits()).
inline void append_int(std::string& out, PyObject* number) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(number, &overflow);
    if (overflow != 0) {
        append_str_of(out, number);
        return;
    }
    append_decimal(out, value);
}

// A float exactly as repr() writes it: "nan" for every NaN, whatever its sign.
inline void append_float(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan"sv;
    } else if (std::isinf(value)) {
        out += value < 0 ? "-inf"sv : "inf"sv;
    } else {
        out += shortest_float_text(value, false);
    }
}

// The date types of the datetime module, looked up once.
inline const PyDateTime_CAPI& dates() { return PyTools::detail::datetime_api(); }

inline bool is_date_or_date_time(PyObject* obj) { return PyObject_TypeCheck(obj, dates().DateType); }

inline bool is_time(PyObject* obj) { return PyObject_TypeCheck(obj, dates().TimeType); }

inline void append_date_fields(std::string& out, PyObject* date) {
    Quarn::detail::append_padded(out, static_cast<uint32_t>(PyDateTime_GET_YEAR(date)), 4);
    out += '-';
    Quarn::detail::append_padded(out, static_cast<uint32_t>(PyDateTime_GET_MONTH(date)), 2);
    out += '-';
    Quarn::detail::append_padded(out, static_cast<uint32_t>(PyDateTime_GET_DAY(date)), 2);
}

inline void append_time_fields(std::string& out, int hour, int minute, int second,
                               int microsecond) {
    Quarn::detail::append_padded(out, static_cast<uint32_t>(hour), 2);
    out += ':';
    Quarn::detail::append_padded(out, static_cast<uint32_t>(minute), 2);
    out += ':';
    Quarn::detail::append_padded(out, static_cast<uint32_t>(second), 2);
    if (microsecond != 0) {
        out += '.';
        Quarn::detail::append_padded(out, static_cast<uint32_t>(microsecond), 6);
    }
}

// str() of a date or datetime (a subclass too). Exact dates, and exact
// datetimes that are naive or in timezone.utc, from their fields; any other
// tzinfo gives its offset only through its own Python code, and a subclass
// may have its own __str__, so those are str()'s to write.
[[gnu::noinline]] inline void append_date_or_date_time(std::string& out, PyObject* obj) {
    const PyDateTime_CAPI& api = dates();
    if (Py_IS_TYPE(obj, api.DateType)) {
        append_date_fields(out, obj);
        return;
    }
    PyObject* zone = Py_IS_TYPE(obj, api.DateTimeType) ? PyDateTime_DATE_GET_TZINFO(obj) : nullptr;
    if (zone != Py_None && zone != api.TimeZone_UTC) {
        append_str_of(out, obj);
        return;
    }
    append_date_fields(out, obj);
    out += ' ';
    append_time_fields(out, PyDateTime_DATE_GET_HOUR(obj), PyDateTime_DATE_GET_MINUTE(obj),
                       PyDateTime_DATE_GET_SECOND(obj), PyDateTime_DATE_GET_MICROSECOND(obj));
    if (zone == api.TimeZone_UTC) {
        out += "+00:00"sv;
    }
}

// str() of a time (a subclass too), whose tzinfo tomli-w refuses when it is
// true; exact naive times from their fields.
[[gnu::noinline]] inline void append_time(std::string& out, PyObject* obj) {
    if (Py_IS_TYPE(obj, dates().TimeType) && PyDateTime_TIME_GET_TZINFO(obj) == Py_None) {
        append_time_fields(out, PyDateTime_TIME_GET_HOUR(obj), PyDateTime_TIME_GET_MINUTE(obj),
                           PyDateTime_TIME_GET_SECOND(obj), PyDateTime_TIME_GET_MICROSECOND(obj));
        return;
    }
    if (truthy(py::handle(obj).attr("tzinfo").ptr())) {
        throw py::value_error("TOML does not support offset times");
    }
    append_str_of(out, obj);
}

// decimal.Decimal, imported the first time a value is none of the types
// tomli-w tests before it, as tomli-w imports it then.
inline PyObject* decimal_type() {
    PYBIND11_CONSTINIT static py::gil_safe_call_once_and_store<py::object> decimal;
    return decimal
        .call_once_and_store_result([] { return py::module_::import("decimal").attr("Decimal"); })
        .get_stored()
        .ptr();
}

// tomli-w's format_decimal: NaN and the infinities by name, else str() in
// lowercase, with ".0" where that has neither a point nor an exponent. It
// calls the number's methods, which a subclass may have its own of.
[[gnu::noinline]] inline void append_decimal_number(std::string& out, PyObject* number) {
    const py::handle decimal(number);
    if (truthy(decimal.attr("is_nan")().ptr())) {
        out += "nan"sv;
        return;
    }
    if (truthy(decimal.attr("is_infinite")().ptr())) {
        out += truthy(decimal.attr("is_signed")().ptr()) ? "-inf"sv : "inf"sv;
        return;
    }
    const py::object text = py::str(decimal).attr("lower")();
    const std::string_view digits = utf8_bytes(text.ptr());
    out += digits;
    if (digits.find_first_of(".e") == std::string_view::npos) {
        out += ".0"sv;
    }
}

} // namespace Quarn::Toml::DropIn
