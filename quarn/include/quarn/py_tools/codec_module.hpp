// codec_module.hpp: the Python functions of a codec module, written once for
// both formats.
#pragma once

#include <pybind11/gil_safe_call_once.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "quarn/document/document_view.hpp"
#include "quarn/file_io/ops.hpp"
#include "quarn/py_tools/file_errors.hpp"
#include "quarn/py_tools/file_object.hpp"
#include "quarn/py_tools/fs_path.hpp"
#include "quarn/py_tools/module_function.hpp"
#include "quarn/py_tools/py_convert.hpp"
#include "quarn/py_tools/py_object_view.hpp"
#include "quarn/py_tools/read_document.hpp"
#include "quarn/py_tools/signal_check.hpp"
#include "quarn/py_tools/source_text.hpp"
#include "quarn/py_tools/unlocked.hpp"
#include "quarn/py_tools/thread_reader.hpp"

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
// A reader that tells what its tolerant read left out (TellsLeftOut) makes
// the module define <name>RecoveryWarning and issue it.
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

    // The bodies of a module's loads and load, whose keywords beyond
    // `strict` are the module's own: `parse_float` (None or a callable, as
    // the conversion takes it) and `parse_args`, what the reader's parse
    // takes after the interrupt.
    template <typename... ParseArgs>
    static py::object loads(const SourceText& source, bool strict, const py::object& parse_float,
                            const ParseArgs&... parse_args) {
        return read_document(*thread_reader(), source.text(), strict, std::nullopt,
                             decode_error_.get_stored(), conversion(parse_float), parse_args...);
    }

    // A path, or a binary file object, as tomllib takes one; `parameter`
    // names the file in the TypeError for anything else.
    template <typename... ParseArgs>
    static py::object load(const FileToRead& file, const char* parameter, bool strict,
                           const py::object& parse_float, const ParseArgs&... parse_args) {
        if (std::optional<FsPath> path = fs_path_of(file.object)) {
            return with_module_file_errors([&] {
                return load_document(*thread_reader(), path->bytes, strict,
                                     decode_error_.get_stored(), conversion(parse_float),
                                     parse_args...);
            });
        }
        if (!has_method(file.object, "read")) {
            refuse_file_argument("load", parameter, file.object, "a binary file object");
        }
        const FileObjectText content =
            FileObjectText::read(file.object, Format::texts.example_file);
        return read_document(*thread_reader(), content.text(), strict,
                             content.name() ? std::optional<std::string_view>(*content.name())
                                            : std::nullopt,
                             decode_error_.get_stored(), conversion(parse_float), parse_args...);
    }

    // The docstrings of loads and load, up to what the module's own keywords
    // add.
    static std::string loads_doc() {
        return "Parse a " + std::string(Format::texts.name) + " string and return a Python dict." +
               strict_note();
    }

    static std::string load_doc() {
        return "Parse a " + std::string(Format::texts.name) +
               " file, given by its path or as a binary file object, and return a Python dict." +
               strict_note();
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
        write_file(file, "filepath", [&] { return dumps(obj, writer); });
    }

    // What `text()` gives, to a path (replaced whole, as dump replaces it)
    // or a file object (as dump writes one); `parameter` names the file in
    // the TypeError for anything else. The text is made first, so a text
    // that cannot be made leaves the file as it was.
    template <typename Text>
    static void write_file(const FileToWrite& file, const char* parameter, Text&& text) {
        if (std::optional<FsPath> path = fs_path_of(file.object)) {
            const std::string content = text();
            with_module_file_errors(
                [&] { without_gil([&] { FileIO::write(path->bytes, content); }); });
            return;
        }
        if (!has_method(file.object, "write")) {
            refuse_file_argument("dump", parameter, file.object, "a file object");
        }
        write_file_object(file.object, text());
    }

    // The module's decode error, derived from `decode_error_base`, its
    // FileError and, for a reader that tells what it left out, its recovery
    // warning: what loads and load raise.
    static void define_read_errors(py::module_& m, py::handle decode_error_base) {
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
    }

    // Once every function is defined.
    static void finish(py::module_& m) {
        // For the tests of interrupted reads, which then need no read that
        // outlasts a timer.
        define_function(m, "_signal_at_next_check", &signal_at_next_check, py::arg("signum"),
                        "Make the next interrupt check of a read on the main thread run the "
                        "handler of signal signum, as if that signal had just arrived.");
        track_signal_thread();
        take_no_lock_once_exiting();
        // Maps the runtime's reserve now, before memory could run short.
        ts::detail::install_runtime_allocator();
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
    template <typename Action> static auto with_module_file_errors(Action&& action) {
        return with_file_errors(std::forward<Action>(action), &file_errors_.get_stored());
    }

    [[noreturn]] static void refuse_file_argument(const char* function, const char* parameter,
                                                  py::handle given, const char* file_kind) {
        throw py::type_error(std::string(function) + "() argument '" + parameter +
                             "' must be a path (str, bytes or os.PathLike) or " + file_kind +
                             ", not " + Py_TYPE(given.ptr())->tp_name);
    }

    static std::string strict_note() {
        return "\n\nWith strict=True, " + std::string(Format::texts.strict_read);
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
