#pragma once

#include <stdexcept>
#include <string>

namespace Quarn {

// Every recursive walk over documents (conversion, readers, writers) stops at
// this depth, so that deep or self-containing input ends in an exception
// instead of exhausting the native stack.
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
