// list_sink.hpp: Python lists made of a long array's elements while the
// reader reads them.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quarn/document/element_sink.hpp"
#include "quarn/py_tools/py_convert.hpp"
#include "quarn/py_tools/unlocked.hpp"

namespace Quarn::PyTools {

namespace py = pybind11;

// Takes the elements a reader hands over (element_sink.hpp) as the Python
// objects that converting the document would make of them, appended to a
// list per array, which to_py then puts where the arrays' marks are.
//
// The reader runs without the interpreter lock, so each batch takes it back
// while it is converted. What the conversion raises (an interruption,
// memory) ends the read; a TOML value converts to nothing else.
template <typename Value> class ListSink final : public ElementSink<Value> {
public:
    ListSink() = default;
    ListSink(const ListSink&) = delete;
    ListSink& operator=(const ListSink&) = delete;

    // Destroyed with the lock held, as the lists are.
    ~ListSink() = default;

    size_t begin(int depth) override {
        return with_gil_again([&] {
            lists_.emplace_back(py::reinterpret_steal<py::object>(PyList_New(0)));
            if (!lists_.back()) {
                throw py::error_already_set();
            }
            depths_.push_back(depth);
            return lists_.size() - 1;
        });
    }

    void take(size_t array, std::span<const Value> elements) override {
        with_gil_again([&] {
            if (!state_) {
                state_.emplace();
            }
            PyObject* list = lists_[array].ptr();
            for (const Value& element : elements) {
                const py::object item = detail::to_py_at(element, depths_[array], *state_);
                if (PyList_Append(list, item.ptr()) != 0) {
                    throw py::error_already_set();
                }
            }
        });
    }

    void forget() override {
        with_gil_again([&] {
            lists_.clear();
            depths_.clear();
        });
    }

    // What to_py puts in place of the marks: none when nothing was handed
    // over, which spares the conversion a look for marks in every array.
    const std::vector<py::object>* lists() const { return lists_.empty() ? nullptr : &lists_; }

private:
    std::vector<py::object> lists_;
    std::vector<int> depths_;
    // Made at the first batch: most reads hand nothing over.
    std::optional<detail::ToPyState> state_;
};

} // namespace Quarn::PyTools
