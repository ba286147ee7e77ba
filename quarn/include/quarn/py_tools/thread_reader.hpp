// thread_reader.hpp: every thread reads with a reader of its own.
//
// Reads run without the interpreter lock, so several threads parse at once. A
// reader's parser and arena must never serve two reads at the same time, so
// each thread builds its own reader on its first read and keeps it until the
// thread ends: it is a thread_local object, destroyed by the thread's exit
// (the main thread's at process exit). A thread that reads similar documents
// again and again thus reuses one arena, whose blocks settle after the first
// reads, and allocates no new ones; after a document larger than an arena
// keeps between reads, the arena shrinks back. Nothing here is shared between
// threads, so nothing needs a lock.
#pragma once

#include <optional>

namespace Quarn {

// The calling thread's reader, lent for one read.
//
// Python code can run on a thread while its reader is lent: a finaliser run by
// the garbage collector while the value is converted to Python objects, or a
// signal handler run by an interrupt check during the parse. If that code
// reads again, the nested read gets a reader of its own for that one call, so
// that it never resets the arena that the outer read's value lives in.
template <typename Reader> class ThreadReaderLease {
public:
    // `args` construct the reader when this thread has none yet (or for a
    // nested read). A constructor that throws leaves the thread without a
    // reader, and the next read tries again.
    template <typename... Args> explicit ThreadReaderLease(const Args&... args) {
        Slot& slot = thread_slot();
        if (slot.lent) {
            reader_ = &nested_.emplace(args...);
            return;
        }
        if (!slot.reader) {
            slot.reader.emplace(args...);
        }
        slot.lent = true;
        slot_ = &slot;
        reader_ = &*slot.reader;
    }

    ThreadReaderLease(const ThreadReaderLease&) = delete;
    ThreadReaderLease& operator=(const ThreadReaderLease&) = delete;

    ~ThreadReaderLease() {
        if (slot_ != nullptr) {
            slot_->lent = false;
        }
    }

    Reader& operator*() const { return *reader_; }
    Reader* operator->() const { return reader_; }

private:
    struct Slot {
        std::optional<Reader> reader;
        bool lent = false;
    };

    static Slot& thread_slot() {
        thread_local Slot slot;
        return slot;
    }

    std::optional<Reader> nested_;
    Slot* slot_ = nullptr;
    Reader* reader_ = nullptr;
};

} // namespace Quarn
