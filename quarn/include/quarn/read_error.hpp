// read_error.hpp: how a reader tells its caller where in the text a read
// failed, and the error of a strict read.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace Quarn {

// Text that a strict read refuses. The message names the problem in plain
// words; the module adds the position and raises its own decode error.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The byte of the text that a failed read is about. A reader notes it on the
// way out of the step that failed, so every exception keeps its own type and
// message and the module can still say where it happened.
class ErrorSite {
public:
    void clear() { byte_.reset(); }

    // The first note wins: handlers run from the innermost step outwards,
    // and the innermost step knows the place best.
    void note(uint32_t byte) {
        if (!byte_) {
            byte_ = byte;
        }
    }

    std::optional<uint32_t> byte() const { return byte_; }

    // Runs `step`; if it throws, the error is about `byte`.
    template <typename Step> decltype(auto) at(uint32_t byte, Step&& step) {
        try {
            return std::forward<Step>(step)();
        } catch (...) {
            note(byte);
            throw;
        }
    }

    [[noreturn]] void fail(uint32_t byte, std::string message) {
        note(byte);
        throw DecodeError(std::move(message));
    }

private:
    std::optional<uint32_t> byte_;
};

} // namespace Quarn
