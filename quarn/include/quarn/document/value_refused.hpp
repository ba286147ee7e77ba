// value_refused.hpp: an error about one value of a document, told where the
// value sits.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Quarn {

// Thrown where a value that the output cannot hold is met. Each container
// around the value adds its step (`['k']`, `[0]`) as the error passes out of
// it, and the conversion's entry point raises ValueError with the message:
//
//   Nix strings cannot hold NUL characters, found one at document['k'][0]
//
// It is no standard exception, so that nothing catches it before the path is
// complete.
class ValueRefused {
public:
    explicit ValueRefused(std::string reason) : reason_(std::move(reason)) {}

    // Steps are added from the innermost container outwards.
    void add_step(std::string step) { steps_.push_back(std::move(step)); }

    std::string message() const {
        std::string text = reason_ + " at document";
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            text += *step;
        }
        return text;
    }

private:
    std::string reason_;
    std::vector<std::string> steps_;
};

} // namespace Quarn
