#include <pybind11/pybind11.h>

#include "quarn/toml/py_traits.hpp"
#include "quarn/toml/writer.hpp"

namespace py = pybind11;
using Quarn::Toml::TomlValue;
using Quarn::Toml::Writer;

namespace {

constexpr size_t arena_block_size = 4096;

std::string dumps(const py::object& obj) {
    Quarn::Toml::Arena arena(arena_block_size);
    TomlValue value = Quarn::PyTools::from_py<TomlValue>(obj, arena);
    return Writer::dumps(value);
}

void dump(const py::object& obj, const std::string& filepath) {
    Quarn::Toml::Arena arena(arena_block_size);
    TomlValue value = Quarn::PyTools::from_py<TomlValue>(obj, arena);
    Writer::dump(filepath, value);
}

} // namespace

PYBIND11_MODULE(tomlcodec, m, py::multiple_interpreters::not_supported()) {
    m.doc() = "Fast TOML reader and writer built on a tree-sitter grammar";

    m.def("dumps", &dumps, py::arg("obj"), "Serialize a Python dict to a TOML string.");
    m.def("dump", &dump, py::arg("obj"), py::arg("filepath"),
          "Serialize a Python dict and write to a file.");
}
