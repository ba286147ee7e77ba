// reader.hpp: the TOML reader, which turns a text into a document value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/document/element_sink.hpp"
#include "quarn/file_io/ops.hpp"
#include "quarn/parsing/input_size.hpp"
#include "quarn/parsing/interrupt.hpp"
#include "quarn/parsing/parse_budget.hpp"
#include "quarn/parsing/read_error.hpp"
#include "quarn/toml/document_walk.hpp"
#include "quarn/toml/messages.hpp"
#include "quarn/toml/path_walk.hpp"
#include "quarn/toml/read_checks.hpp"
#include "quarn/toml/read_context.hpp"
#include "quarn/toml/recovery.hpp"
#include "quarn/toml/refuse_before_parse.hpp"
#include "quarn/toml/sectioned_read.hpp"
#include "quarn/toml/syntax_errors.hpp"
#include "quarn/toml/value.hpp"
#include "quarn/toml/value_builder.hpp"
#include "quarn/toml/version.hpp"

namespace Quarn::Toml {

// Turns TOML text into a document value whose strings, arrays and tables live
// in the reader's arena, valid until the next parse.
//
// By default the reader is tolerant: it reports no syntax errors and reads
// every pair and table that the parser could build around them, leaving out
// whole any pair or section that an error touches, so that no key is ever
// given a value written for another (recovery.hpp). It fails only when a
// key path runs through a value that is not a table, on numbers it cannot
// represent, on nesting deeper than max_nesting_depth (tables that dotted
// keys and headers create count), and when error recovery would take more
// than a ParseBudget's work.
//
// Either way, texts of 4 GiB or more are refused before parsing.
//
// Every read reads TOML 1.1. A strict read refuses anything else: bytes TOML
// forbids, the first syntax error of the tree, and what the grammar cannot
// see (keys and tables defined twice, arrays extended that may not be, dates
// that do not exist, escapes that name no character). Those checks run only
// in strict reads. A strict read asked for TOML 1.0 also refuses what only
// 1.1 has (version.hpp), naming the construct. Which read refuses what is
// decided in one place, ReadChecks (read_checks.hpp).
//
// Whatever the text makes fail is a ReadError (read_error.hpp) naming the
// byte it is about.
//
// Each parse makes a context of its own (read_context.hpp) from all it is
// given; the reader keeps from one parse to the next only its parser, its
// arena, the memory its reads reuse and its settings (sectioning, element
// sink), and reports what the last one found (sections_read, left_out).
class Reader {
public:
    Reader(ts::Language language, size_t arena_block_size)
        : parsers_(language), arena_(arena_block_size) {}

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    using Forms = ValueForms;
    using Sectioning = Toml::Sectioning;
    using LeftOut = Toml::LeftOut;

    // `interrupt` is consulted as the text is parsed (interrupt.hpp);
    // `version` is the TOML a strict read holds the text to.
    template <InterruptCheck Interrupt = NoInterrupt>
    TomlValue parse(std::string_view source, bool strict = false, Interrupt&& interrupt = {},
                    TomlVersion version = TomlVersion::v1_1, Forms forms = {}) {
        reset();
        return read(source, ReadOptions{strict, version, forms}, interrupt);
    }

    // The text of the file at `path`, read as parse reads a text.
    template <InterruptCheck Interrupt = NoInterrupt>
    TomlValue parse_file(const std::filesystem::path& path, bool strict = false,
                         Interrupt&& interrupt = {}, TomlVersion version = TomlVersion::v1_1,
                         Forms forms = {}) {
        reset();
        const std::string content = FileIO::read(path);
        return read(content, ReadOptions{strict, version, forms}, interrupt);
    }

    // How long texts are cut into sections (sectioned_read.hpp).
    void set_sectioning(Sectioning sectioning) { sectioning_ = sectioning; }

    // How many sections the last successful parse read its text in: 1 when
    // it read the text whole.
    size_t sections_read() const { return sections_read_; }

    // What the last read left out of its text, which only a tolerant read of
    // broken text does (recovery.hpp).
    const LeftOut& left_out() const { return left_out_; }

    // Where reads hand the elements of the arrays they read in array
    // sections over as they read them (element_sink.hpp), instead of keeping
    // them in the value; none keeps them. A read that starts over on the
    // whole text tells the sink to forget them.
    void hand_elements_to(ElementSink<TomlValue>* sink) { element_sink_ = sink; }

    void reset() {
        arena_.reset();
        left_out_ = {};
    }
    Arena& arena() { return arena_; }

