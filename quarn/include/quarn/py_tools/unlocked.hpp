// unlocked.hpp: native work that lets other Python threads run meanwhile.
#pragma once

#include <Python.h>
#include <unistd.h>

#include <utility>

namespace Quarn::PyTools {

// Takes the interpreter lock back for a thread that released it. When the
// interpreter is exiting, it ends every other thread that asks for the lock:
// up to Python 3.13 with pthread_exit, whose unwinding would run destructors
// that expect the lock without it, and would end the whole process on the
// way through a noexcept frame (a destructor, say). Such a thread sleeps here
// instead until the process is gone, as Python 3.14 makes it do itself, so
// that taking the lock back is safe anywhere, destructors included. The
// sleep is a destructor, the one code that both C++ runtimes the modules are
// built with (GCC's and LLVM's) run when pthread_exit unwinds; out of line,
// so that the frame it guards is never one that may not be unwound.
[[gnu::noinline]] inline void take_lock_back(PyThreadState* state) {
    struct SleepIfUnwound {
        bool returned = false;
        ~SleepIfUnwound() {
            while (!returned) {
                pause();
            }
        }
    } guard;
    PyEval_RestoreThread(state);
    guard.returned = true;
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

} // namespace Quarn::PyTools
