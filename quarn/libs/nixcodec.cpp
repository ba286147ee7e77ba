#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <string_view>

#include "quarn/nix/py_traits.hpp"
#include "quarn/nix/reader.hpp"
#include "quarn/nix/writer.hpp"
#include "quarn/py_tools/codec_module.hpp"
#include "quarn/py_tools/option_arguments.hpp"

namespace py = pybind11;

namespace {

struct Nix {
    using Reader = Quarn::Nix::Reader;
    using Value = Quarn::Nix::NixValue;
    static const TSLanguage* language() { return tree_sitter_nix(); }
    static void check_string(std::string_view text) { str::refuse_nul(text); }
    static constexpr Quarn::PyTools::FormatTexts texts{
        "Nix",
        "Text that a read refuses: a syntax error (with a note naming the construct of the Nix "
        "language, code rather than data, that caused it), a path through a value that is not "
        "an attribute set, and in a strict read an attribute defined twice, as Nix does",
        "an attribute defined twice raises NixDecodeError, as in Nix.", "foo.nix"};
};

using Module = Quarn::PyTools::CodecModule<Nix>;
using Quarn::Nix::Writer;
using Quarn::Nix::WriterConfig;
using Quarn::PyTools::FileToRead;
using Quarn::PyTools::FileToWrite;
using Quarn::PyTools::SourceText;
using Quarn::PyTools::define_function;

// The largest indent and max_inline taken. A wider layout makes no text
// anyone reads, and each level of a wide indent costs its width on every
// line: an indent of 2**31 would fill memory for minutes before failing.
constexpr size_t most_layout_width = 1000;

// ValueError(message) whose `option` attribute names the option, so that a
// caller with names of its own for the options (the command line's flags)
// can tell which it was without reading the message.
[[noreturn]] void refuse_option(const char* option, const std::string& message) {
    py::object error = py::reinterpret_borrow<py::object>(PyExc_ValueError)(message);
    error.attr("option") = option;
    PyErr_SetObject(PyExc_ValueError, error.ptr());
    throw py::error_already_set();
}

void check_at_most(const char* option, size_t value) {
    if (value > most_layout_width) {
        refuse_option(option, std::string(option) + " must be between 0 and " +
                                  std::to_string(most_layout_width) + ", got " +
                                  std::to_string(value));
    }
}

constexpr std::string_view float_scale_note =
    "\n\nfloat_scale=None writes each float as the shortest text that reads back as the same "
    "float.";

// The layout options of dumps and dump. A value of a type an option does not
// take (a negative indent, a str for sort_keys) raises TypeError naming the
// option, before anything else is looked at.
using Quarn::PyTools::Option;
using Indent = Option<"indent", size_t>;
using SortKeys = Option<"sort_keys", bool>;
using InlineLists = Option<"inline_lists", bool>;
using InlineArrays = Option<"inline_arrays", bool>;
using MaxInline = Option<"max_inline", size_t>;
using FloatScale = Option<"float_scale", std::optional<int>>;
using TrailingSemicolon = Option<"trailing_semicolon", bool>;
using Newline = Option<"newline", std::string>;

using Strict = Option<"strict", bool>;

py::object loads(const SourceText& source, const Strict& strict) {
    return Module::loads(source, strict.value, py::none());
}

py::object load(const FileToRead& file, const Strict& strict) {
    return Module::load(file, "filepath", strict.value, py::none());
}

// The writer dumps and dump lay out with, once its options are checked:
// ValueError names the first one out of range, in its message and its
// `option` attribute.
Writer checked_writer(const Indent& indent, const SortKeys& sort_keys,
                      const InlineLists& inline_lists, const InlineArrays& inline_arrays,
                      const MaxInline& max_inline, const FloatScale& float_scale,
                      const TrailingSemicolon& trailing_semicolon, const Newline& newline) {
    check_at_most("indent", indent.value);
    check_at_most("max_inline", max_inline.value);
    if (float_scale.value && *float_scale.value < 0) {
        refuse_option("float_scale",
                      "float_scale must be at least 0, got " + std::to_string(*float_scale.value));
    }
    return Writer(WriterConfig{indent.value, sort_keys.value, inline_lists.value,
                               inline_arrays.value, max_inline.value, float_scale.value,
                               trailing_semicolon.value, newline.value});
}


std::string dumps(const py::object& obj, const Indent& indent, const SortKeys& sort_keys,
                  const InlineLists& inline_lists, const InlineArrays& inline_arrays,
                  const MaxInline& max_inline, const FloatScale& float_scale,
                  const TrailingSemicolon& trailing_semicolon, const Newline& newline) {
    return Module::dumps(obj, checked_writer(indent, sort_keys, inline_lists, inline_arrays,
                                             max_inline, float_scale, trailing_semicolon, newline));
}

void dump(const py::object& obj, const FileToWrite& file, const Indent& indent,
          const SortKeys& sort_keys, const InlineLists& inline_lists,
          const InlineArrays& inline_arrays, const MaxInline& max_inline,
          const FloatScale& float_scale, const TrailingSemicolon& trailing_semicolon,
          const Newline& newline) {
    Module::dump(obj, file,
                 checked_writer(indent, sort_keys, inline_lists, inline_arrays, max_inline,
                                float_scale, trailing_semicolon, newline));
}

} // namespace

PYBIND11_MODULE(nixcodec, m, py::multiple_interpreters::not_supported()) {
    m.doc() = "Fast Nix data reader and writer built on a tree-sitter grammar";
    Module::define_read_errors(m, PyExc_RuntimeError);
    define_function(m, "loads", &loads, py::arg("source"), py::kw_only(),
                    py::arg("strict") = false, Module::loads_doc().c_str());
    define_function(m, "load", &load, py::arg("filepath"), py::kw_only(),
                    py::arg("strict") = false, Module::load_doc().c_str());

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

    define_function(
        m, "dumps", &dumps, py::arg("obj"), indent, sort_keys, inline_lists, inline_arrays,
        max_inline, float_scale, trailing_semicolon, newline,
        ("Serialize a Python dict to a Nix string." + std::string(float_scale_note)).c_str());
    define_function(m, "dump", &dump, py::arg("obj"), py::arg("filepath"), indent, sort_keys,
                    inline_lists, inline_arrays, max_inline, float_scale, trailing_semicolon,
                    newline,
                    ("Serialize a Python dict and write to a Nix file (a path, or a file "
                     "object: str to a text file, UTF-8 bytes to a binary one)." +
                     std::string(float_scale_note))
                        .c_str());
    Module::finish(m);
}
