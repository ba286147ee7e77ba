// signal_check.hpp: lets Ctrl-C stop a long parse that runs without the
// interpreter lock.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>

#include "quarn/cpp_tree_sitter.hpp"

namespace Quarn::PyTools {

namespace detail {

// The thread on which Python runs signal handlers: its main thread.
inline std::atomic<unsigned long> signal_thread{0};

inline void note_signal_thread() {
    namespace py = pybind11;
    py::object main_thread = py::module_::import("threading").attr("main_thread")();
    signal_thread.store(main_thread.attr("ident").cast<unsigned long>());
}

// A signal that the next check on the signal thread runs the handler of, as
// if it had just arrived (0 for none): the tests interrupt a read this way at
// a point they choose instead of racing a timer against it.
inline std::atomic<int> signal_at_next_check{0};

} // namespace detail

// The modules' private _signal_at_next_check(signum).
inline void signal_at_next_check(int signum) {
    if (signum < 1 || signum >= NSIG) {
        throw pybind11::value_error("signal number out of range: " + std::to_string(signum));
    }
    detail::signal_at_next_check.store(signum);
}

// Called once by each module as it is made: notes the main thread, and again
// in a child process after fork, where the thread that forked is the main one.
inline void track_signal_thread() {
    namespace py = pybind11;
    detail::note_signal_thread();
    py::module_::import("os").attr("register_at_fork")(
        py::arg("after_in_child") = py::cpp_function(&detail::note_signal_thread));
}

// An interrupt check for reads (quarn/interrupt.hpp) that runs Python's
// signal handlers now and then, so that Ctrl-C interrupts a long read instead
// of waiting for its end.
//
// CPython records a signal in its C handler and runs the Python-level handler
// later, on the main thread, with the interpreter lock held; it offers no way
// to ask whether a signal is pending without the lock. So the check only reads
// the clock, and once per check interval it takes the lock back for a moment
// and calls PyErr_CheckSignals. Whatever handler is installed then runs as
// Python would run it: the default one for SIGINT raises KeyboardInterrupt,
// and a handler of the program's own works too. When a handler raises, the
// check throws that Python error: the parse stops, the error leaves the read
// once the runtime is out of the way, and the binding raises it in Python
// after the lock is back. Nothing is installed in the process's signal
// handling, so nothing can clash with handlers that Python code sets.
//
// Python runs signal handlers on the main thread only, so reads on other
// threads never take the lock back here; short reads end before the first
// check and do not either.
class SignalCheck {
public:
    using Clock = std::chrono::steady_clock;

    SignalCheck()
        : checking_(PyThread_get_thread_ident() == detail::signal_thread.load()),
          next_check_(Clock::now() + interval) {}

    void operator()(const ts::ParseProgress&) {
        if (!checking_) {
            return;
        }
        const Clock::time_point now = Clock::now();
        if (now < next_check_ &&
            detail::signal_at_next_check.load(std::memory_order_relaxed) == 0) {
            return;
        }
        next_check_ = now + interval;
        pybind11::gil_scoped_acquire locked;
        if (const int signum = detail::signal_at_next_check.exchange(0); signum != 0) {
            // What CPython's own C handler does when a signal arrives.
            PyErr_SetInterruptEx(signum);
        }
        if (PyErr_CheckSignals() != 0) {
            throw pybind11::error_already_set();
        }
    }

private:
    // Long enough that taking the lock back (a wait of up to the switch
    // interval, 5 ms by default, while other threads run Python code) costs a
    // parse little; short enough that Ctrl-C feels immediate.
    static constexpr std::chrono::milliseconds interval{50};

    bool checking_;
    Clock::time_point next_check_;
};

} // namespace Quarn::PyTools
