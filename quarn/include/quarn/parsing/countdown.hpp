// countdown.hpp: a check that a long walk makes once every so many values.
#pragma once

namespace Quarn {

// Counts the values of a walk down to its next check, so that what a check
// costs (reading the clock, running Python's signal handlers) is spread over
// thousands of values and the walk does not feel it. The walk of a syntax
// tree (WalkInterrupt) and the conversion into Python objects both count
// with it.
class Countdown {
public:
    static constexpr unsigned values_per_check = 4096;

    // One value more: true once every values_per_check calls, when the
    // check is due.
    [[nodiscard]] bool tick() {
        if (--left_ != 0) {
            return false;
        }
        left_ = values_per_check;
        return true;
    }

private:
    unsigned left_ = values_per_check;
};

} // namespace Quarn
