// input_size.hpp: the largest text the readers take.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace Quarn {

// The parser runtime counts bytes in 32 bits; a longer text would be read as
// its length modulo 2^32, that is, as a different and shorter text.
inline constexpr std::uint64_t max_input_size = std::numeric_limits<std::uint32_t>::max();

// Reaches Python as ValueError.
class InputTooLarge : public std::invalid_argument {
public:
    InputTooLarge() : std::invalid_argument("input of 4 GiB or more is not supported") {}
};

inline void check_input_size(std::uint64_t size) {
    if (size > max_input_size) {
        throw InputTooLarge();
    }
}

} // namespace Quarn
