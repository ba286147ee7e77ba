#include <pybind11/pybind11.h>

#include <filesystem>

#include "quarn/file_io/ops.hpp"
#include "quarn/nix/py_traits.hpp"
#include "quarn/nix/reader.hpp"
#include "quarn/nix/writer.hpp"
#include "quarn/py_tools/fs_path.hpp"
#include "quarn/py_tools/text_signature.hpp"

namespace py = pybind11;
using Quarn::Nix::NixValue;
using Quarn::Nix::Reader;
using Quarn::Nix::Writer;
using Quarn::Nix::WriterConfig;

namespace {

constexpr size_t arena_block_size = 4096;

// One reader for the life of the process, shared by loads and load: its
// parser and arena are reused. Calls hold the interpreter lock, so it is never
// used twice at once.
Reader& reader() {
    static Reader r(ts::Language(tree_sitter_nix()), arena_block_size);
    return r;
}

py::object loads(const std::string& source) {
    NixValue value = reader().parse(source);
    return Quarn::PyTools::to_py(value);
}

py::object load(const Quarn::PyTools::FsPath& filepath) {
    NixValue value = reader().parse_file(std::filesystem::path(filepath.bytes));
    return Quarn::PyTools::to_py(value);
}

std::string dumps(const py::object& obj, size_t indent, bool sort_keys, bool inline_lists,
                  bool inline_arrays, size_t max_inline, int float_scale, bool trailing_semicolon,
                  const std::string& newline) {
    Quarn::Nix::Arena arena(arena_block_size);
    NixValue value = Quarn::PyTools::from_py<NixValue>(obj, arena);
    WriterConfig config{indent,     sort_keys,   inline_lists,       inline_arrays,
                        max_inline, float_scale, trailing_semicolon, newline};
    return Writer(std::move(config)).write(value);
}

// The text is complete before the file is opened, so an object that cannot be
// written never truncates an existing file.
void dump(const py::object& obj, const Quarn::PyTools::FsPath& filepath, size_t indent,
          bool sort_keys, bool inline_lists, bool inline_arrays, size_t max_inline,
          int float_scale, bool trailing_semicolon, const std::string& newline) {
    Quarn::FileIO::write(filepath.bytes, dumps(obj, indent, sort_keys, inline_lists, inline_arrays,
                                               max_inline, float_scale, trailing_semicolon,
                                               newline));
}

} // namespace

PYBIND11_MODULE(nixcodec, m, py::multiple_interpreters::not_supported()) {
    m.doc() = "Fast Nix data reader and writer built on a tree-sitter grammar";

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

    m.def("loads", &loads, py::arg("source"), "Parse a Nix string and return a Python dict.");
    m.def("load", &load, py::arg("filepath"), "Parse a Nix file and return a Python dict.");
    m.def("dumps", &dumps, py::arg("obj"), indent, sort_keys, inline_lists, inline_arrays,
          max_inline, float_scale, trailing_semicolon, newline,
          "Serialize a Python dict to a Nix string.");
    m.def("dump", &dump, py::arg("obj"), py::arg("filepath"), indent, sort_keys, inline_lists,
          inline_arrays, max_inline, float_scale, trailing_semicolon, newline,
          "Serialize a Python dict and write to a Nix file.");
    Quarn::PyTools::add_text_signatures(m);
}
