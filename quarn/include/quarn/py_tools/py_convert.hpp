// py_convert.hpp: document values to Python objects and back.
#pragma once

#include <Python.h>
#include <datetime.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn/parsing/countdown.hpp"
#include "quarn/document/date_time.hpp"
#include "quarn/document/document_value.hpp"
#include "quarn/document/element_sink.hpp"
#include "quarn/document/nesting.hpp"
#include "quarn/py_tools/key_cache.hpp"
#include "quarn/py_tools/conversion_errors.hpp"
#include "quarn/document/stack_room.hpp"
#include "quarn/parsing/utf8.hpp"
#include "quarn/document/value_refused.hpp"

namespace Quarn::PyTools {

namespace py = pybind11;

// Specialised once per document value type; see toml/py_traits.hpp and
// nix/py_traits.hpp. Its integers_of_any_size says whether the format keeps
// an int beyond 64 bits (as IntegerText) or refuses it.
template <typename V> struct ValueTraits;

template <typename V>
concept NeedsArena = requires { typename ValueTraits<V>::arena_type; };

namespace detail {

// `why`, when given, says why the output has no such values.
[[noreturn]] inline void throw_unsupported_type(PyObject* obj, std::string_view why = {}) {
    std::string type_text = py::str(reinterpret_cast<PyObject*>(Py_TYPE(obj))).cast<std::string>();
    throw py::type_error("Unsupported type: " + type_text +
                         (why.empty() ? "" : " (" + std::string(why) + ")"));
}

// The datetime module's C interface, imported on first use: its pointer is
// one per translation unit, and each module is one.
inline const PyDateTime_CAPI& datetime_api() {
    if (PyDateTimeAPI == nullptr) {
        PyDateTime_IMPORT;
        if (PyDateTimeAPI == nullptr) {
            throw py::error_already_set();
        }
    }
    return *PyDateTimeAPI;
}

// The date and time functions below are kept out of line, so that the
// conversions they are called from stay as small as they are without dates.

[[gnu::noinline]] inline bool is_date_or_time(PyObject* obj) {
    const PyDateTime_CAPI& api = datetime_api();
    return PyObject_TypeCheck(obj, api.DateType) || PyObject_TypeCheck(obj, api.TimeType);
}

// A new datetime.date, time or datetime of `value`; an offset date-time is
// aware, with timezone.utc for a zero offset as tomllib has it.
[[gnu::noinline]] inline py::object date_time_object(const DateTime& value) {
    const PyDateTime_CAPI& api = datetime_api();
    PyObject* made = nullptr;
    switch (value.kind) {
    case DateTime::Kind::local_date:
        made = api.Date_FromDate(static_cast<int>(value.year), value.month, value.day,
                                 api.DateType);
        break;
    case DateTime::Kind::local_time:
        made = api.Time_FromTime(value.hour, value.minute, value.second,
                                 static_cast<int>(value.microsecond), Py_None, api.TimeType);
        break;
    case DateTime::Kind::local_date_time:
    case DateTime::Kind::offset_date_time: {
        py::object zone = py::none();
        if (value.kind == DateTime::Kind::offset_date_time) {
            if (value.offset_minutes == 0) {
                zone = py::reinterpret_borrow<py::object>(api.TimeZone_UTC);
            } else {
                auto offset = py::reinterpret_steal<py::object>(
                    api.Delta_FromDelta(0, value.offset_minutes * 60, 0, 1, api.DeltaType));
                if (!offset) {
                    throw py::error_already_set();
                }
                zone = py::reinterpret_steal<py::object>(
                    api.TimeZone_FromTimeZone(offset.ptr(), nullptr));
                if (!zone) {
                    throw py::error_already_set();
                }
            }
        }
        made = api.DateTime_FromDateAndTime(static_cast<int>(value.year), value.month, value.day,
                                            value.hour, value.minute, value.second,
                                            static_cast<int>(value.microsecond), zone.ptr(),
                                            api.DateTimeType);
        break;
    }
    }
    if (made == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(made);
}

inline py::object decode_utf8(std::string_view bytes) {
    PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                          "strict");
    if (text == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(text);
}

// The repr of `obj` as a message quotes it: a long one cut short.
inline std::string quoted(PyObject* obj) {
    constexpr size_t most_shown = 60;
    std::string text = py::repr(obj).cast<std::string>();
    if (text.size() > most_shown) {
        text = text.substr(0, utf8_prefix_length(text, most_shown)) + "...";
    }
    return text;
}

// The UTF-8 bytes of a str object; a string with lone surrogates has none
// and is refused, as a RuntimeError, quoted.
inline std::string_view utf8_of(PyObject* text) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text, &size);
    if (data == nullptr) {
        PyErr_Clear();
        throw py::cast_error("string " + quoted(text) +
                             " holds a lone surrogate, which UTF-8 cannot encode");
    }
    return {data, static_cast<size_t>(size)};
}

// An int beyond 64 bits, quoted when Python will write it out (it refuses
// to past some thousands of digits), as a RuntimeError.
[[noreturn]] inline void throw_int_too_large(PyObject* number) {
    py::object text = py::reinterpret_steal<py::object>(PyObject_Str(number));
    if (!text) {
        PyErr_Clear();
        const py::object bits = py::reinterpret_borrow<py::object>(number).attr("bit_length")();
        throw py::cast_error("integer of " + py::str(bits).cast<std::string>() +
                             " bits does not fit in 64 bits");
    }
    throw py::cast_error("integer " + text.cast<std::string>() + " does not fit in 64 bits");
}

// An int beyond 64 bits as its decimal text, in `arena`: the text of its
// int value, which an int subclass's own __str__ has no say in (the exact
// int that PyNumber_Index copies of a subclass runs no Python code). Past
// the interpreter's limit on the digits of an int written as decimal text
// (sys.set_int_max_str_digits), ValueError, as str() raises it.
template <typename Arena>
[[gnu::noinline]] IntegerText integer_text_of(PyObject* number, Arena& arena) {
    const auto exact = py::reinterpret_steal<py::object>(PyNumber_Index(number));
    if (!exact) {
        throw py::error_already_set();
    }
    const auto text = py::reinterpret_steal<py::object>(PyObject_Str(exact.ptr()));
    if (!text) {
        throw py::error_already_set();
    }
    return IntegerText::copy(utf8_of(text.ptr()), arena);
}

inline std::string_view key_bytes(PyObject* key) {
    if (PyUnicode_Check(key)) {
        return utf8_of(key);
    }
    if (PyBytes_Check(key)) {
        return {PyBytes_AS_STRING(key), static_cast<size_t>(PyBytes_GET_SIZE(key))};
    }
    throw py::cast_error(std::string(Py_TYPE(key)->tp_name) + " keys are not supported: " +
                         quoted(key));
}

// The int of an integer kept as its text, as int(text, 0) makes it: past
// the interpreter's limit on the digits of an int read from decimal text
// (sys.set_int_max_str_digits), ValueError, as int() raises it.
[[gnu::noinline]] inline py::object int_of_text(const IntegerText& number) {
    PyObject* value = PyLong_FromString(number.data, nullptr, 0);
    if (value == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(value);
}

// parse_float(text) for a float kept as its text, as tomllib calls it: its
// result is the value, but for a dict or list, which could not be told from
// a table or array.
[[gnu::noinline]] inline py::object number_of_text(const FloatText& number,
                                                   py::handle parse_float) {
    py::object value = parse_float(decode_utf8(number.text()));
    if (PyDict_Check(value.ptr()) || PyList_Check(value.ptr())) {
        throw py::value_error("parse_float must not return dicts or lists");
    }
    return value;
}

// What one conversion to Python objects keeps: the shared key objects, the
// countdown to the next run of Python's signal handlers, so that Ctrl-C stops
// a long conversion too, and the callable that makes the numbers of float
// texts.
struct ToPyState {
    KeyCache keys;
    Countdown countdown;
    py::handle parse_float;
    // What the reader handed over in place of the arrays it marked
    // (element_sink.hpp), by their numbers.
    const std::vector<py::object>* handed_over = nullptr;

    void tick() {
        if (countdown.tick() && PyErr_CheckSignals() != 0) {
            throw py::error_already_set();
        }
    }
};

template <typename V> py::object to_py_at(const V& value, int depth, ToPyState& state) {
    using Traits = ValueTraits<V>;
    using Data = typename V::Data;
    static_assert(std::variant_size_v<Data> == 10, "a case below for every alternative");
    state.tick();
    switch (value.data.index()) {
    case variant_index<typename Traits::none_type, Data>:
        return py::none();
    case variant_index<bool, Data>:
        return py::bool_(std::get<bool>(value.data));
    case variant_index<int64_t, Data>:
        return py::int_(std::get<int64_t>(value.data));
    case variant_index<double, Data>:
        return py::float_(std::get<double>(value.data));
    case variant_index<typename Traits::string_type, Data>: {
        const auto& text = std::get<typename Traits::string_type>(value.data);
        return decode_utf8({text.data(), text.size()});
    }
    case variant_index<typename Traits::array_type, Data>: {
        check_nesting(depth + 1);
        check_stack_room(depth + 1);
        const auto& array = std::get<typename Traits::array_type>(value.data);
        if (state.handed_over != nullptr) {
            if (const std::optional<size_t> number = handed_over_number(array)) {
                return state.handed_over->at(*number);
            }
        }
        py::list list(array.size());
        for (size_t i = 0; i < array.size(); ++i) {
            PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i),
                            to_py_at(array[i], depth + 1, state).release().ptr());
        }
        return list;
    }
    case variant_index<typename Traits::map_type, Data>: {
        check_nesting(depth + 1);
        check_stack_room(depth + 1);
        py::dict dict;
        for (const auto& [key, item] : std::get<typename Traits::map_type>(value.data)) {
            py::object converted = to_py_at(item, depth + 1, state);
            py::object key_text = state.keys.get({key.data(), key.size()}, decode_utf8);
            if (PyDict_SetItem(dict.ptr(), key_text.ptr(), converted.ptr()) != 0) {
                throw py::error_already_set();
            }
        }
        return dict;
    }
    case variant_index<DateTime, Data>:
        return date_time_object(std::get<DateTime>(value.data));
    case variant_index<IntegerText, Data>:
        return int_of_text(std::get<IntegerText>(value.data));
    case variant_index<FloatText, Data>:
        return number_of_text(std::get<FloatText>(value.data), state.parse_float);
    }
    throw std::bad_variant_access();
}

