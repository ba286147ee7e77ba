// stack_room.hpp: whether the calling thread's native stack has room for one
// more level of a recursive walk.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#if defined(__linux__) && !defined(__GLIBC__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace Quarn {

// The nesting limit bounds how deep the walks recurse, but not whether that
// fits the stack of the thread they run on: 1000 levels take up to about a
// megabyte, and a thread may have as little as 128 KiB (musl's default, or
// what threading.stack_size asked for). So each walk also stops, before
// every level it recurses into, where the stack has less than this left.
// The reserve holds that level's own frames (under 1 KiB for every walk)
// and whatever it calls before the next check: the interpreter, which may
// run Python code (a list subclass's __iter__, a tzinfo, parse_float), libc,
// and the throwing of the exception that ends the walk.
inline constexpr std::size_t stack_reserve = 32 * 1024;

namespace detail {

// The calling thread's stack: its lowest address, 0 until it is looked up
// and 1 where it cannot be (the check then never refuses), and its size.
struct ThreadStack {
    std::uintptr_t low = 0;
    std::size_t size = 0;
};

// Looked up once per thread: pthread_getattr_np reads /proc/self/maps for
// the main thread.
inline thread_local ThreadStack thread_stack;

[[gnu::cold, gnu::noinline]] inline void find_thread_stack(ThreadStack& stack) {
    stack = ThreadStack{1, 0};
#if defined(__APPLE__)
    const pthread_t self = pthread_self();
    const auto high = reinterpret_cast<std::uintptr_t>(pthread_get_stackaddr_np(self));
    stack.size = pthread_get_stacksize_np(self);
    stack.low = high - stack.size;
#elif defined(__linux__)
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return;
    }
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
        stack = ThreadStack{reinterpret_cast<std::uintptr_t>(low), size};
    }
    pthread_attr_destroy(&attributes);
#if !defined(__GLIBC__)
    // musl gives the main thread's stack only as far as it has grown yet;
    // the kernel grows it up to the resource limit (without one, as far as
    // the mappings below allow, which is not known here).
    if (stack.size != 0 && getpid() == static_cast<pid_t>(syscall(SYS_gettid))) {
        rlimit limit{};
        const std::uintptr_t high = stack.low + stack.size;
        if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
            limit.rlim_cur >= high) {
            stack = ThreadStack{1, 0};
        } else if (limit.rlim_cur > stack.size) {
            stack = ThreadStack{high - limit.rlim_cur, static_cast<std::size_t>(limit.rlim_cur)};
        }
    }
#endif
#endif
}

} // namespace detail

// Whether the stack has less than stack_reserve left below the caller. A
// caller running on a stack other than its thread's own (a coroutine's) is
// outside the bounds looked up and is never refused.
[[gnu::always_inline]] inline bool stack_runs_low() {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    detail::ThreadStack& stack = detail::thread_stack;
    if (stack.low == 0) [[unlikely]] {
        detail::find_thread_stack(stack);
    }
    return here - stack.low < stack_reserve;
}

// What refuses a level `depth` deep that the stack has no room for.
[[gnu::cold, gnu::noinline]] inline std::string stack_too_small_message(int depth) {
    return "nesting " + std::to_string(depth) + " levels deep does not fit in this thread's " +
           std::to_string(detail::thread_stack.size / 1024) +
           " KiB stack (threading.stack_size sets a larger one for new threads)";
}

// Reaches Python as ValueError, as NestingTooDeep does.
class StackTooSmall : public std::invalid_argument {
public:
    explicit StackTooSmall(int depth) : std::invalid_argument(stack_too_small_message(depth)) {}
};

// Out of line, so that the frames of the walks that check do not grow by
// what making the message takes.
[[noreturn, gnu::cold, gnu::noinline]] inline void throw_stack_too_small(int depth) {
    throw StackTooSmall(depth);
}

// Refuses a level `depth` deep, as StackTooSmall, when the stack has no room
// for it.
[[gnu::always_inline]] inline void check_stack_room(int depth) {
    if (stack_runs_low()) [[unlikely]] {
        throw_stack_too_small(depth);
    }
}

} // namespace Quarn