    // Once the value of the last parse is gone: keeps of its memory only what
    // the arena retains between documents.
    void release_memory() { arena_.reset(); }

private:
    template <InterruptCheck Interrupt>
    TomlValue read(std::string_view source, const ReadOptions& options, Interrupt& interrupt) {
        ReadContext context(source, options, arena_, memory_, element_sink_, interrupt);
        ValueBuilder builder(context, parsers_.at_hand());
        DocumentWalk<ValueBuilder> walk(builder, builder.keys(), context.left_out, source);
        TomlValue value = read_document(context, walk, interrupt);
        left_out_ = context.left_out;
        sections_read_ = context.sections_read;
        return value;
    }

    template <typename Walk, InterruptCheck Interrupt>
    TomlValue read_document(ReadContext& context, Walk& walk, Interrupt& interrupt) {
        const std::string_view source = context.source;
        const std::optional<TextProblem> forbidden =
            context.checks.refuses(Construct::forbidden_byte) ? find_forbidden_bytes(source)
                                                              : std::nullopt;
        if (forbidden && refused_before_parse(*forbidden)) {
            check_input_size(source.size()); // as the parse would first
            refuse(forbidden->at, forbidden->message);
        }
        // Forbidden bytes fail a strict read whatever the sections hold.
        const bool sectioned = source.size() > sectioning_.text_bytes && !forbidden;
        if (sectioned) {
            if (std::optional<TomlValue> value = read_in_sections(
                    context, parsers_, walk, sectioning_.section_bytes, interrupt)) {
                return std::move(*value);
            }
            context.start_over();
        }
        context.sections_read = 1;
        ParseBudget budget{ParseBudget::tolerant_allowance};
        std::optional<ts::Tree> tree =
            parse_whole(source, interrupt, budget, sectioned || forbidden.has_value());
        if (!tree) {
            give_up(context.checks, budget.gave_up_at, forbidden);
        }
        ts::Node document = tree->getRootNode();
        refuse_invalid_text(context.checks, document, source, forbidden);
        CollectionsVorn::LeftToArena<toml::table> root(arena_table(arena_));
        walk.items(document, Place{&*root, 1});
        return TomlValue(std::move(*root));
    }

    // The whole text's tree, or none when error recovery outgrew `budget`.
    // Read first with the parser at hand, which a new one costs time over
    // (it starts with none of the memory the runtime reuses) on short texts,
    // unless `at_once` says otherwise: for a text known to be broken (by its
    // forbidden bytes or its sections), or too long for that cost to matter
    // (one the sections gave back). A tree with errors, or none, is read
    // again by a new parser (Parsers::fresh).
    template <InterruptCheck Interrupt>
    std::optional<ts::Tree> parse_whole(std::string_view source, Interrupt& interrupt,
                                        ParseBudget& budget, bool at_once) {
        if (!at_once) {
            std::optional<ts::Tree> tree =
                parsers_.at_hand().parseString(source, interruptible(interrupt, budget));
            if (tree && !tree->getRootNode().hasError()) {
                return tree;
            }
            budget = ParseBudget{budget.allowance_bytes};
        }
        return parsers_.fresh().parseString(source, interruptible(interrupt, budget));
    }

    // Error recovery outgrew the budget at byte `at`: only a text with
    // errors makes it do so. A strict read names the forbidden bytes when
    // they come first, since they are most likely the cause.
    [[noreturn]] static void give_up(const ReadChecks& checks, uint32_t at,
                                     const std::optional<TextProblem>& forbidden) {
        if (forbidden && forbidden->at <= at) {
            refuse(forbidden->at, forbidden->message);
        }
        if (checks.refuses(Construct::syntax_error)) {
            refuse(at, message::too_many_syntax_errors);
        }
        fail(ReadError::Kind::gave_up, at, message::gave_up(at));
    }

    // In a strict read, the first of the forbidden bytes and the first
    // syntax error is refused; bytes that fall inside the error are its
    // likely cause.
    void refuse_invalid_text(const ReadChecks& checks, const ts::Node& document,
                             std::string_view source,
                             const std::optional<TextProblem>& forbidden) const {
        if (checks.refuses(Construct::syntax_error) && document.hasError()) {
            const TextProblem syntax =
                describe_syntax_error<TomlSyntax>(parsers_.language(), document, source);
            const uint32_t error_end = ts::findFirstError(document).getByteRange().end;
            if (!forbidden || forbidden->at > std::max(syntax.at, error_end)) {
                refuse(syntax.at, syntax.message);
            }
        }
        if (forbidden) {
            refuse(forbidden->at, forbidden->message);
        }
    }

    Parsers parsers_;
    Arena arena_;
    ReadMemory memory_;
    Sectioning sectioning_;
    ElementSink<TomlValue>* element_sink_ = nullptr;
    // What the last read found.
    LeftOut left_out_;
    size_t sections_read_ = 0;
};

} // namespace Quarn::Toml
