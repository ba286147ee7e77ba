// array_sections.hpp: a long array written as a pair's value, parsed in
// sections cut between its elements.
#pragma once

#include <tree_sitter/api.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/parsing/interrupt.hpp"
#include "quarn/parsing/parse_budget.hpp"
#include "quarn/parsing/read_error.hpp"
#include "quarn/toml/ast_symbols.hpp"
#include "quarn/toml/text_scan.hpp"

namespace Quarn::Toml {

// Where the array `key = [...]` of a section of text (sections.hpp) is cut:
// after the commas between its elements, so that each cut section ends with
// a comma. A section is parsed as the section's text up to the array's
// opening bracket, the cut section, and the closing bracket and the text
// after it, so that it is a document of its own in which the array holds
// just the cut section's elements:
//
//   a = [1, 2,|3, [4, 5],|6]    ->   a = [1, 2,]     a = [3, [4, 5],]     a = [6]
//
// The text is read lexically, as for the sections' own cuts: comments and
// strings as text_scan.hpp reads them, and the depth of brackets and braces,
// so a comma in a string, a comment or a nested array or inline table is no
// cut. A broken text may be read otherwise than the parser reads it; a wrong
// cut leaves a section that does not parse cleanly, or whose array does not
// end at the closing bracket found here, and the reader reads the whole text
// instead. So the cuts need to be right only for the read in array sections
// to happen, never for its result to be right.
struct ArrayCuts {
    // The array's opening bracket and closing bracket.
    uint32_t open;
    uint32_t close;
    // The starts of every cut section but the first, which starts after
    // `open`, each just after a comma; the last ends at `close`.
    std::vector<uint32_t> starts;
    // How many elements the array holds, as far as reading it lexically
    // tells: what its value is sized for.
    size_t elements = 0;
};

// The cuts, about `section_bytes` apart, of the longest array that is a
// pair's value outside every bracket of [first, end) (a section that starts a
// line and ends where a line starts), or none when there is no cut.
inline std::optional<ArrayCuts> find_array_cuts(std::string_view text, size_t first, size_t end,
                                                size_t section_bytes) {
    std::optional<ArrayCuts> longest;
    std::optional<ArrayCuts> current;
    size_t depth = 0;
    size_t section_start = 0;
    // Whether the element since the last comma of `current` has begun.
    bool in_element = false;
    for (size_t pos = first; pos < end;) {
        const char c = text[pos];
        if (current && depth == 1 && c != ',' && c != ']' && c != '#' && c != ' ' &&
            c != '\t' && c != '\r' && c != '\n') {
            in_element = true;
        }
        switch (c) {
        case '#':
            pos = comment_end(text, pos);
            continue;
        case '"':
        case '\'': {
            const StringEnd string = string_end(text, pos);
            if (string.closing_quotes == 0) {
                return std::nullopt;
            }
            pos = string.end;
            continue;
        }
        case '[':
        case '{':
            if (depth == 0 && c == '[' && pos > first) {
                const size_t key_end = text.find_last_not_of(" \t", pos - 1);
                if (key_end != std::string_view::npos && text[key_end] == '=') {
                    current = ArrayCuts{static_cast<uint32_t>(pos), 0, {}, 0};
                    section_start = pos + 1;
                    in_element = false;
                }
            }
            ++depth;
            break;
        case ']':
        case '}':
            if (depth == 0) {
                return std::nullopt;
            }
            if (--depth == 0 && current) {
                current->close = static_cast<uint32_t>(pos);
                current->elements += in_element ? 1 : 0;
                if (!longest || current->close - current->open > longest->close - longest->open) {
                    longest = std::move(current);
                }
                current.reset();
            }
            break;
        case ',':
            if (current && depth == 1) {
                current->elements += in_element ? 1 : 0;
                in_element = false;
                if (pos + 1 - section_start >= section_bytes) {
                    current->starts.push_back(static_cast<uint32_t>(pos + 1));
                    section_start = pos + 1;
                }
            }
            break;
        default:
            break;
        }
        ++pos;
    }
    if (depth != 0 || !longest) {
        return std::nullopt;
    }
    // A comma just before the closing bracket leaves no element after it.
    if (!longest->starts.empty() && longest->starts.back() == longest->close) {
        longest->starts.pop_back();
    }
    if (longest->starts.empty()) {
        return std::nullopt;
    }
    return longest;
}

// Reads a section of text (sections.hpp) whose array find_array_cuts cuts
// in array sections, one tree at a time, for a reader that walks the first
// array section's tree as it walks any section's: when its walk reaches the
// array, read_rest parses each later array section and hands the reader its
// array to walk the elements of into the same value, freeing each tree
// before the next parse. The first tree, which holds the text around the
// array, stays until its walk is done, which walks that text in the order
// of the whole text.
//
// Array sections whose trees hold no error, each with the array's brackets
// where the cuts have them, are made of the tokens of the whole section: a
// cut section that holds no error after an opening bracket can follow a
// comma, and one that ends with a comma and holds no error before the
// closing bracket can precede any elements or none. So the whole section
// holds no error either, and its array holds the array sections' elements
// in order. Anything else raises Unfit, a ReadError, with which the read in
// sections gives up as on any failure of its walk, and the whole text is
// read instead.
class ArraySections {
public:
    struct Unfit : ReadError {
        explicit Unfit(uint32_t at)
            : ReadError(Kind::syntax, at, "toml reader: the array's sections do not fit its cuts") {}
    };

