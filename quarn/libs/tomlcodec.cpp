#include <pybind11/pybind11.h>

#include "quarn/py_tools/codec_module.hpp"
#include "quarn/py_tools/file_write.hpp"
#include "quarn/toml/py_traits.hpp"
#include "quarn/toml/reader.hpp"
#include "quarn/toml/writer.hpp"

namespace py = pybind11;

namespace {

struct Toml {
    using Reader = Quarn::Toml::Reader;
    using Value = Quarn::Toml::TomlValue;
    static const TSLanguage* language() { return tree_sitter_toml(); }
    static void check_string(std::string_view) {} // any text is a TOML string
    static constexpr Quarn::PyTools::FormatTexts texts{
        "TOML", "Text that a strict read refuses as TOML 1.0",
        "text that is not TOML 1.0 raises TOMLDecodeError.", "foo.toml"};
};

using Module = Quarn::PyTools::CodecModule<Toml>;
using Quarn::PyTools::FileToWrite;
using Quarn::Toml::Writer;

std::string dumps(const py::object& obj) { return Module::dumps(obj, Writer()); }

void dump(const py::object& obj, const FileToWrite& file) { Module::dump(obj, file, Writer()); }

} // namespace

PYBIND11_MODULE(tomlcodec, m, py::multiple_interpreters::not_supported()) {
    m.doc() = "Fast TOML reader and writer built on a tree-sitter grammar";
    Module::define_reading(m, PyExc_ValueError);
    m.def("dumps", &dumps, py::arg("obj"), "Serialize a Python dict to a TOML string.");
    m.def("dump", &dump, py::arg("obj"), py::arg("filepath"),
          "Serialize a Python dict and write to a file (a path, or a file object: str to a text "
          "file, UTF-8 bytes to a binary one).");
    // The command line writes its output files through the same file layer.
    Quarn::PyTools::bind_write_file(m);
    Module::finish(m);
}
