#include <pybind11/pybind11.h>

#include <filesystem>

#include "quarn/py_tools/fs_path.hpp"
#include "quarn/py_tools/text_signature.hpp"
#include "quarn/toml/py_traits.hpp"
#include "quarn/toml/reader.hpp"
#include "quarn/toml/writer.hpp"

namespace py = pybind11;
using Quarn::Toml::Reader;
using Quarn::Toml::TomlValue;
using Quarn::Toml::Writer;

namespace {

constexpr size_t arena_block_size = 4096;

// One reader for the life of the process, shared by loads and load: its
// parser and arena are reused, so similar documents parse without heap
// traffic. Calls hold the interpreter lock, so it is never used twice at once.
Reader& reader() {
    static Reader r(ts::Language(tree_sitter_toml()), arena_block_size);
    return r;
}

py::object loads(const std::string& source) {
    TomlValue value = reader().parse(source);
    return Quarn::PyTools::to_py(value);
}

py::object load(const Quarn::PyTools::FsPath& filepath) {
    TomlValue value = reader().parse_file(std::filesystem::path(filepath.bytes));
    return Quarn::PyTools::to_py(value);
}

std::string dumps(const py::object& obj) {
    Quarn::Toml::Arena arena(arena_block_size);
    TomlValue value = Quarn::PyTools::from_py<TomlValue>(obj, arena);
    return Writer::dumps(value);
}

void dump(const py::object& obj, const Quarn::PyTools::FsPath& filepath) {
    Quarn::Toml::Arena arena(arena_block_size);
    TomlValue value = Quarn::PyTools::from_py<TomlValue>(obj, arena);
    Writer::dump(filepath.bytes, value);
}

} // namespace

PYBIND11_MODULE(tomlcodec, m, py::multiple_interpreters::not_supported()) {
    m.doc() = "Fast TOML reader and writer built on a tree-sitter grammar";

    m.def("loads", &loads, py::arg("source"), "Parse a TOML string and return a Python dict.");
    m.def("load", &load, py::arg("filepath"), "Parse a TOML file and return a Python dict.");
    m.def("dumps", &dumps, py::arg("obj"), "Serialize a Python dict to a TOML string.");
    m.def("dump", &dump, py::arg("obj"), py::arg("filepath"),
          "Serialize a Python dict and write to a file.");
    Quarn::PyTools::add_text_signatures(m);
}
