// read_error.hpp: the one error a reader throws about the text it reads.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Quarn {

// A read that failed because of its text: what kind of failure, the message
// in words, and the byte of the text it is about. The module turns each kind
// into its Python exception (py_tools/read_errors.hpp) and marks it with the
// line and column of the byte.
//
// Anything else a read throws is no fault of the text (memory, an
// interruption, a text too large to read at all) and goes on unmarked.
class ReadError : public std::runtime_error {
public:
    enum class Kind : std::uint8_t {
        invalid_text,  // a strict read refuses the text
        gave_up,       // error recovery would take more work than allowed
        too_deep,      // nesting deeper than max_nesting_depth
        integer_range, // an integer that 64 signed bits cannot hold
        float_range,   // a float that a double cannot hold
        not_a_table,   // a key path runs through a value that is not a table
        syntax,        // text that a reader reads only whole refuses
    };

    // Whether the message ends with its place, "(at line L, column C)", as a
    // strict read's refusals do.
    enum class Placed : std::uint8_t { by_kind, in_message };

    ReadError(Kind kind, std::uint32_t byte, const std::string& message,
              Placed placed = Placed::by_kind)
        : std::runtime_error(message), kind_(kind), byte_(byte), placed_(placed) {}

    Kind kind() const { return kind_; }
    std::uint32_t byte() const { return byte_; }
    bool place_in_message() const {
        return kind_ == Kind::invalid_text || placed_ == Placed::in_message;
    }

    // A note shown under the message, saying what probably caused it, or "".
    const std::string& hint() const { return hint_; }
    ReadError& with_hint(std::string hint) {
        hint_ = std::move(hint);
        return *this;
    }

    // The built-in Python exception the module raises for this kind, or ""
    // for the module's own decode error, which a strict read's refusal
    // raises.
    std::string_view python_type() const {
        switch (kind_) {
        case Kind::invalid_text:
            return "";
        case Kind::gave_up:
        case Kind::too_deep:
            return "ValueError";
        case Kind::integer_range:
            return "OverflowError";
        case Kind::float_range:
            return "IndexError"; // std::stod's out_of_range, as Python has always seen it
        case Kind::not_a_table:
        case Kind::syntax:
            break;
        }
        return "RuntimeError";
    }

private:
    Kind kind_;
    std::uint32_t byte_;
    Placed placed_;
    std::string hint_;
};

// `convert(text)` for a number literal that starts at byte `at`. A value that
// the converter cannot hold (std::overflow_error from parse_int64,
// std::out_of_range from parse_double) fails as integer_range or
// float_range with the converter's message.
template <typename Convert>
std::invoke_result_t<Convert, std::string_view> convert_number(std::string_view text,
                                                              std::uint32_t at, Convert&& convert) {
    try {
        return convert(text);
    } catch (const std::overflow_error& error) {
        throw ReadError(ReadError::Kind::integer_range, at, error.what());
    } catch (const std::out_of_range& error) {
        throw ReadError(ReadError::Kind::float_range, at, error.what());
    }
}

} // namespace Quarn
