// option_arguments.hpp: keyword options that say, by name, what was wrong
// with a value they refuse, instead of the binding library's list of the
// function's signatures.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>

namespace Quarn::PyTools {

// An option's name as a template argument: Option<"indent", size_t>.
template <size_t Size> struct OptionName {
    char text[Size];
    constexpr OptionName(const char (&name)[Size]) { std::copy_n(name, Size, text); }
};

// The value of the option `Name`, taken as the binding library takes a `T`
// (the same values, the same signature text); a value it refuses raises
// TypeError, as before, in words: "indent must be at least 0, got -1".
template <OptionName Name, typename T> struct Option {
    T value;
};

namespace detail {

template <typename T> struct is_optional : std::false_type {};
template <typename T> struct is_optional<std::optional<T>> : std::true_type {};

// What `given` is not that a `T` must be.
template <typename T> std::string option_refusal(const char* name, pybind11::handle given) {
    namespace py = pybind11;
    using Value = std::conditional_t<is_optional<T>::value, int, T>;
    const std::string shown = py::repr(given).cast<std::string>();
    if constexpr (std::is_same_v<Value, bool>) {
        return std::string(name) + " must be True or False, got " + shown;
    } else if constexpr (std::is_integral_v<Value>) {
        const char* or_none = is_optional<T>::value ? " or None" : "";
        if (PyLong_Check(given.ptr()) || PyIndex_Check(given.ptr())) {
            const py::int_ number = py::reinterpret_borrow<py::object>(given);
            if (std::is_unsigned_v<Value> && number < py::int_(0)) {
                return std::string(name) + " must be at least 0, got " + shown;
            }
            return std::string(name) + " is out of range: " + shown;
        }
        return std::string(name) + " must be an integer" + or_none + ", got " + shown;
    } else {
        return std::string(name) + " must be a str, got " + shown;
    }
}

} // namespace detail

} // namespace Quarn::PyTools

namespace pybind11::detail {

// The caster hands each value to pybind11's own caster of T through
// make_caster and cast_op, which pybind11's casters use among themselves but
// its documentation does not offer; a release that reworks them may keep
// compiling and take values, or write signatures, another way. So the build
// holds to the release pinned in pyproject.toml and requirements-dev.txt,
// and moving to another one means running the tests of refused options and
// docstrings (tests/python/test_module_surface.py) against it, then moving
// this pin too.
static_assert(PYBIND11_VERSION_MAJOR == 3 && PYBIND11_VERSION_MINOR == 1 &&
                  PYBIND11_VERSION_MICRO == 0,
              "option_arguments.hpp is checked against pybind11 3.1.0 only");

template <Quarn::PyTools::OptionName Name, typename T>
struct type_caster<Quarn::PyTools::Option<Name, T>> {
    using Held = Quarn::PyTools::Option<Name, T>;
    PYBIND11_TYPE_CASTER(Held, make_caster<T>::name);

    bool load(handle source, bool convert) {
        make_caster<T> inner;
        if (!inner.load(source, convert)) {
            PyErr_Clear();
            throw type_error(Quarn::PyTools::detail::option_refusal<T>(Name.text, source));
        }
        value.value = cast_op<T>(std::move(inner));
        return true;
    }

    static handle cast(const Held& option, return_value_policy policy, handle parent) {
        return make_caster<T>::cast(option.value, policy, parent);
    }
};

} // namespace pybind11::detail
