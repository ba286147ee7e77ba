// interrupt.hpp: how the caller of a read can stop its parses.
#pragma once

#include <concepts>

#include "quarn/cpp_tree_sitter.hpp"

namespace Quarn {

// Consulted with the progress of every parse that a read makes, on top of the
// reader's own limits. It stops the read by throwing: the parse is abandoned,
// the parser reset, and the exception leaves the read once the runtime is out
// of the way (ts::Parser::parseString). The modules stop a read this way when
// a Python signal handler raises, as Ctrl-C's does.
template <typename Check>
concept InterruptCheck = std::invocable<Check&, const ts::ParseProgress&>;

// Reads that nothing interrupts.
struct NoInterrupt {
    void operator()(const ts::ParseProgress&) const noexcept {}
};

// The progress hook that consults `interrupt` and then `hook`, which decides
// whether the parse stops:
//   parser.parseString(text, interruptible(interrupt, budget))
template <InterruptCheck Interrupt, ts::ProgressHook Hook>
auto interruptible(Interrupt& interrupt, Hook& hook) {
    return [&interrupt, &hook](const ts::ParseProgress& progress) -> bool {
        interrupt(progress);
        return hook(progress);
    };
}

} // namespace Quarn
