// key_cache.hpp: one str object for every use of a repeated key.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

namespace Quarn::PyTools {

namespace py = pybind11;

// The str objects made for the keys of one document, so that a key repeated
// across its tables ("name", "version" in each of a lock file's thousands of
// packages) becomes one object shared by every dict instead of a new one each
// time: fewer allocations, and a smaller result. Direct-mapped, each slot
// keeping the last key that hashed to it, so it costs a fixed amount however
// many keys there are. The bytes it compares with must outlive it.
class KeyCache {
public:
    KeyCache() = default;
    KeyCache(const KeyCache&) = delete;
    KeyCache& operator=(const KeyCache&) = delete;

    ~KeyCache() {
        for (Slot& slot : slots_) {
            Py_XDECREF(slot.text);
        }
    }

    // A str holding `bytes` decoded as UTF-8 by `decode`.
    template <typename Decode> py::object get(std::string_view bytes, Decode&& decode) {
        if (bytes.size() > max_cached_length) {
            return decode(bytes);
        }
        Slot& slot = slots_[std::hash<std::string_view>{}(bytes) % slot_count];
        if (slot.text != nullptr && slot.bytes == bytes) {
            return py::reinterpret_borrow<py::object>(slot.text);
        }
        py::object text = decode(bytes);
        Py_XDECREF(slot.text);
        slot.text = py::object(text).release().ptr();
        slot.bytes = bytes;
        return text;
    }

private:
    static constexpr size_t slot_count = 509;
    static constexpr size_t max_cached_length = 64;

    struct Slot {
        std::string_view bytes;
        PyObject* text = nullptr;
    };
    std::array<Slot, slot_count> slots_{};
};

} // namespace Quarn::PyTools
