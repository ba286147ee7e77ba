// unlocked.hpp: native work that lets other Python threads run meanwhile.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace Quarn::PyTools {

namespace detail {

// Once the interpreter has begun to exit, it ends every other thread that
// asks for its lock, with pthread_exit up to Python 3.13. Unwinding a call of
// ours that way would run its destructors without the lock, end the process
// at the first noexcept frame, and crash outright in a module whose C++
// runtime has an unwinder of its own (the wheels'). So no thread of ours asks
// for the lock once the exit is under way: the exit's first steps include
// the atexit callbacks, and ours marks the exit begun and then lets every
// thread already asking get the lock; any later one sleeps instead, until
// the process is gone, as Python 3.14 makes such threads do itself. The
// thread that exits the interpreter, which the exit never ends, goes on
// taking the lock: later atexit callbacks may read and write too.
inline std::atomic<bool> interpreter_exiting{false};
inline std::atomic<unsigned long> exiting_thread{0};
inline std::atomic<int> threads_taking_lock{0};

[[noreturn]] inline void sleep_until_the_process_ends() {
    for (;;) {
        pause();
    }
}

// The atexit callback.
inline void let_waiting_threads_take_the_lock() {
    exiting_thread = PyThread_get_thread_ident();
    interpreter_exiting = true;
    PyThreadState* state = PyEval_SaveThread();
    while (threads_taking_lock != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PyEval_RestoreThread(state);
}

} // namespace detail

// Called once by each module as it is made: the atexit callback above.
inline void take_no_lock_once_exiting() {
    pybind11::module_::import("atexit").attr("register")(
        pybind11::cpp_function(&detail::let_waiting_threads_take_the_lock));
}

// Takes the interpreter lock back for a thread that released it, or sleeps
// for good once the interpreter is exiting.
inline void take_lock_back(PyThreadState* state) noexcept {
    ++detail::threads_taking_lock;
    if (detail::interpreter_exiting &&
        PyThread_get_thread_ident() != detail::exiting_thread) {
        --detail::threads_taking_lock;
        detail::sleep_until_the_process_ends();
    }
    PyEval_RestoreThread(state);
    --detail::threads_taking_lock;
}

// The interpreter lock released for as long as this lives, on the thread
// that made it.
class LockReleased {
public:
    LockReleased() : state_(PyEval_SaveThread()) {}
    LockReleased(const LockReleased&) = delete;
    LockReleased& operator=(const LockReleased&) = delete;
    ~LockReleased() { take_lock_back(state_); }

private:
    PyThreadState* state_;
};

// Runs `work` with the interpreter lock released and returns its result once
// the lock is held again; an exception from `work` also leaves with the lock
// held. `work` must neither read nor create any Python object, and the data it
// reads must stay alive and unchanged without the lock (native copies, or
// memory owned by the caller's frame).
template <typename Work> decltype(auto) without_gil(Work&& work) {
    const LockReleased released;
    return std::forward<Work>(work)();
}

// Runs `work` with the interpreter lock taken back, on a thread that is in
// `without_gil` (whose data `work` may then turn into Python objects), and
// releases the lock again after it, whether `work` returns or throws.
template <typename Work> decltype(auto) with_gil_again(Work&& work) {
    take_lock_back(PyGILState_GetThisThreadState());
    struct ReleaseAgain {
        ReleaseAgain() = default;
        ReleaseAgain(const ReleaseAgain&) = delete;
        ReleaseAgain& operator=(const ReleaseAgain&) = delete;
        ~ReleaseAgain() { PyEval_SaveThread(); }
    } const release_again;
    return std::forward<Work>(work)();
}

} // namespace Quarn::PyTools
