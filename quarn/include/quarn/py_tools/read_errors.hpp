// read_errors.hpp: the one place where the modules turn a failed read into
// the Python exception their callers see, marked with where the text went
// wrong.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "quarn/parsing/read_error.hpp"
#include "quarn/parsing/source_position.hpp"

namespace Quarn::PyTools {

namespace py = pybind11;

namespace detail {

// Longer lines are shown as a window around the column.
inline constexpr size_t shown_line_characters = 100;

// The character of `text` that starts at byte `at` as a note shows it:
// control characters other than tab and broken UTF-8 as U+FFFD, so that the
// note is valid text and sends nothing raw to a terminal. `length` is its
// length in `text`.
struct ShownCharacter {
    std::string_view shown;
    size_t length;
};

inline ShownCharacter shown_character(std::string_view text, size_t at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + at;
    const Utf8Character character = utf8_character(bytes, text.size() - at);
    const bool control = (bytes[0] < 0x20 && bytes[0] != '\t') || bytes[0] == 0x7F;
    return {character.valid && !control ? text.substr(at, character.length)
                                        : std::string_view("\xEF\xBF\xBD"),
            character.length};
}

// All of `text` as a note shows it.
inline std::string shown_text(std::string_view text) {
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        const ShownCharacter character = shown_character(text, at);
        shown += character.shown;
        at += character.length;
    }
    return shown;
}

// The line and a caret under the column, as Python shows the place of a
// syntax error: leading blanks dropped, and of a long line a window around
// the column with "..." where it is cut. Tabs are kept in the caret line so
// that the caret lines up under them. The line may be the whole text (a
// megabyte of NUL bytes has no line break), so it is read twice, up to the
// column and then through the window, and never held as characters.
inline std::string caret_lines(const SourcePosition& where) {
    const std::string_view line = where.line_text;
    auto is_blank = [](std::string_view shown) { return shown == " " || shown == "\t"; };
    // The caret stands before character `caret`, at most after the last one.
    size_t caret = 0, blanks = 0;
    bool leading = true;
    for (size_t at = 0; at < line.size() && caret < where.column - 1; ++caret) {
        const ShownCharacter character = shown_character(line, at);
        leading = leading && is_blank(character.shown);
        blanks += leading ? 1 : 0;
        at += character.length;
    }
    size_t first = blanks;
    if (caret - first > shown_line_characters / 2) {
        first = caret - shown_line_characters / 2;
    }
    std::string shown = "    ", marker = "    ";
    if (first > blanks) {
        shown += "...";
        marker += "   ";
    }
    size_t at = 0;
    for (size_t c = 0; c < first; ++c) {
        at += shown_character(line, at).length;
    }
    for (size_t c = first; c < first + shown_line_characters && at < line.size(); ++c) {
        const ShownCharacter character = shown_character(line, at);
        shown += character.shown;
        if (c < caret) {
            marker += character.shown == "\t" ? '\t' : ' ';
        }
        at += character.length;
    }
    if (at < line.size()) {
        shown += "...";
    }
    return shown + "\n" + marker + "^";
}

inline py::str decoded(std::string_view text, const char* errors = "replace") {
    py::str result = py::reinterpret_steal<py::str>(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), errors));
    if (!result) {
        throw py::error_already_set();
    }
    return result;
}

// A message as Python shows it: text that it quotes from a document may hold
// broken UTF-8, whose bytes it shows escaped (\xff).
inline py::str message_text(std::string_view message) {
    return decoded(message, "backslashreplace");
}

inline void add_note(py::handle error, const std::string& note) {
    // BaseException.add_note is new in Python 3.11; before it, the
    // traceback module already showed the __notes__ list.
    if (py::hasattr(error, "add_note")) {
        error.attr("add_note")(note);
        return;
    }
    if (!py::hasattr(error, "__notes__")) {
        error.attr("__notes__") = py::list();
    }
    error.attr("__notes__").attr("append")(note);
}

} // namespace detail

// Where the text of a read went wrong, as the note of a read error shows it
// (the first line reads "line 2, column 5" when no file was read):
//
//       File "settings.toml", line 2, column 5
//         b = = 2
//             ^
inline std::string position_note(const SourcePosition& where,
                                 std::optional<std::string_view> path) {
    std::string note = "  ";
    if (path) {
        note += "File \"";
        note += detail::shown_text(*path);
        note += "\", ";
    }
    note += "line " + std::to_string(where.line) + ", column " + std::to_string(where.column);
    return note + "\n" + detail::caret_lines(where);
}