    // Forgets the cuts of the section read last, so that no read of the
    // whole text takes an array of its tree for one to be read in sections.
    void clear() { cuts_.reset(); }

    // Whether the section [first, end) of `source` is long and its array can
    // be cut, as the next parse_section of it then reads it.
    //
    // Array sections take a quarter of `section_bytes`: the runtime's
    // balancing of a finished tree costs it more per element in a long run
    // of elements than in a short one (an array of 19 MiB of integers reads
    // in sections of 256 KiB a tenth slower than whole, in sections of 64 KiB
    // a fifth faster). The text around the array is parsed again with each
    // array section, so it may take no more than one, and the parses of the
    // section stay within twice the work of one.
    bool plan(std::string_view source, uint32_t first, uint32_t end, size_t section_bytes) {
        cuts_.reset();
        const size_t array_section_bytes = section_bytes / 4;
        if (end - first > 2 * section_bytes) {
            cuts_ = find_array_cuts(source, first, end, array_section_bytes);
        }
        if (cuts_ && (cuts_->open + 1 - first) + (end - cuts_->close) > array_section_bytes) {
            cuts_.reset();
        }
        return cuts_.has_value();
    }

    // The tree of the section [first, end) of `source` that plan() saw last:
    // when its array is cut, that of its first array section, parsed with
    // `interrupt` consulted and stopped at the first error; otherwise the
    // whole section's, parsed with `section_hook`.
    template <InterruptCheck Interrupt, ts::ProgressHook Hook>
    std::optional<ts::Tree> parse_section(ts::Parser& parser, std::string_view source,
                                          uint32_t first, uint32_t end, Interrupt& interrupt,
                                          Hook& section_hook) {
        if (!cuts_) {
            return parser.parseRange(source, first, end, section_hook);
        }
        source_ = source;
        end_ = end;
        later_read_ = 0;
        done_ = false;
        consult_ = [](void* check, const ts::ParseProgress& progress) {
            (*static_cast<Interrupt*>(check))(progress);
        };
        interrupt_ = const_cast<void*>(static_cast<const void*>(&interrupt));
        ts::PointCursor ahead(source);
        ahead.at(first);
        sections_ = ahead;
        before_ = ahead.range(first, cuts_->open + 1);
        after_ = ahead.range(cuts_->close, end);
        return parse_part(parser, 0);
    }