// Runs `convert` for the item at `step` of a container, adding the step to
// the path of a value refused below it.
template <typename Convert, typename Step>
decltype(auto) at_step(Convert&& convert, Step&& step) {
    try {
        return convert();
    } catch (ValueRefused& refused) {
        refused.add_step(step());
        throw;
    }
}

// The length of a list or tuple, subclasses included.
inline Py_ssize_t sequence_size(PyObject* obj) { return PySequence_Fast_GET_SIZE(obj); }

} // namespace detail

// What a Python object is to a document, tested in the order that decides
// it: exactly bool ahead of int, so that True does not become 1. Dates and
// times (datetime.date, time and datetime, subclasses too) come last, so
// that documents without them never ask for the datetime module.
enum class PyKind {
    none,
    boolean,
    integer,
    floating,
    string,
    sequence,
    mapping,
    date_time,
    unsupported
};

inline PyKind py_kind(PyObject* obj) {
    if (obj == Py_None) {
        return PyKind::none;
    }
    if (Py_IS_TYPE(obj, &PyBool_Type)) {
        return PyKind::boolean;
    }
    if (PyLong_Check(obj)) {
        return PyKind::integer;
    }
    if (PyFloat_Check(obj)) {
        return PyKind::floating;
    }
    if (PyUnicode_Check(obj)) {
        return PyKind::string;
    }
    if (PyList_Check(obj) || PyTuple_Check(obj)) {
        return PyKind::sequence;
    }
    if (PyDict_Check(obj)) {
        return PyKind::mapping;
    }
    return detail::is_date_or_time(obj) ? PyKind::date_time : PyKind::unsupported;
}

