// nesting.hpp: how deep a document may nest, and the error past that depth.
#pragma once

#include <stdexcept>
#include <string>

namespace Quarn {

// The conversion from Python and the readers stop at this depth, so that deep
// or self-containing input ends in an exception instead of recursing without
// end. Writers need no such check of their own: every value they see was
// built by one of those. Whether the levels below the limit fit the stack of
// the thread is for every walk to check as it goes (stack_room.hpp).
inline constexpr int max_nesting_depth = 1000;

// Reaches Python as ValueError.
class NestingTooDeep : public std::invalid_argument {
public:
    NestingTooDeep()
        : std::invalid_argument("nesting deeper than " + std::to_string(max_nesting_depth) +
                                " levels of arrays and tables (or a list or dict that "
                                "contains itself)") {}
};

inline void check_nesting(int depth) {
    if (depth > max_nesting_depth) {
        throw NestingTooDeep();
    }
}

} // namespace Quarn