// The Python exception type of a read error (ReadError::python_type). A
// module whose decode error is a RuntimeError (nixcodec's) raises it for
// every error of its reads that is a RuntimeError, so that one except clause
// catches them all; TOMLDecodeError, a ValueError, stays a strict read's.
inline py::object python_type(const ReadError& error, py::handle decode_error) {
    const std::string_view builtin = error.python_type();
    const int decodes_runtime_errors = PyObject_IsSubclass(decode_error.ptr(), PyExc_RuntimeError);
    if (decodes_runtime_errors < 0) {
        throw py::error_already_set();
    }
    if (builtin.empty() || (builtin == "RuntimeError" && decodes_runtime_errors == 1)) {
        return py::reinterpret_borrow<py::object>(decode_error);
    }
    return py::module_::import("builtins").attr(py::str(builtin.data(), builtin.size()));
}

namespace detail {

// Raises `error` marked with the place of `byte` in `text`: attributes
// lineno and colno (from 1, the column in characters) and pos (the offset in
// characters), and the position note, then `hint` as a note of its own.
[[noreturn]] inline void raise_at(py::object error, std::string_view text, uint32_t byte,
                                  std::optional<std::string_view> path,
                                  std::optional<std::string> hint = std::nullopt) {
    const SourcePosition where = locate(text, byte);
    error.attr("pos") = where.offset;
    error.attr("lineno") = where.line;
    error.attr("colno") = where.column;
    add_note(error, position_note(where, path));
    if (hint) {
        add_note(error, *hint);
    }
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

} // namespace detail

// Raises `error` as Python sees it, marked with its place in `text`
// (detail::raise_at), with its hint as a second note. A message that says its
// place (a strict read's refusal) ends "(at line L, column C)" and carries
// msg, the message without it. The decode error also carries msg and doc, as
// tomllib's error does.
[[noreturn]] inline void raise_read_error(const ReadError& error, std::string_view text,
                                          std::optional<std::string_view> path,
                                          py::handle decode_error) {
    const py::object type = python_type(error, decode_error);
    std::string message = error.what();
    if (error.place_in_message()) {
        const SourcePosition where = locate(text, error.byte());
        message += " (at line " + std::to_string(where.line) + ", column " +
                   std::to_string(where.column) + ")";
    }
    py::object raised = type(detail::message_text(message));
    // The problem without its place, for a message that adds it.
    if (type.is(decode_error) || error.place_in_message()) {
        raised.attr("msg") = detail::message_text(error.what());
    }
    if (type.is(decode_error)) {
        raised.attr("doc") = detail::decoded(text);
    }
    std::optional<std::string> hint;
    if (!error.hint().empty()) {
        hint = error.hint();
    }
    detail::raise_at(std::move(raised), text, error.byte(), path, std::move(hint));
}

// Whether a reader tells what its read left out of the text (Reader::LeftOut).
template <typename Reader>
concept TellsLeftOut = requires(const Reader& reader) {
    { reader.left_out().places } -> std::convertible_to<size_t>;
    { reader.left_out().first } -> std::convertible_to<uint32_t>;
};

// Issues `warning` (a Warning subclass) for a read that left `places`
// places of `text` out, the first at byte `first`: its message names that
// place and how many there were, and it carries lineno, colno (of the first,
// from 1) and places. Raises when the warning filters make it an error.
inline void warn_left_out(py::handle warning, std::string_view text, size_t places,
                          uint32_t first, std::optional<std::string_view> path) {
    const SourcePosition where = locate(text, first);
    std::string message = "skipped " + std::to_string(places) +
                          (places == 1 ? " place that does not parse, at "
                                       : " places that do not parse, the first at ");
    message += "line " + std::to_string(where.line) + ", column " + std::to_string(where.column);
    if (path) {
        message += " of \"";
        message += detail::shown_text(*path);
        message += "\"";
    }
    message += " (a strict read raises its error)";
    py::object instance = warning(detail::message_text(message));
    instance.attr("lineno") = where.line;
    instance.attr("colno") = where.column;
    instance.attr("places") = places;
    py::module_::import("warnings").attr("warn")(instance);
}

// A module's warning class `name`, derived from `base`.
inline py::object make_warning(py::module_& module, const char* name, py::handle base,
                               const char* doc) {
    const std::string qualified = py::cast<std::string>(module.attr("__name__")) + "." + name;
    PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base.ptr(), nullptr);
    if (type == nullptr) {
        throw py::error_already_set();
    }
    py::object warning = py::reinterpret_steal<py::object>(type);
    module.attr(name) = warning;
    return warning;
}

