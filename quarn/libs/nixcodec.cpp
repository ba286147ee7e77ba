#include <pybind11/gil_safe_call_once.h>
#include <pybind11/pybind11.h>

#include "quarn/file_io/ops.hpp"
#include "quarn/nix/py_traits.hpp"
#include "quarn/nix/reader.hpp"
#include "quarn/nix/writer.hpp"
#include "quarn/py_tools/fs_path.hpp"
#include "quarn/py_tools/py_object_view.hpp"
#include "quarn/py_tools/read_errors.hpp"
#include "quarn/py_tools/source_text.hpp"
#include "quarn/py_tools/text_signature.hpp"
#include "quarn/py_tools/unlocked.hpp"
#include "quarn/thread_reader.hpp"

namespace py = pybind11;
using Quarn::Nix::NixValue;
using Quarn::Nix::Reader;
using Quarn::Nix::Writer;
using Quarn::Nix::WriterConfig;
using Quarn::PyTools::without_gil;

namespace {

constexpr size_t arena_block_size = 4096;

// The interpreter lock is held only while Python objects are read or made:
// reading the file, parsing, building the value tree and writing the file
// run without it, each thread with its own reader.
using ReaderLease = Quarn::ThreadReaderLease<Reader>;

// Lent for one read: `read_document(*thread_reader(), ...)` keeps the lease
// until the end of that full expression, the whole read.
ReaderLease thread_reader() {
    return ReaderLease(ts::Language(tree_sitter_nix()), arena_block_size);
}

// nixcodec.NixDecodeError, created with the module.
PYBIND11_CONSTINIT py::gil_safe_call_once_and_store<py::object> decode_error;

py::object loads(const Quarn::PyTools::SourceText& source, bool strict) {
    return Quarn::PyTools::read_document(*thread_reader(), source.text(), strict, std::nullopt,
                                         decode_error.get_stored());
}

py::object load(const Quarn::PyTools::FsPath& filepath, bool strict) {
    return Quarn::PyTools::load_document(*thread_reader(), filepath.bytes, strict,
                                         decode_error.get_stored());
}

// Laid out straight from the objects, with the interpreter lock held since
// they are read throughout; objects that path leaves to the value tree are
// converted first and laid out without the lock.
std::string dumps(const py::object& obj, size_t indent, bool sort_keys, bool inline_lists,
                  bool inline_arrays, size_t max_inline, int float_scale, bool trailing_semicolon,
                  const std::string& newline) {
    const Writer writer(WriterConfig{indent, sort_keys, inline_lists, inline_arrays, max_inline,
                                     float_scale, trailing_semicolon, newline});
    return Quarn::PyTools::write_from_py(
        obj, [&](const auto& view, auto root) { return writer.write(view, root); },
        [&] {
            Quarn::Nix::Arena arena(arena_block_size);
            NixValue value = Quarn::PyTools::from_py<NixValue>(obj, arena, str::refuse_nul);
            return without_gil([&] { return writer.write(value); });
        },
        str::refuse_nul);
}

// The text is complete before the file is opened, so an object that cannot be
// written never truncates an existing file.
void dump(const py::object& obj, const Quarn::PyTools::FsPath& filepath, size_t indent,
          bool sort_keys, bool inline_lists, bool inline_arrays, size_t max_inline,
          int float_scale, bool trailing_semicolon, const std::string& newline) {
    std::string text = dumps(obj, indent, sort_keys, inline_lists, inline_arrays, max_inline,
                             float_scale, trailing_semicolon, newline);
    without_gil([&] { Quarn::FileIO::write(filepath.bytes, text); });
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

    decode_error.call_once_and_store_result([&] {
        return Quarn::PyTools::make_decode_error(
            m, "NixDecodeError", PyExc_RuntimeError,
            "Text that a strict read refuses, as Nix does. Attributes: msg (the problem in "
            "words), doc (the text), pos (offset in characters), lineno and colno (from 1).");
    });

    m.def("loads", &loads, py::arg("source"), py::kw_only(), py::arg("strict") = false,
          "Parse a Nix string and return a Python dict.\n\n"
          "With strict=True, an attribute defined twice raises NixDecodeError, as in Nix.");
    m.def("load", &load, py::arg("filepath"), py::kw_only(), py::arg("strict") = false,
          "Parse a Nix file and return a Python dict.\n\n"
          "With strict=True, an attribute defined twice raises NixDecodeError, as in Nix.");
    m.def("dumps", &dumps, py::arg("obj"), indent, sort_keys, inline_lists, inline_arrays,
          max_inline, float_scale, trailing_semicolon, newline,
          "Serialize a Python dict to a Nix string.");
    m.def("dump", &dump, py::arg("obj"), py::arg("filepath"), indent, sort_keys, inline_lists,
          inline_arrays, max_inline, float_scale, trailing_semicolon, newline,
          "Serialize a Python dict and write to a Nix file.");
    Quarn::PyTools::add_text_signatures(m);
    Quarn::PyTools::track_signal_thread();
}
