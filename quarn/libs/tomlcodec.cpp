/*
 * Binds TOML reading and writing to Python as the module tomlcodec, with a second set of functions
 * under its _drop_in attribute. Reads in both sets go through the same CodecModule, which gets the
 * strictness, the parse_float object, the TOML version and a Forms value saying how dates and
 * floats are to be delivered. Writes differ: the outer functions use a plain Writer, the drop_in
 * ones a DropInWriter built from the caller's layout options. The code here keeps nothing between
 * calls, so each call builds its own forms or writer.
 */
#include <pybind11/pybind11.h>

#include "quarn/py_tools/codec_module.hpp"
#include "quarn/py_tools/file_write.hpp"
#include "quarn/py_tools/option_arguments.hpp"
#include "quarn/toml/drop_in_writer.hpp"
#include "quarn/toml/py_traits.hpp"
#include "quarn/toml/reader.hpp"
#include "quarn/toml/writer.hpp"

namespace py = pybind11;

namespace {

// What CodecModule is given to work on TOML: types, static functions and texts only, so no object
// of it is needed.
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

// float_texts follows from parse_float: None leaves it false and floats are made without a Python
// call, while decimal.Decimal turns it on so that there is a text to call it with.
Quarn::Toml::Reader::Forms forms(bool datetimes, const py::object& parse_float) {
    return {.date_times = datetimes, .float_texts = !parse_float.is_none()};
}

using Strict = Quarn::PyTools::Option<"strict", bool>;
using TomlVersion = Quarn::PyTools::Option<"toml_version", std::string>;
using Datetimes = Quarn::PyTools::Option<"datetimes", bool>;

py::object loads(const SourceText& source, const Strict& strict, const TomlVersion& toml_version,
                 const Datetimes& datetimes, const py::object& parse_float) {
    // The version text is converted whether or not the read is strict. The qualified name is
    // needed because the parameter toml_version hides the function.
    return Module::loads(source, strict.value, parse_float,
                         Quarn::Toml::toml_version(toml_version.value),
                         forms(datetimes.value, parse_float));
}

py::object load(const FileToRead& file, const Strict& strict, const TomlVersion& toml_version,
                const Datetimes& datetimes, const py::object& parse_float) {
    return Module::load(file, "filepath", strict.value, parse_float,
                        Quarn::Toml::toml_version(toml_version.value),
                        forms(datetimes.value, parse_float));
}

std::string dumps(const py::object& obj) { return Module::dumps(obj, Writer()); }

void dump(const py::object& obj, const FileToWrite& file) { Module::dump(obj, file, Writer()); }

// quarn.toml: tomllib's loads and load, tomli-w's dumps and dump, with
// their signatures, errors and (for dumps) text.
namespace drop_in {

using ParseFloat = py::object;
using Indent = Quarn::PyTools::Option<"indent", Py_ssize_t>;

// A strict read with dates as datetime objects. float itself, the default,
// makes what the reader makes anyway, so it takes the path without calls.
py::object parse_float_option(const py::object& parse_float) {
    // Compares identity, not behaviour: only the float type itself becomes None. A subclass of
    // float, or a lambda that calls float, is kept and called for each float. None passes through
    // as None.
    return parse_float.is(py::reinterpret_borrow<py::object>(
               reinterpret_cast<PyObject*>(&PyFloat_Type)))
               ? py::none()
               : parse_float;
}

// Dates as datetime objects, and float texts for parse_float as tomllib hands
// them over, underscores and all.
Quarn::Toml::Reader::Forms forms(const py::object& parse_float) {
    // Expects what parse_float_option returned, not the caller's raw argument: float itself is not
    // None and would switch float_texts on.
    return {.date_times = true, .float_texts = !parse_float.is_none(), .float_underscores = true};
}

py::object loads(const py::object& s, const ParseFloat& parse_float,
                 const TomlVersion& toml_version) {
    // `s` comes in as a plain object so that this test runs before the cast and words the error
    // itself. Subclasses of str pass; bytes raise TypeError.
    if (!PyUnicode_Check(s.ptr())) {
        throw py::type_error("Expected str object, not '" +
                             Quarn::Toml::DropIn::type_name(s.ptr()) + "'");
    }
    // The same `options` must go to the module and to forms, so that texts are asked for exactly
    // when there is something to call with them.
    const py::object options = parse_float_option(parse_float);
    // Strict is fixed to true, so toml_version always counts here, unlike in the outer loads.
    return Module::loads(s.cast<SourceText>(), true, options,
                         Quarn::Toml::toml_version(toml_version.value), forms(options));
}

py::object load(const FileToRead& fp, const ParseFloat& parse_float,
                const TomlVersion& toml_version) {
    const py::object options = parse_float_option(parse_float);
    return Module::load(fp, "fp", true, options,
                        Quarn::Toml::toml_version(toml_version.value), forms(options));
}

Quarn::Toml::DropInWriter writer(const py::object& multiline_strings, const Indent& indent) {
    // Must come before the cast to size_t below, where -1 would wrap to the largest size_t value.
    // An indent of 0 is accepted.
    if (indent.value < 0) {
        throw py::value_error("Indent width must be non-negative");
    }
    // Takes the truth value of any object, as Python's `if` does: [0] counts as true, an empty
    // list as false. The result is -1 when the object's own __bool__ or __len__ raises, and that
    // pending Python error is then passed on.
    const int multiline = PyObject_IsTrue(multiline_strings.ptr());
    if (multiline < 0) {
        throw py::error_already_set();
    }
    return {multiline == 1, static_cast<size_t>(indent.value)};
}

std::string dumps(const py::object& obj, const py::object& multiline_strings,
                  const Indent& indent) {
    return writer(multiline_strings, indent).write(obj);
}

void dump(const py::object& obj, const FileToWrite& fp, const py::object& multiline_strings,
          const Indent& indent) {
    // Built before write_file is called, so a negative indent raises before that step is reached.
    // The lambda holds references to this local and to obj, so it may only run while dump is
    // running.
    const Quarn::Toml::DropInWriter laid_out = writer(multiline_strings, indent);
    Module::write_file(fp, "fp", [&] { return laid_out.write(obj); });
}

// The functions that quarn/toml.py calls with its own signatures, in a module
// object that tomlcodec holds as _drop_in.
void define(py::module_& tomlcodec) {
    // PyModule_New returns a new reference, hence steal, or null with a Python error set. It does
    // not enter the module in sys.modules, so the attribute set below is the way to reach it.
    auto module = py::reinterpret_steal<py::module_>(PyModule_New("quarn.tomlcodec._drop_in"));
    if (!module) {
        throw py::error_already_set();
    }
    // Inside this namespace &loads means the drop_in function, which hides the outer one of the
    // same name. No argument has a default here, so the caller passes them all.
    define_function(module, "loads", &loads, py::arg("s"), py::arg("parse_float"),
                    py::arg("toml_version"), "quarn.toml.loads");
    define_function(module, "load", &load, py::arg("fp"), py::arg("parse_float"),
                    py::arg("toml_version"), "quarn.toml.load");
    define_function(module, "dumps", &dumps, py::arg("obj"), py::arg("multiline_strings"),
                    py::arg("indent"), "quarn.toml.dumps");
    define_function(module, "dump", &dump, py::arg("obj"), py::arg("fp"),
                    py::arg("multiline_strings"), py::arg("indent"), "quarn.toml.dump");
    tomlcodec.attr("_drop_in") = module;
}

} // namespace drop_in

} // namespace

// Importing the module in a subinterpreter is refused with ImportError.
PYBIND11_MODULE(tomlcodec, m, py::multiple_interpreters::not_supported()) {
    m.doc() = "Fast TOML reader and writer built on a tree-sitter grammar";
    Module::define_read_errors(m, PyExc_ValueError);
    // These four are shared by loads and load, so their defaults cannot drift apart. Each default
    // is stored as a Python object and converted to its parameter type on calls that leave it out.
    const py::arg_v strict = py::arg("strict") = false;
    const py::arg_v toml_version = py::arg("toml_version") = std::string("1.1");
    const py::arg_v datetimes = py::arg("datetimes") = false;
    const py::arg_v parse_float = py::arg("parse_float") = py::none();
    // Everything after source is keyword-only: loads(text, True) raises TypeError. The joined doc
    // string is a temporary that lives only until this call ends.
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
    drop_in::define(m);
    Module::finish(m);
}
