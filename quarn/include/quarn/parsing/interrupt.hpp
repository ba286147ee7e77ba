// interrupt.hpp: how the caller of a read can stop its parses.
#pragma once

#include <concepts>
#include <cstdint>

#include "quarn/parsing/countdown.hpp"
#include "quarn/cpp_tree_sitter.hpp"

namespace Quarn {

// Consulted with the progress of every parse that a read makes, on top of the
// reader's own limits, and now and then as the reader walks the tree (see
// WalkInterrupt). It stops the read by throwing: the parse is abandoned,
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

// An interrupt check for the walk of a tree after its parse, which would
// otherwise run to its end however long it takes: consulted once every
// Countdown::values_per_check values, with the byte the walk has reached.
// Held through a plain function pointer, so the walk needs no template
// parameter of its own.
class WalkInterrupt {
public:
    WalkInterrupt() = default;

    // `interrupt` must outlive this.
    template <InterruptCheck Interrupt>
    explicit WalkInterrupt(Interrupt& interrupt)
        : check_([](void* check, std::uint32_t byte) {
              (*static_cast<Interrupt*>(check))(ts::ParseProgress{byte, false, 0, false});
          }),
          interrupt_(&interrupt) {}

    // One value more walked: `node`.
    void tick(const ts::Node& node) {
        if (countdown_.tick() && check_ != nullptr) {
            check_(interrupt_, node.getByteRange().start);
        }
    }

private:
    void (*check_)(void*, std::uint32_t) = nullptr;
    void* interrupt_ = nullptr;
    Countdown countdown_;
};

// Lends `interrupt` to `walk` for as long as it lives: the extent of a read.
class WalkingWith {
public:
    template <InterruptCheck Interrupt>
    WalkingWith(WalkInterrupt& walk, Interrupt& interrupt) : walk_(walk) {
        walk_ = WalkInterrupt(interrupt);
    }
    WalkingWith(const WalkingWith&) = delete;
    WalkingWith& operator=(const WalkingWith&) = delete;
    ~WalkingWith() { walk_ = WalkInterrupt(); }

private:
    WalkInterrupt& walk_;
};

} // namespace Quarn
