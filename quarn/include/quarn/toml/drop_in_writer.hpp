// drop_in_writer.hpp: Python objects laid out as TOML the way tomli-w lays
// them out, byte for byte, for quarn.toml.dumps.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

namespace Quarn::Toml {

namespace py = pybind11;

// Runs with the interpreter lock held, since it reads the objects throughout
// (and, for types other than the exact built-in ones, calls their Python
// code as tomli-w does); what it refuses raises the Python exception tomli-w
// raises for it.
class DropInWriter {
public:
    DropInWriter(bool multiline_strings, size_t indent)
        : multiline_strings_(multiline_strings), indent_(indent) {}

    std::string write(py::handle) const {
        throw py::type_error("not written yet"); // the layout comes next
    }

private:
    bool multiline_strings_;
    size_t indent_;
};

} // namespace Quarn::Toml