    // Whether `array`, of the tree of the first array section, is the array
    // cut.
    bool cuts(ts::Node array) const {
        return cuts_ && array.getByteRange().start == cuts_->open;
    }

    // Once the walk of the first array section's tree has read the elements
    // of the array cut (`array`): each later array section parsed, and its
    // array given to `walk_elements`, in turn.
    template <typename Walk>
    void read_rest(ts::Parser& parser, ts::Node array, Walk&& walk_elements) {
        check_place(array);
        for (size_t k = 1; k <= cuts_->starts.size(); ++k) {
            const std::optional<ts::Tree> tree = parse_part(parser, k);
            if (!tree || tree->getRootNode().hasError()) {
                throw Unfit(cuts_->open);
            }
            const ts::Node bracket(ts_node_descendant_for_byte_range(tree->getRootNode().impl,
                                                                     cuts_->open, cuts_->open + 1));
            const ts::Node later = bracket.getParent();
            check_place(later);
            walk_elements(later);
            ++later_read_;
        }
        done_ = true;
    }

    // What the cut array is sized for, or, for any other array, the count of
    // its tree's elements.
    size_t elements_of(ts::Node array) const {
        return cuts(array) ? cuts_->elements : array.getNamedChildCount();
    }

    // Once the walk of a section's tree is done: how many array sections
    // after the first it read. Raises Unfit when the walk left the cut
    // array out.
    size_t finish_section() {
        if (!cuts_) {
            return 0;
        }
        const bool done = done_;
        const uint32_t open = cuts_->open;
        cuts_.reset();
        if (!done) {
            throw Unfit(open);
        }
        return later_read_;
    }

private:
    // The tree of array section `k` (0 the first), parsed to its first error.
    std::optional<ts::Tree> parse_part(ts::Parser& parser, size_t k) {
        const std::vector<uint32_t>& starts = cuts_->starts;
        const bool last = k == starts.size();
        const uint32_t start = k == 0 ? before_.start_byte : starts[k - 1];
        TSRange ranges[3] = {before_, sections_.range(start, last ? end_ : starts[k]), after_};
        // The first goes on from the text before the array, and the last on
        // to the text after it.
        const std::span<const TSRange> parts(ranges + (k == 0 ? 1 : 0),
                                             3 - (k == 0 ? 1 : 0) - (last ? 1 : 0));
        // The budget counts the bytes of the ranges read so far.
        ParseBudget budget{ParseBudget::tolerant_allowance};
        auto stop_at_first_error = [&](const ts::ParseProgress& progress) {
            consult_(interrupt_, progress);
            ts::ParseProgress within = progress;
            within.byte_offset = 0;
            for (const TSRange& range : parts) {
                if (progress.byte_offset > range.start_byte) {
                    within.byte_offset += std::min(progress.byte_offset, range.end_byte) -
                                          range.start_byte;
                }
            }
            return progress.has_error || budget(within);
        };
        return parser.parseRanges(source_, parts, stop_at_first_error);
    }

    // Raises Unfit unless `array`, of an array section's tree, is the array
    // with the brackets where the cuts have them.
    void check_place(ts::Node array) const {
        if (array.isNull() || array.getSymbol() != sym::sym_array ||
            array.getByteRange().start != cuts_->open ||
            array.getByteRange().end != cuts_->close + 1) {
            throw Unfit(cuts_->open);
        }
    }

    std::optional<ArrayCuts> cuts_;
    std::string_view source_;
    uint32_t end_ = 0;
    TSRange before_{};
    TSRange after_{};
    // Where the array sections' own ranges have come to.
    ts::PointCursor sections_{std::string_view()};
    size_t later_read_ = 0;
    bool done_ = false;
    void (*consult_)(void*, const ts::ParseProgress&) = nullptr;
    void* interrupt_ = nullptr;
};

} // namespace Quarn::Toml
