#include <pybind11/gil_safe_call_once.h>
#include <pybind11/pybind11.h>

#include "quarn/file_io/ops.hpp"
#include "quarn/py_tools/fs_path.hpp"
#include "quarn/py_tools/py_object_view.hpp"
#include "quarn/py_tools/read_errors.hpp"
#include "quarn/py_tools/source_text.hpp"
#include "quarn/py_tools/text_signature.hpp"
#include "quarn/py_tools/unlocked.hpp"
#include "quarn/thread_reader.hpp"
#include "quarn/toml/py_traits.hpp"
#include "quarn/toml/reader.hpp"
#include "quarn/toml/writer.hpp"

namespace py = pybind11;
using Quarn::PyTools::without_gil;
using Quarn::Toml::Reader;
using Quarn::Toml::TomlValue;
using Quarn::Toml::Writer;

namespace {

constexpr size_t arena_block_size = 4096;

// The interpreter lock is held only while Python objects are read or made:
// reading the file, parsing, building the value tree and writing the file
// run without it, each thread with its own reader.
using ReaderLease = Quarn::ThreadReaderLease<Reader>;

// Lent for one read: `read_document(*thread_reader(), ...)` keeps the lease
// until the end of that full expression, the whole read.
ReaderLease thread_reader() {
    return ReaderLease(ts::Language(tree_sitter_toml()), arena_block_size);
}

// tomlcodec.TOMLDecodeError, created with the module.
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
std::string dumps(const py::object& obj) {
    return Quarn::PyTools::write_from_py(
        obj, [](const auto& view, auto root) { return Writer::write(view, root); },
        [&] {
            Quarn::Toml::Arena arena(arena_block_size);
            TomlValue value = Quarn::PyTools::from_py<TomlValue>(obj, arena);
            return without_gil([&] { return Writer::dumps(value); });
        });
}

// The text is complete before the file is opened, so an object that cannot be
// written never truncates an existing file.
void dump(const py::object& obj, const Quarn::PyTools::FsPath& filepath) {
    std::string text = dumps(obj);
    without_gil([&] { Quarn::FileIO::write(filepath.bytes, text); });
}

} // namespace

PYBIND11_MODULE(tomlcodec, m, py::multiple_interpreters::not_supported()) {
    m.doc() = "Fast TOML reader and writer built on a tree-sitter grammar";

    decode_error.call_once_and_store_result([&] {
        return Quarn::PyTools::make_decode_error(
            m, "TOMLDecodeError", PyExc_ValueError,
            "Text that a strict read refuses as TOML 1.0. Attributes: msg (the problem in words), "
            "doc (the text), pos (offset in characters), lineno and colno (from 1).");
    });

    m.def("loads", &loads, py::arg("source"), py::kw_only(), py::arg("strict") = false,
          "Parse a TOML string and return a Python dict.\n\n"
          "With strict=True, text that is not TOML 1.0 raises TOMLDecodeError.");
    m.def("load", &load, py::arg("filepath"), py::kw_only(), py::arg("strict") = false,
          "Parse a TOML file and return a Python dict.\n\n"
          "With strict=True, text that is not TOML 1.0 raises TOMLDecodeError.");
    m.def("dumps", &dumps, py::arg("obj"), "Serialize a Python dict to a TOML string.");
    m.def("dump", &dump, py::arg("obj"), py::arg("filepath"),
          "Serialize a Python dict and write to a file.");
    Quarn::PyTools::add_text_signatures(m);
    Quarn::PyTools::track_signal_thread();
}
