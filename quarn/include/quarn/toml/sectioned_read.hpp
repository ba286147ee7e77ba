// sectioned_read.hpp: a long TOML text read section by section, one syntax tree at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/parsing/input_size.hpp"
#include "quarn/parsing/interrupt.hpp"
#include "quarn/parsing/parse_budget.hpp"
#include "quarn/parsing/read_error.hpp"
#include "quarn/toml/array_sections.hpp"
#include "quarn/toml/ast_symbols.hpp"
#include "quarn/toml/messages.hpp"
#include "quarn/toml/path_walk.hpp"
#include "quarn/toml/read_context.hpp"
#include "quarn/toml/sections.hpp"
#include "quarn/toml/syntax_errors.hpp"
#include "quarn/toml/text_scan.hpp"
#include "quarn/toml/value.hpp"

namespace Quarn::Toml {

// Texts longer than `text_bytes` are read in sections of about
// `section_bytes` (sections.hpp), each parsed and walked into the document
// before the next is parsed, so that one section's syntax tree, not the
// whole text's, is held at a time: a tree takes about twenty bytes per byte
// of text. The result is the same either way.
struct Sectioning {
    size_t text_bytes = 512 * 1024;
    size_t section_bytes = 256 * 1024;
};

// The reader's parser, kept from one parse to the next.
class Parsers {
public:
    explicit Parsers(ts::Language language) : language_(language), at_hand_(language) {}

    ts::Language language() const { return language_; }
    ts::Parser& at_hand() { return at_hand_; }

