// read_failure.hpp: how the tests and the fuzzers tell the failures of two
// reads apart: the Python type and message of the error, and the byte a
// ReadError names.
#pragma once

#include <quarn/parsing/read_error.hpp>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <typeinfo>

namespace quarn_test {

struct ReadFailure {
    std::string error; // empty when the read succeeded
    std::optional<uint32_t> byte;
};

// Runs `read`, which keeps what it reads, and tells how it failed, if it did.
template <typename Read> ReadFailure failure_of(Read&& read) {
    try {
        read();
    } catch (const Quarn::ReadError& error) {
        return {std::string(error.python_type()) + ": " + error.what(), error.byte()};
    } catch (const std::exception& error) {
        return {std::string(typeid(error).name()) + ": " + error.what(), std::nullopt};
    }
    return {};
}

} // namespace quarn_test
