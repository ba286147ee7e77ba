#include <pybind11/pybind11.h>

#include "quarn/py_tools/codec_module.hpp"
#include "quarn/py_tools/file_write.hpp"
#include "quarn/py_tools/option_arguments.hpp"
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
        "TOML", "Text that a strict read refuses as TOML",
        "text that is not TOML 1.1 raises TOMLDecodeError.", "foo.toml"};
};

using Module = Quarn::PyTools::CodecModule<Toml>;
using Quarn::PyTools::FileToRead;
using Quarn::PyTools::FileToWrite;
using Quarn::PyTools::SourceText;
using Quarn::PyTools::define_function;
using Quarn::Toml::Writer;

// Beyond strict: the TOML version a strict read holds to, dates as datetime
// objects, and floats made by parse_float when it is not None.
constexpr const char* reading_keywords_note =
    " toml_version=\"1.0\" holds a strict read to TOML 1.0 instead; a read that is not strict "
    "reads TOML 1.1 either way.\n\nWith datetimes=True, dates and times read as "
    "datetime.datetime, date and time objects (as tomllib reads them) instead of their text; one "
    "that datetime cannot hold (a leap second, year 0) raises TOMLDecodeError.\n\nparse_float, "
    "when given, is called with the text of each float (underscores removed; inf and nan too, "
    "signed as written) and its result is the value, as in tomllib; a dict or list raises "
    "ValueError.";

Quarn::Toml::Reader::Forms forms(bool datetimes, const py::object& parse_float) {
    return {.date_times = datetimes, .float_texts = !parse_float.is_none()};
}

using Strict = Quarn::PyTools::Option<"strict", bool>;
using TomlVersion = Quarn::PyTools::Option<"toml_version", std::string>;
using Datetimes = Quarn::PyTools::Option<"datetimes", bool>;

py::object loads(const SourceText& source, const Strict& strict, const TomlVersion& toml_version,
                 const Datetimes& datetimes, const py::object& parse_float) {
    return Module::loads(source, strict.value, parse_float,
                         Quarn::Toml::toml_version(toml_version.value),
                         forms(datetimes.value, parse_float));
}

py::object load(const FileToRead& file, const Strict& strict, const TomlVersion& toml_version,
                const Datetimes& datetimes, const py::object& parse_float) {
    return Module::load(file, strict.value, parse_float,
                        Quarn::Toml::toml_version(toml_version.value),
                        forms(datetimes.value, parse_float));
}

std::string dumps(const py::object& obj) { return Module::dumps(obj, Writer()); }

void dump(const py::object& obj, const FileToWrite& file) { Module::dump(obj, file, Writer()); }

} // namespace

PYBIND11_MODULE(tomlcodec, m, py::multiple_interpreters::not_supported()) {
    m.doc() = "Fast TOML reader and writer built on a tree-sitter grammar";
    Module::define_read_errors(m, PyExc_ValueError);
    const py::arg_v strict = py::arg("strict") = false;
    const py::arg_v toml_version = py::arg("toml_version") = std::string("1.1");
    const py::arg_v datetimes = py::arg("datetimes") = false;
    const py::arg_v parse_float = py::arg("parse_float") = py::none();
    define_function(m, "loads", &loads, py::arg("source"), py::kw_only(), strict, toml_version,
                    datetimes, parse_float,
                    (Module::loads_doc() + reading_keywords_note).c_str());
    define_function(m, "load", &load, py::arg("filepath"), py::kw_only(), strict, toml_version,
                    datetimes, parse_float, (Module::load_doc() + reading_keywords_note).c_str());
    define_function(m, "dumps", &dumps, py::arg("obj"),
                    "Serialize a Python dict to a TOML string.");
    define_function(m, "dump", &dump, py::arg("obj"), py::arg("filepath"),
                    "Serialize a Python dict and write to a file (a path, or a file object: str "
                    "to a text file, UTF-8 bytes to a binary one).");
    // The command line writes its output files through the same file layer.
    Quarn::PyTools::bind_write_file(m);
    Module::finish(m);
}