// The UTC offset in minutes of an aware datetime, asked of its tzinfo
// (Python code); nothing when the tzinfo answers None.
inline std::optional<int32_t> utc_offset_minutes(PyObject* obj) {
    const py::object offset = py::reinterpret_borrow<py::object>(obj).attr("utcoffset")();
    if (offset.is_none()) {
        return std::nullopt;
    }
    const int days = PyDateTime_DELTA_GET_DAYS(offset.ptr());
    const int seconds = PyDateTime_DELTA_GET_SECONDS(offset.ptr());
    if (seconds % 60 != 0 || PyDateTime_DELTA_GET_MICROSECONDS(offset.ptr()) != 0) {
        throw ValueRefused("TOML offsets are whole minutes, found the UTC offset " +
                           py::str(offset).cast<std::string>());
    }
    return (days * 86400 + seconds) / 60;
}

// The fields of a date, time or datetime object (py_kind date_time). The
// offset of an aware datetime is asked of its tzinfo only with
// `ask_tzinfo`, as that runs Python code; without it, only timezone.utc is
// known, and any other tzinfo gives nothing. A time with a tzinfo is
// refused: TOML's times have no offset.
[[gnu::noinline]] inline std::optional<DateTime> date_time_of(PyObject* obj, bool ask_tzinfo) {
    const PyDateTime_CAPI& api = detail::datetime_api();
    DateTime value;
    if (PyObject_TypeCheck(obj, api.TimeType)) {
        if (PyDateTime_TIME_GET_TZINFO(obj) != Py_None) {
            throw ValueRefused("TOML times have no UTC offset, found a time with a tzinfo");
        }
        value.kind = DateTime::Kind::local_time;
        value.hour = static_cast<uint8_t>(PyDateTime_TIME_GET_HOUR(obj));
        value.minute = static_cast<uint8_t>(PyDateTime_TIME_GET_MINUTE(obj));
        value.second = static_cast<uint8_t>(PyDateTime_TIME_GET_SECOND(obj));
        value.microsecond = static_cast<uint32_t>(PyDateTime_TIME_GET_MICROSECOND(obj));
        return value;
    }
    value.year = static_cast<uint32_t>(PyDateTime_GET_YEAR(obj));
    value.month = static_cast<uint8_t>(PyDateTime_GET_MONTH(obj));
    value.day = static_cast<uint8_t>(PyDateTime_GET_DAY(obj));
    if (!PyObject_TypeCheck(obj, api.DateTimeType)) {
        value.kind = DateTime::Kind::local_date;
        return value;
    }
    value.kind = DateTime::Kind::local_date_time;
    value.hour = static_cast<uint8_t>(PyDateTime_DATE_GET_HOUR(obj));
    value.minute = static_cast<uint8_t>(PyDateTime_DATE_GET_MINUTE(obj));
    value.second = static_cast<uint8_t>(PyDateTime_DATE_GET_SECOND(obj));
    value.microsecond = static_cast<uint32_t>(PyDateTime_DATE_GET_MICROSECOND(obj));
    PyObject* zone = PyDateTime_DATE_GET_TZINFO(obj);
    if (zone == Py_None) {
        return value;
    }
    if (zone == api.TimeZone_UTC) {
        value.kind = DateTime::Kind::offset_date_time;
        return value;
    }
    if (!ask_tzinfo) {
        return std::nullopt;
    }
    if (std::optional<int32_t> minutes = utc_offset_minutes(obj)) {
        value.kind = DateTime::Kind::offset_date_time;
        value.offset_minutes = *minutes;
    }
    return value;
}