namespace detail {

// A decode error made by its caller as tomllib 3.14 and tomli 2.1 make
// theirs, error(msg, doc, pos), marks itself as the reads do: msg, doc, pos,
// lineno and colno (from 1), and a message that ends "(at line L, column C)"
// or, for a position past the text, "(at end of document)". Any other
// arguments are kept as any exception keeps them (the reads raise their
// errors that way, with the message alone).
inline void init_decode_error(py::handle self, const py::args& args,
                              const py::kwargs& keywords) {
    const py::handle base(PyExc_BaseException);
    constexpr const char* names[] = {"msg", "doc", "pos"};
    py::object given[3];
    for (size_t i = 0; i < args.size() && i < 3; ++i) {
        given[i] = args[i];
    }
    for (const auto& [key, value] : keywords) {
        const std::string name = py::str(key);
        size_t i = 0;
        while (i < 3 && name != names[i]) {
            ++i;
        }
        if (i == 3) {
            throw py::type_error("__init__() got an unexpected keyword argument '" + name + "'");
        }
        if (given[i]) {
            throw py::type_error("__init__() got multiple values for argument '" + name + "'");
        }
        given[i] = py::reinterpret_borrow<py::object>(value);
    }
    const bool marked = args.size() <= 3 && given[0] && PyUnicode_Check(given[0].ptr()) &&
                        given[1] && PyUnicode_Check(given[1].ptr()) && given[2] &&
                        PyLong_Check(given[2].ptr());
    if (!marked) {
        py::list kept;
        for (const py::object& value : given) {
            if (value) {
                kept.append(value);
            }
        }
        for (size_t i = 3; i < args.size(); ++i) {
            kept.append(args[i]);
        }
        base.attr("__init__")(self, *kept);
        return;
    }
    const py::str doc = given[1];
    const Py_ssize_t pos = given[2].cast<Py_ssize_t>();
    const Py_ssize_t newlines = PyUnicode_Count(doc.ptr(), py::str("\n").ptr(), 0, pos);
    if (newlines < 0) {
        throw py::error_already_set();
    }
    const Py_ssize_t lineno = newlines + 1;
    Py_ssize_t colno = pos + 1;
    if (lineno > 1) {
        colno = pos - PyUnicode_Find(doc.ptr(), py::str("\n").ptr(), 0, pos, -1);
    }
    const std::string place =
        pos >= PyUnicode_GET_LENGTH(doc.ptr())
            ? "end of document"
            : "line " + std::to_string(lineno) + ", column " + std::to_string(colno);
    base.attr("__init__")(self, py::str(given[0]) + py::str(" (at " + place + ")"));
    self.attr("msg") = given[0];
    self.attr("doc") = doc;
    self.attr("pos") = given[2];
    self.attr("lineno") = lineno;
    self.attr("colno") = colno;
}

// __init__(self, *args, **keywords) as a C function.
inline PyObject* decode_error_init(PyObject*, PyObject* args, PyObject* keywords) {
    try {
        const auto all = py::reinterpret_borrow<py::tuple>(args);
        if (all.empty()) {
            throw py::type_error("__init__() needs the error as its first argument");
        }
        py::args rest = py::reinterpret_steal<py::args>(PyTuple_GetSlice(args, 1, all.size()));
        const py::kwargs given = keywords != nullptr
                                     ? py::reinterpret_borrow<py::kwargs>(keywords)
                                     : py::kwargs();
        init_decode_error(all[0], rest, given);
    } catch (py::error_already_set& error) {
        error.restore();
        return nullptr;
    } catch (const py::builtin_exception& error) {
        error.set_error();
        return nullptr;
    }
    Py_RETURN_NONE;
}

} // namespace detail

// A module's decode error class `name`, derived from `base`, which its
// callers can also make as error(msg, doc, pos) (detail::init_decode_error).
inline py::object make_decode_error(py::module_& module, const char* name, py::handle base,
                                    const char* doc) {
    py::object type = py::exception<ReadError>(module, name, base);
    type.attr("__doc__") = doc;
    // An instance method around the builtin function binds the error as its
    // first argument.
    static PyMethodDef init_method = {
        "__init__",
        reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&detail::decode_error_init)),
        METH_VARARGS | METH_KEYWORDS, nullptr};
    const py::object init =
        py::reinterpret_steal<py::object>(PyCFunction_New(&init_method, nullptr));
    if (!init) {
        throw py::error_already_set();
    }
    type.attr("__init__") = py::reinterpret_steal<py::object>(PyInstanceMethod_New(init.ptr()));
    return type;
}

} // namespace Quarn::PyTools
