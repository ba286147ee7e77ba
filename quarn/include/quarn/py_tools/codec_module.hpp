// codec_module.hpp: the Python functions of a codec module, written once for
// both formats.
#pragma once

#include <pybind11/gil_safe_call_once.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "quarn/document_view.hpp"
#include "quarn/file_io/ops.hpp"
#include "quarn/py_tools/file_errors.hpp"
#include "quarn/py_tools/file_object.hpp"
#include "quarn/py_tools/fs_path.hpp"
#include "quarn/py_tools/py_convert.hpp"
#include "quarn/py_tools/py_object_view.hpp"
#include "quarn/py_tools/read_errors.hpp"
#include "quarn/py_tools/signal_check.hpp"
#include "quarn/py_tools/source_text.hpp"
#include "quarn/py_tools/text_signature.hpp"
#include "quarn/py_tools/unlocked.hpp"
#include "quarn/thread_reader.hpp"

namespace Quarn::PyTools {

namespace py = pybind11;

// What a module says of its format in its docstrings: its name ("TOML"),
// which also names the decode error ("TOMLDecodeError"), the text that it
// refuses ("Text that a strict read refuses as TOML 1.0"), what strict=True
// does, and a file name to show in examples ("foo.toml").
struct FormatTexts {
    const char* name;
    const char* refused_text;
    const char* strict_read;
    const char* example_file;
};

// `Format` names what differs between the modules:
//
//   struct Format {
//       using Reader = ...;  // parse(text, strict, interrupt)
//       using Value = ...;   // the reader's document value
//       static const TSLanguage* language();
//       static void check_string(std::string_view); // what from_py checks
//       static constexpr FormatTexts texts{...};
//   };
//
// A format whose reads take keywords beyond `strict` names its own one:
//
//   struct ReadOption {
//       static constexpr const char* name = ...;    // the keyword
//       static constexpr const char* default_text = ...;
//       static constexpr const char* doc = ...;     // appended to the docstrings
//       static auto from_text(std::string_view);    // what the reader's parse
//   };                                              // takes; ValueError if none
//
// and its reader reads values in the forms a caller chooses (Reader::Forms,
// the parse's argument after the option), which loads and load take as the
// keywords datetimes (dates as datetime objects) and parse_float. A reader
// that tells what its tolerant read left out (TellsLeftOut) makes the module
// define <name>RecoveryWarning and issue it.
//
// A writer is anything with `write(view, root)` over a document view
// (document_view.hpp).
//
// The interpreter lock is held only while Python objects are read or made:
// reading the file, parsing, building the value tree, laying out a value
// tree and writing the file run without it, each thread with its own reader.
template <typename Format> class CodecModule {
public:
    using Reader = typename Format::Reader;
    using Value = typename Format::Value;

    static constexpr size_t arena_block_size = 4096;

    // With `options`, what the reader's parse takes after the interrupt:
    // the format's read option (ReadOption below), and the value forms of a
    // reader that has them (Reader::Forms, below).
    template <typename... Options>
    static py::object loads(const SourceText& source, bool strict,
                            const py::object& parse_float, const Options&... options) {
        return read_document(*thread_reader(), source.text(), strict, std::nullopt,
                             decode_error_.get_stored(), conversion(parse_float), options...);
    }

    // A path, or a binary file object, as tomllib takes one.
    template <typename... Options>
    static py::object load(const FileToRead& file, bool strict, const py::object& parse_float,
                           const Options&... options) {
        if (std::optional<FsPath> path = fs_path_of(file.object)) {
            return with_file_errors([&] {
                return load_document(*thread_reader(), path->bytes, strict,
                                     decode_error_.get_stored(), conversion(parse_float),
                                     options...);
            });
        }
        if (!has_method(file.object, "read")) {
            refuse_file_argument("load", file.object, "a binary file object");
        }
        const FileObjectText content =
            FileObjectText::read(file.object, Format::texts.example_file);
        return read_document(*thread_reader(), content.text(), strict,
                             content.name() ? std::optional<std::string_view>(*content.name())
                                            : std::nullopt,
                             decode_error_.get_stored(), conversion(parse_float), options...);
    }

    // loads and load without options.
    static py::object plain_loads(const SourceText& source, bool strict) {
        return loads(source, strict, py::none());
    }

    static py::object plain_load(const FileToRead& file, bool strict) {
        return load(file, strict, py::none());
    }

    // loads and load with the format's read option, given as its text, and
    // the reader's value forms: dates as datetime objects, and floats made
    // by parse_float when it is not None.
    static py::object loads_with_options(const SourceText& source, bool strict,
                                         std::string_view option, bool date_times,
                                         const py::object& parse_float) {
        return loads(source, strict, parse_float, Format::ReadOption::from_text(option),
                     forms(date_times, parse_float));
    }

    static py::object load_with_options(const FileToRead& file, bool strict,
                                        std::string_view option, bool date_times,
                                        const py::object& parse_float) {
        return load(file, strict, parse_float, Format::ReadOption::from_text(option),
                    forms(date_times, parse_float));
    }

    // Laid out straight from the objects, with the interpreter lock held since
    // they are read throughout; objects that path leaves to the value tree are
    // converted first and laid out without the lock.
    template <typename Writer> static std::string dumps(const py::object& obj, const Writer& writer) {
        // A type of its own rather than a function pointer, so that each
        // string's check is inlined (to nothing, for TOML).
        const auto check_string = [](std::string_view text) { Format::check_string(text); };
        return write_from_py(
            obj, [&](const auto& view, auto root) { return writer.write(view, root); },
            [&] {
                typename ValueTraits<Value>::arena_type arena(arena_block_size);
                const Value value = from_py<Value>(obj, arena, check_string);
                return without_gil([&] { return writer.write(ValueTreeView<Value>(), &value); });
            },
            check_string);
    }

    // To a path, or a file object: str to a text file, UTF-8 bytes to any
    // other. The text is complete before the file is opened, so an object
    // that cannot be written never truncates an existing file.
    template <typename Writer>
    static void dump(const py::object& obj, const FileToWrite& file, const Writer& writer) {
        if (std::optional<FsPath> path = fs_path_of(file.object)) {
            const std::string text = dumps(obj, writer);
            with_file_errors([&] { without_gil([&] { FileIO::write(path->bytes, text); }); });
            return;
        }
        if (!has_method(file.object, "write")) {
            refuse_file_argument("dump", file.object, "a file object");
        }
        write_file_object(file.object, dumps(obj, writer));
    }

    // The module's decode error, derived from `decode_error_base`, and
    // loads and load.
    static void define_reading(py::module_& m, py::handle decode_error_base) {
        define_file_errors(m);
        const FormatTexts& texts = Format::texts;
        const std::string decode_error_name = std::string(texts.name) + "DecodeError";
        decode_error_.call_once_and_store_result([&] {
            return make_decode_error(
                m, decode_error_name.c_str(), decode_error_base,
                (std::string(texts.refused_text) +
                 ". Attributes: msg (the problem in words), doc (the text), pos (offset in "
                 "characters), lineno and colno (from 1).")
                    .c_str());
        });
        if constexpr (TellsLeftOut<Reader>) {
            const std::string warning_name = std::string(texts.name) + "RecoveryWarning";
            recovery_warning_.call_once_and_store_result([&] {
                return make_warning(
                    m, warning_name.c_str(), PyExc_UserWarning,
                    "Issued once by a tolerant read that left out text that does not parse "
                    "(the pairs and sections an error touches). Attributes: lineno and colno "
                    "(from 1) of the first place left out, and places (how many).");
            });
        }
        const std::string strict_note = "\n\nWith strict=True, " + std::string(texts.strict_read);
        const std::string loads_doc =
            "Parse a " + std::string(texts.name) + " string and return a Python dict." + strict_note;
        const std::string load_doc =
            "Parse a " + std::string(texts.name) +
            " file, given by its path or as a binary file object, and return a Python dict." +
            strict_note;
        if constexpr (requires { typename Format::ReadOption; }) {
            static_assert(requires { typename Reader::Forms; },
                          "a format with a read option reads values in forms too");
            using Option = typename Format::ReadOption;
            const std::string option_note =
                std::string(" ") + Option::doc +
                "\n\nWith datetimes=True, dates and times read as datetime.datetime, date and "
                "time objects (as tomllib reads them) instead of their text; one that datetime "
                "cannot hold (a leap second, year 0) raises " +
                decode_error_name +
                ".\n\nparse_float, when given, is called with the text of each float "
                "(underscores removed; inf and nan too, signed as written) and its result is "
                "the value, as in tomllib; a dict or list raises ValueError.";
            const py::arg_v option = py::arg(Option::name) = Option::default_text;
            const py::arg_v datetimes = py::arg("datetimes") = false;
            const py::arg_v parse_float = py::arg("parse_float") = py::none();
            m.def("loads", &loads_with_options, py::arg("source"), py::kw_only(),
                  py::arg("strict") = false, option, datetimes, parse_float,
                  (loads_doc + option_note).c_str());
            m.def("load", &load_with_options, py::arg("filepath"), py::kw_only(),
                  py::arg("strict") = false, option, datetimes, parse_float,
                  (load_doc + option_note).c_str());
        } else {
            m.def("loads", &plain_loads, py::arg("source"), py::kw_only(),
                  py::arg("strict") = false, loads_doc.c_str());
            m.def("load", &plain_load, py::arg("filepath"), py::kw_only(),
                  py::arg("strict") = false, load_doc.c_str());
        }
    }

    // Once every function is defined.
    static void finish(py::module_& m) {
        add_text_signatures(m);
        track_signal_thread();
    }

private:
    using ReaderLease = ThreadReaderLease<Reader>;

    // The module's FileError (file_errors.hpp).
    static void define_file_errors(py::module_& m) {
        file_errors_.call_once_and_store_result([&] {
            return FileErrorTypes(
                m, "A file that load cannot read or dump cannot write: a ValueError and an "
                   "OSError. What is raised is also the OSError subclass of its errno "
                   "(FileNotFoundError, PermissionError, IsADirectoryError, ...). Attributes: "
                   "errno, strerror, filename.");
        });
    }

    // `action()`, raising what the system refused about a file as the
    // module's FileError.
    template <typename Action> static auto with_file_errors(Action&& action) {
        try {
            return action();
        } catch (const std::invalid_argument& error) {
            if (const auto* reason = dynamic_cast<const FileIO::SystemReason*>(&error)) {
                file_errors_.get_stored().raise(error.what(), *reason);
            }
            throw;
        }
    }

    [[noreturn]] static void refuse_file_argument(const char* function, py::handle given,
                                                  const char* file_kind) {
        throw py::type_error(std::string(function) +
                             "() argument 'filepath' must be a path (str, bytes or "
                             "os.PathLike) or " +
                             file_kind + ", not " + Py_TYPE(given.ptr())->tp_name);
    }

    // The value forms a read asks for; a parse_float of None leaves floats
    // as floats.
    static auto forms(bool date_times, const py::object& parse_float) {
        return typename Reader::Forms{.date_times = date_times,
                                      .float_texts = !parse_float.is_none()};
    }

    static Conversion conversion(const py::object& parse_float) {
        py::handle warning;
        if constexpr (TellsLeftOut<Reader>) {
            warning = recovery_warning_.get_stored();
        }
        return Conversion{parse_float.is_none() ? py::handle() : py::handle(parse_float), warning};
    }

    // Lent for one read: `read_document(*thread_reader(), ...)` keeps the
    // lease until the end of that full expression, the whole read.
    static ReaderLease thread_reader() {
        return ReaderLease(ts::Language(Format::language()), arena_block_size);
    }

    // Created with the module.
    PYBIND11_CONSTINIT static inline py::gil_safe_call_once_and_store<py::object> decode_error_;
    PYBIND11_CONSTINIT static inline py::gil_safe_call_once_and_store<FileErrorTypes> file_errors_;
    PYBIND11_CONSTINIT static inline py::gil_safe_call_once_and_store<py::object>
        recovery_warning_;
};

} // namespace Quarn::PyTools