// The int `obj` as 64 bits, or nothing when it does not fit.
inline std::optional<int64_t> int64_of(PyObject* obj) {
    int overflow = 0;
    long long number = PyLong_AsLongLongAndOverflow(obj, &overflow);
    if (overflow != 0 || (number == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return std::nullopt;
    }
    return static_cast<int64_t>(number);
}

namespace detail {

template <typename V, typename CheckString>
V from_py_at(PyObject* obj, typename ValueTraits<V>::arena_type& arena, int depth,
             CheckString& check_string) {
    using Traits = ValueTraits<V>;
    using String = typename Traits::string_type;
    using Array = typename Traits::array_type;
    using Table = typename Traits::map_type;
    using Alloc = typename Traits::template alloc_type<char>;

    switch (py_kind(obj)) {
    case PyKind::none:
        return V(typename Traits::none_type{});
    case PyKind::boolean:
        return V(obj == Py_True);
    case PyKind::integer:
        if (std::optional<int64_t> number = int64_of(obj)) {
            return V(*number);
        }
        if constexpr (Traits::integers_of_any_size) {
            return V(integer_text_of(obj, arena));
        } else {
            throw_int_too_large(obj);
        }
    case PyKind::floating:
        return V(PyFloat_AS_DOUBLE(obj));
    case PyKind::string: {
        std::string_view text = utf8_of(obj);
        check_string(text);
        return V(text, arena);
    }
    case PyKind::sequence: {
        check_nesting(depth + 1);
        check_stack_room(depth + 1);
        Array array{Alloc(arena)};
        // Converting an item may run Python code (the __iter__ of a list
        // subclass inside it) that resizes this list; that is an error, as
        // items would be lost or read twice.
        const Py_ssize_t size = sequence_size(obj);
        auto convert_item = [&](PyObject* item, Py_ssize_t index) {
            array.push_back(
                at_step([&] { return from_py_at<V>(item, arena, depth + 1, check_string); },
                        [&] { return index_step(index); }));
            if (sequence_size(obj) != size) {
                throw_list_changed_size();
            }
        };
        if (PyList_CheckExact(obj) || PyTuple_CheckExact(obj)) {
            array.reserve(static_cast<size_t>(size));
            for (Py_ssize_t i = 0; i < size; ++i) {
                auto item = py::reinterpret_borrow<py::object>(PySequence_Fast_GET_ITEM(obj, i));
                convert_item(item.ptr(), i);
            }
        } else {
            // Subclasses may override iteration; honour it.
            Py_ssize_t index = 0;
            for (py::handle item : py::reinterpret_borrow<py::object>(obj)) {
                convert_item(item.ptr(), index++);
            }
            if (sequence_size(obj) != size) {
                throw_list_changed_size();
            }
        }
        return V(std::move(array));
    }
    case PyKind::mapping: {
        check_nesting(depth + 1);
        check_stack_room(depth + 1);
        Table table{Alloc(arena)};
        const Py_ssize_t size = PyDict_GET_SIZE(obj);
        table.reserve(static_cast<size_t>(size));
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* item = nullptr;
        // PyDict_Next walks the dict's storage order and ignores an
        // overridden __iter__ of a subclass.
        while (PyDict_Next(obj, &position, &key, &item)) {
            // Held while the item is converted, which may run Python code
            // that removes them from the dict.
            auto key_ref = py::reinterpret_borrow<py::object>(key);
            auto item_ref = py::reinterpret_borrow<py::object>(item);
            std::string_view bytes = key_bytes(key);
            at_step(
                [&] {
                    check_string(bytes);
                    String key_string(bytes.data(), bytes.size(), Alloc(arena));
                    // Only a str and a bytes key can have the same bytes.
                    if (!table.try_insert(key_string,
                                          from_py_at<V>(item, arena, depth + 1, check_string))) {
                        throw_duplicate_key(bytes);
                    }
                },
                [&] { return key_step(key); });
            if (PyDict_GET_SIZE(obj) != size) {
                throw_dict_changed_size();
            }
        }
        return V(std::move(table));
    }
    case PyKind::date_time:
        if constexpr (requires { Traits::no_date_type; }) {
            throw_unsupported_type(obj, Traits::no_date_type);
        } else {
            return V(*date_time_of(obj, true));
        }
    case PyKind::unsupported:
        break;
    }
    throw_unsupported_type(obj);
}

} // namespace detail

// A new Python object holding the value: None, bool, int, float, str, list,
// dict or a datetime object, with dicts in the table's order; an integer
// text becomes an int (ValueError past the limit on the digits of one), a
// float text what `parse_float` makes of it (ValueError for a dict or list).
// A Python signal handler that raises meanwhile (Ctrl-C) stops the
// conversion with its exception.
template <typename V>
py::object to_py(const V& value, py::handle parse_float = {},
                 const std::vector<py::object>* handed_over = nullptr) {
    detail::ToPyState state;
    state.parse_float = parse_float;
    state.handed_over = handed_over;
    return detail::to_py_at(value, 0, state);
}

// A value equal to the Python object, allocated in `arena`, which must outlive
// it. Raises TypeError for objects of other kinds, ValueError for a dict with
// a str and a bytes key of the same text, RuntimeError for an int beyond 64
// bits in a format that refuses one (ValueTraits::integers_of_any_size), and
// RuntimeError when a container changes size while it is converted. An int
// beyond 64 bits that the format keeps becomes an integer text (ValueError
// past the limit on the digits of one). `check_string` sees every string and
// key first and may refuse one by throwing ValueRefused, which becomes a
// ValueError naming where the string sits (str::refuse_nul for Nix output).
template <typename V, typename CheckString = void (*)(std::string_view)>
    requires NeedsArena<V>
V from_py(const py::object& obj, typename ValueTraits<V>::arena_type& arena,
          CheckString check_string = [](std::string_view) {}) {
    try {
        return detail::from_py_at<V>(obj.ptr(), arena, 0, check_string);
    } catch (const ValueRefused& refused) {
        throw std::invalid_argument(refused.message());
    }
}

} // namespace Quarn::PyTools
