// freeing_thread.hpp: frees what an interrupted read leaves behind on a
// thread of its own.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <semaphore>
#include <thread>
#include <utility>

namespace Quarn {

// From how many bytes of text a given-up parse or tree is worth handing to
// another thread: below it, freeing takes well under a millisecond.
inline constexpr std::uint32_t free_elsewhere_from = 1 << 20;

namespace detail {

class FreeingThread {
public:
    using Free = void (*)(void*);

    // The one of this process. A child made by fork has no thread of its
    // parent's, and the parent's queue may have been locked as it forked, so
    // a child makes its own and leaves the parent's untouched. Never
    // destroyed: the thread may still be freeing when the process exits.
    static FreeingThread& of_this_process() {
        static std::atomic<FreeingThread*> current{nullptr};
        FreeingThread* found = current.load(std::memory_order_acquire);
        while (found == nullptr || found->process_ != getpid()) {
            auto* made = new FreeingThread();
            if (current.compare_exchange_strong(found, made, std::memory_order_acq_rel)) {
                return *made;
            }
            delete made; // another thread's came first: `found` is it
        }
        return *found;
    }

    // Throws when no thread can be started or no room found.
    void queue(Free free, void* what) {
        const std::lock_guard lock(mutex_);
        if (!started_) {
            std::thread(&FreeingThread::run, this).detach();
            started_ = true;
        }
        waiting_.emplace_back(free, what);
        ready_.release();
    }

private:
    FreeingThread() : process_(getpid()) {}

    [[noreturn]] void run() {
        for (;;) {
            ready_.acquire();
            std::pair<Free, void*> next;
            {
                const std::lock_guard lock(mutex_);
                next = waiting_.front();
                waiting_.pop_front();
            }
            next.first(next.second);
        }
    }

    const pid_t process_;
    std::mutex mutex_;
    // Counts what waits in the queue. A semaphore rather than a condition
    // variable, whose wait would need a C++ runtime newer than the oldest the
    // modules are built to run with.
    std::counting_semaphore<> ready_{0};
    std::deque<std::pair<Free, void*>> waiting_;
    bool started_ = false;
};

} // namespace detail

// A read stopped by Ctrl-C leaves a parser in the middle of its parse, or a
// whole syntax tree, and freeing either takes time in proportion to the text
// read so far: up to half a second for tens of megabytes. Handing them here
// lets the interruption reach the caller at once. Only memory that the
// runtime owns and nothing else refers to may come here, so that freeing it
// on another thread shares nothing with the thread that read it.
//
//   free_later<&ts_tree_delete>(tree);
template <auto Free, typename T> void free_later(T* what) noexcept {
    try {
        detail::FreeingThread::of_this_process().queue(
            [](void* pointer) { Free(static_cast<T*>(pointer)); }, what);
        return;
    } catch (...) {
        // No thread or no room to be had: freed here, late but freed.
    }
    Free(what);
}

} // namespace Quarn
