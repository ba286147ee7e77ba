// unlocked.hpp: native work that lets other Python threads run meanwhile.
#pragma once

#include <pybind11/pybind11.h>

#include <utility>

namespace Quarn::PyTools {

// Runs `work` with the interpreter lock released and returns its result once
// the lock is held again; an exception from `work` also leaves with the lock
// held. `work` must neither read nor create any Python object, and the data it
// reads must stay alive and unchanged without the lock (native copies, or
// memory owned by the caller's frame).
template <typename Work> decltype(auto) without_gil(Work&& work) {
    pybind11::gil_scoped_release released;
    return std::forward<Work>(work)();
}

} // namespace Quarn::PyTools
