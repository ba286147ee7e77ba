// parameters.hpp: the parameters of a module function, as its pybind11
// argument annotations declare them, for the text signature and the
// argument errors that the module writes itself.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Quarn::PyTools {

struct Parameter {
    std::string name;
    pybind11::object default_value; // null for a required parameter
};

struct Parameters {
    std::vector<Parameter> list;
    // How many may come by position: those before py::kw_only().
    size_t positional = 0;
};

namespace detail {

// What each annotation given to define_function adds. Only these are taken,
// so an annotation that would change the calling convention unnoticed
// (py::pos_only, py::args) does not compile.
struct ParameterCollector {
    Parameters parameters;
    bool keyword_only = false;

    void add(const pybind11::arg& arg) { parameters.list.push_back({arg.name, {}}); }
    void add(const pybind11::arg_v& arg) { parameters.list.push_back({arg.name, arg.value}); }
    void add(const pybind11::kw_only&) {
        keyword_only = true;
        parameters.positional = parameters.list.size();
    }
    void add(const char*) {} // the docstring

    Parameters done() && {
        if (!keyword_only) {
            parameters.positional = parameters.list.size();
        }
        return std::move(parameters);
    }
};

} // namespace detail

template <typename... Annotations> Parameters parameters_of(const Annotations&... annotations) {
    detail::ParameterCollector collector;
    (collector.add(annotations), ...);
    return std::move(collector).done();
}

// How many parameters the annotations name.
template <typename... Annotations> constexpr size_t named_parameters() {
    return (size_t{0} + ... + (std::is_base_of_v<pybind11::arg, Annotations> ? 1 : 0));
}

} // namespace Quarn::PyTools
