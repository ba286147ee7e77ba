// parse_budget.hpp: a bound on the work of one parse, linear in the text read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quarn/cpp_tree_sitter.hpp"

namespace Quarn {

// A progress hook that gives up once a parse has done more work than any
// valid text needs. Valid text of either grammar costs the runtime at most
// about 260 bytes of allocation per byte read (deeply nested brackets are the
// dearest), while error recovery on some texts costs work that grows with the
// square of their length.
struct ParseBudget {
    static constexpr std::size_t work_per_byte = 512;

    // Allowances on top, in bytes of text. A tolerant reader lets a small
    // text with many errors be read whole all the same; a strict one, which
    // refuses any error, needs only enough for the start of a parse.
    static constexpr std::size_t tolerant_allowance = 16 * 1024;
    static constexpr std::size_t strict_allowance = 1024;

    std::size_t allowance_bytes;
    // Where the parser was reading when it gave up.
    std::uint32_t gave_up_at = 0;

    // The most work a parse of `size` bytes can do before giving up.
    std::size_t limit(std::size_t size) const { return work_per_byte * (size + allowance_bytes); }

    bool operator()(const ts::ParseProgress& progress) {
        if (progress.work <= limit(progress.byte_offset)) {
            return false;
        }
        gave_up_at = progress.byte_offset;
        return true;
    }
};

} // namespace Quarn
