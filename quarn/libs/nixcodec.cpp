#include <pybind11/pybind11.h>

#include "quarn/nix/py_traits.hpp"
#include "quarn/nix/reader.hpp"
#include "quarn/nix/writer.hpp"
#include "quarn/py_tools/codec_module.hpp"

namespace py = pybind11;

namespace {

struct Nix {
    using Reader = Quarn::Nix::Reader;
    using Value = Quarn::Nix::NixValue;
    static const TSLanguage* language() { return tree_sitter_nix(); }
    static void check_string(std::string_view text) { str::refuse_nul(text); }
    static constexpr Quarn::PyTools::FormatTexts texts{
        "Nix", ", as Nix does",
        "an attribute defined twice raises NixDecodeError, as in Nix."};
};

using Module = Quarn::PyTools::CodecModule<Nix>;
using Quarn::Nix::Writer;
using Quarn::Nix::WriterConfig;
using Quarn::PyTools::FsPath;

std::string dumps(const py::object& obj, size_t indent, bool sort_keys, bool inline_lists,
                  bool inline_arrays, size_t max_inline, int float_scale, bool trailing_semicolon,
                  const std::string& newline) {
    return Module::dumps(obj, Writer(WriterConfig{indent, sort_keys, inline_lists, inline_arrays,
                                                  max_inline, float_scale, trailing_semicolon,
                                                  newline}));
}

void dump(const py::object& obj, const FsPath& filepath, size_t indent, bool sort_keys,
          bool inline_lists, bool inline_arrays, size_t max_inline, int float_scale,
          bool trailing_semicolon, const std::string& newline) {
    Module::dump(obj, filepath,
                 Writer(WriterConfig{indent, sort_keys, inline_lists, inline_arrays, max_inline,
                                     float_scale, trailing_semicolon, newline}));
}

} // namespace

PYBIND11_MODULE(nixcodec, m, py::multiple_interpreters::not_supported()) {
    m.doc() = "Fast Nix data reader and writer built on a tree-sitter grammar";
    Module::define_reading(m, PyExc_RuntimeError);

    // The layout options of dumps and dump, declared once so that the two
    // cannot drift apart.
    const py::arg_v indent = py::arg("indent") = size_t{2};
    const py::arg_v sort_keys = py::arg("sort_keys") = false;
    const py::arg_v inline_lists = py::arg("inline_lists") = true;
    const py::arg_v inline_arrays = py::arg("inline_arrays") = true;
    const py::arg_v max_inline = py::arg("max_inline") = size_t{8};
    const py::arg_v float_scale = py::arg("float_scale") = 12;
    const py::arg_v trailing_semicolon = py::arg("trailing_semicolon") = true;
    const py::arg_v newline = py::arg("newline") = std::string("\n");

    m.def("dumps", &dumps, py::arg("obj"), indent, sort_keys, inline_lists, inline_arrays,
          max_inline, float_scale, trailing_semicolon, newline,
          "Serialize a Python dict to a Nix string.");
    m.def("dump", &dump, py::arg("obj"), py::arg("filepath"), indent, sort_keys, inline_lists,
          inline_arrays, max_inline, float_scale, trailing_semicolon, newline,
          "Serialize a Python dict and write to a Nix file.");
    Module::finish(m);
}