    // A new parser, for a parse whose budget decides what a read of broken
    // text yields. The work a budget weighs is what the runtime allocates,
    // and a parser that has parsed before allocates less for the same text:
    // it keeps the nodes it freed and the room its stacks grew to. Whether
    // error recovery outgrows the budget, and where, would then depend on
    // what the parser read before: the sections of the same text, or other
    // texts. A parse without errors never comes near the budget, so it
    // yields the same with any parser, and the sections' parses, which give
    // way to the whole text's at any error, keep the parser they have. The
    // new one becomes the one at hand.
    ts::Parser& fresh() {
        at_hand_ = ts::Parser(language_);
        return at_hand_;
    }

private:
    ts::Language language_;
    ts::Parser at_hand_;
};

// Whether a document holds a table: its tables follow all its pairs, so
// its last item is one.
inline bool ends_in_a_table(ts::Node document) {
    for (uint32_t i = document.getNamedChildCount(); i > 0; --i) {
        const ts::Symbol symbol = ts::Node(ts_node_named_child(document.impl, i - 1)).getSymbol();
        if (symbol != sym::sym_comment) {
            return symbol == sym::sym_table || symbol == sym::sym_table_array_element;
        }
    }
    return false;
}

// How many lines with content must follow a section's first error
// before its cut for the error to be settled: recovery compares ways
// through the broken text for as long as they differ, and a few lines
// after the error, and the text after the cut, can still tip the choice
// (found by fuzzing, with one line). A long text's sections are 256 KiB,
// so only an error this near a cut goes to the whole text's read.
inline constexpr int settling_lines = 8;

// Where the `settling_lines`-th last line of [first, end) that holds more
// than blanks and a comment starts; `first` when there are fewer.
inline uint32_t settled_end(std::string_view source, uint32_t first, uint32_t end) {
    uint32_t line_end = end;
    int content_lines = 0;
    while (line_end > first) {
        // Searched within the section only, which may be one long line.
        const size_t line_break = source.substr(first, line_end - 1 - first).rfind('\n');
        const uint32_t line_start = line_break == std::string_view::npos
                                        ? first
                                        : first + static_cast<uint32_t>(line_break + 1);
        if (!blank_or_comment_only(source.substr(line_start, line_end - line_start)) &&
            ++content_lines == settling_lines) {
            return line_start;
        }
        line_end = line_start;
    }
    return first;
}

// A strict read refuses a text at its first syntax error. In the first
// section, that is the section's first error, as the whole text's parse
// finds it, provided the section's end played no part in it: the error
// and the token after it lie before the section's last lines with
// content (settled_end; a line's ending takes the blank and comment-only
// lines after it, up to the cut), so recovery went on over clean text.
// Then the error is refused here (the parse of one section instead of
// the whole text, which a long text with an error on its first line
// would otherwise need); otherwise the caller's whole-text read decides.
template <InterruptCheck Interrupt>
void refuse_from_section(Parsers& parsers, std::string_view source, uint32_t first, uint32_t end,
                         Interrupt& interrupt) {
    ParseBudget budget{ParseBudget::tolerant_allowance};
    auto within_budget = [&](const ts::ParseProgress& progress) {
        ts::ParseProgress within = progress;
        within.byte_offset -= std::min(progress.byte_offset, first);
        return budget(within);
    };
    std::optional<ts::Tree> tree =
        parsers.fresh().parseRange(source, first, end, interruptible(interrupt, within_budget));
    if (!tree) {
        return;
    }
    const ts::Node document = tree->getRootNode();
    const uint32_t settled_before = settled_end(source, first, end);
    const TextProblem syntax =
        describe_syntax_error<TomlSyntax>(parsers.language(), document, source);
    const uint32_t error_end = ts::findFirstError(document).getByteRange().end;
    if (std::max(syntax.at, error_end) < settled_before) {
        refuse(syntax.at, syntax.message);
    }
}

// The document of `context`'s text read section by section, with `walk`
// (document_walk.hpp) walking each section's items into the one root table,
// or none when a section has a syntax error or its reading fails, or the
// text would be one section only; the caller then reads the whole text at
// once, so that what a read of broken text yields, and every error with its
// message and place, is exactly that of the whole text.
//
// Sections without errors make up a whole without errors, whose tree holds
// the sections' tables in order, walked here in the same order into the same
// root table (and, in a strict read, the same record of definitions). A
// strict read may refuse a section's syntax error at once
// (refuse_from_section). Whatever else stops a section (an interruption,
// memory) stops the read.
template <typename Walk, InterruptCheck Interrupt>
std::optional<TomlValue> read_in_sections(ReadContext& context, Parsers& parsers, Walk& walk,
                                          size_t section_bytes, Interrupt& interrupt) {
    const std::string_view source = context.source;
    ArraySections& array_sections = context.array_sections;
    // Refused before the text is read for cuts.
    check_input_size(source.size());
    std::optional<std::pair<uint32_t, uint32_t>> broken;
    try {
        CollectionsVorn::LeftToArena<toml::table> root(arena_table(context.arena));
        const Place top{&*root, 1};
        SectionCuts cuts(source);
        size_t& sections_read = context.sections_read;
        sections_read = 0;
        bool tables_read = false;
        for (size_t start = 0; start < source.size(); ++sections_read) {
            const size_t end = cuts.section_end(start, section_bytes);
            const auto first = static_cast<uint32_t>(start);
            const bool array_cut =
                array_sections.plan(source, first, static_cast<uint32_t>(end), section_bytes);
            // A text with no cut past the first section's length, and no
            // array to cut, is read whole at once: as its one section it
            // would be parsed again after any error (twice more in a
            // strict read).
            if (end == source.size() && start == 0 && !array_cut) {
                return std::nullopt;
            }
            // The pairs of a section cut before a key line belong to the
            // root table only while no table has begun. The cuts end
            // before the first line that may hold a header; should they
            // have read past one in text that parses, the whole text's
            // read puts the pairs where they belong.
            if (tables_read && source[first] != '[') {
                return std::nullopt;
            }
            // Any error ends the section's parse; the budget, counted
            // from the section's start, stops what the runtime does
            // before it reports one.
            ParseBudget budget{ParseBudget::tolerant_allowance};
            auto stop_at_first_error = [&](const ts::ParseProgress& progress) {
                interrupt(progress);
                ts::ParseProgress within = progress;
                within.byte_offset -= std::min(progress.byte_offset, first);
                return progress.has_error || budget(within);
            };
            std::optional<ts::Tree> tree = array_sections.parse_section(
                parsers.at_hand(), source, first, static_cast<uint32_t>(end), interrupt,
                stop_at_first_error);
            if (!tree || tree->getRootNode().hasError()) {
                broken.emplace(first, static_cast<uint32_t>(end));
                break;
            }
            walk.items(tree->getRootNode(), top);
            tables_read = tables_read || ends_in_a_table(tree->getRootNode());
            sections_read += array_sections.finish_section();
            start = end;
        }
        if (!broken) {
            return TomlValue(std::move(*root));
        }
    } catch (const ReadError&) {
        return std::nullopt;
    }
    // Only the first section starts where the whole text starts: the
    // recovery from an error in a later one may reach back over the cut.
    if (context.checks.refuses(Construct::syntax_error) && broken->first == 0) {
        refuse_from_section(parsers, source, broken->first, broken->second, interrupt);
    }
    return std::nullopt;
}

} // namespace Quarn::Toml
