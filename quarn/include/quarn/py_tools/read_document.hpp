// read_document.hpp: a read from text to Python objects, from the parse
// without the interpreter lock to the error raised at its place.
#pragma once

#include <pybind11/pybind11.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarn/collections/arena.hpp"
#include "quarn/file_io/ops.hpp"
#include "quarn/py_tools/free_memory.hpp"
#include "quarn/py_tools/list_sink.hpp"
#include "quarn/py_tools/py_convert.hpp"
#include "quarn/py_tools/read_errors.hpp"
#include "quarn/py_tools/signal_check.hpp"
#include "quarn/py_tools/unlocked.hpp"
#include "quarn/parsing/read_error.hpp"

namespace Quarn::PyTools {

namespace py = pybind11;

// What the making of a read's Python objects takes beyond the value: the
// callable that makes the numbers of float texts (none: the reader keeps
// floats as doubles), and the warning to issue when a tolerant read left
// text out (none for a reader that does not tell, TellsLeftOut).
struct Conversion {
    py::handle parse_float;
    py::handle recovery_warning;
};

namespace detail {

// A read's element sink (list_sink.hpp), for a reader that hands elements
// over, lent to the reader for as long as this lives; none when `sink` is
// null.
template <typename Reader, typename Value> class SinkLent {
public:
    SinkLent(Reader& reader, std::optional<ListSink<Value>>* sink) : reader_(reader) {
        if constexpr (requires { reader.hand_elements_to(nullptr); }) {
            if (sink != nullptr) {
                reader.hand_elements_to(&sink->emplace());
            }
        }
    }
    SinkLent(const SinkLent&) = delete;
    SinkLent& operator=(const SinkLent&) = delete;
    ~SinkLent() {
        if constexpr (requires { reader_.hand_elements_to(nullptr); }) {
            reader_.hand_elements_to(nullptr);
        }
    }

private:
    Reader& reader_;
};

// Once a read is over, whatever its outcome, and its value is gone: the
// reader keeps no more memory than it keeps between reads, and after a large
// read the C heap hands its free memory back to the system, without the
// interpreter lock, as that takes a while.
template <typename Reader> class ReleaseAfterRead {
public:
    ReleaseAfterRead(Reader& reader, size_t text_size) : reader_(reader), text_size_(text_size) {}
    ReleaseAfterRead(const ReleaseAfterRead&) = delete;
    ReleaseAfterRead& operator=(const ReleaseAfterRead&) = delete;

    ~ReleaseAfterRead() {
        const bool large = text_size_ >= large_read_bytes ||
                           reader_.arena().capacity() > reader_.arena().retained_bytes();
        if (!large) {
            reader_.release_memory();
            return;
        }
        const LockReleased released;
        reader_.release_memory();
        return_free_memory();
    }

private:
    Reader& reader_;
    size_t text_size_;
};

} // namespace detail

// The document `reader` (the calling thread's reader) reads from `text`, as
// Python objects; a failure is raised marked with its place
// (raise_read_error). `path` names the file that `text` came from, if any.
// The parse runs without the interpreter lock, and a Python signal handler
// that raises meanwhile (Ctrl-C) stops it with its exception. `options` are
// what else the reader's parse takes after the interrupt; `conversion` what
// else the making of Python objects takes.
template <typename Reader, typename... Options>
py::object read_document(Reader& reader, std::string_view text, bool strict,
                         std::optional<std::string_view> path, py::handle decode_error,
                         const Conversion& conversion, const Options&... options) {
    const detail::ReleaseAfterRead<Reader> release(reader, text.size());
    SignalCheck interrupt;
    using Value = decltype(reader.parse(text, strict, interrupt, options...));
    // A parse_float of the caller's sees the floats in the order of the
    // text only when the whole document is converted at once.
    std::optional<ListSink<Value>> sink;
    const detail::SinkLent<Reader, Value> lent(reader, conversion.parse_float ? nullptr : &sink);
    try {
        CollectionsVorn::LeftToArena<Value> value(
            without_gil([&] { return reader.parse(text, strict, interrupt, options...); }));
        ts::throwIfMemoryRanShort();
        py::object document =
            to_py(*value, conversion.parse_float, sink ? sink->lists() : nullptr);
        if constexpr (TellsLeftOut<Reader>) {
            if (reader.left_out().places != 0) {
                warn_left_out(conversion.recovery_warning, text, reader.left_out().places,
                              reader.left_out().first, path);
            }
        }
        return document;
    } catch (const ReadError& error) {
        // A walk that ran short of memory drew on the runtime's reserve and
        // saw the whole tree, so its error stands.
        ts::detail::took_from_reserve();
        raise_read_error(error, text, path, decode_error);
    } catch (py::error_already_set& error) {
        // Python refuses a string only as it decodes it, after the read; a
        // reader that can find the string tells where it is.
        if constexpr (requires { reader.find_undecodable(text, interrupt); }) {
            if (error.matches(PyExc_UnicodeDecodeError)) {
                if (std::optional<uint32_t> byte =
                        without_gil([&] { return reader.find_undecodable(text, interrupt); })) {
                    detail::raise_at(error.value(), text, *byte, path);
                }
            }
        }
        throw;
    }
}

// read_document of the file at `filepath`. The file is read here rather than
// by the reader, so that an error can show the line it is about, and without
// the interpreter lock.
template <typename Reader, typename... Options>
py::object load_document(Reader& reader, const std::string& filepath, bool strict,
                         py::handle decode_error, const Conversion& conversion,
                         const Options&... options) {
    const std::string content =
        without_gil([&] { return FileIO::read(std::filesystem::path(filepath)); });
    return read_document(reader, content, strict, filepath, decode_error, conversion,
                         options...);
}

} // namespace Quarn::PyTools
