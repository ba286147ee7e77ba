// reader.hpp: Nix data text to a document value, built in the reader's arena.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/file_io/ops.hpp"
#include "quarn/parsing/interrupt.hpp"
#include "quarn/document/nesting.hpp"
#include "quarn/nix/ast_symbols.hpp"
#include "quarn/nix/constructs.hpp"
#include "quarn/nix/literals.hpp"
#include "quarn/nix/sections.hpp"
#include "quarn/nix/syntax_errors.hpp"
#include "quarn/nix/undecodable.hpp"
#include "quarn/nix/value.hpp"
#include "quarn/document/numbers.hpp"
#include "quarn/parsing/parse_budget.hpp"
#include "quarn/parsing/read_error.hpp"
#include "quarn/parsing/source_position.hpp"
#include "quarn/document/stack_room.hpp"
#include "quarn/str_utils.hpp"

namespace Quarn::Nix {

// Turns Nix data text into one document value whose strings, lists and
// attribute sets live in the reader's arena, valid until the next parse.
//
// The reader is strict: a text whose syntax tree holds any error or missing
// node is rejected whole, so a document is either read exactly or not at all.
// The parse stops at the first error, so that the runtime's error recovery,
// which costs time growing with the square of the text on some texts, never
// runs for long. Texts of 4 GiB or more are refused before parsing.
//
// Bindings that Nix accepts under one key merge as in Nix:
//
//   { a.b = 1; a.c = 2; }              -> { a = { b = 1; c = 2; }; }
//   { a = { b = 1; }; a = { c = 2; }; } -> { a = { b = 1; c = 2; }; }
//
// Where Nix reports an attribute as already defined, the reader is lenient
// instead: the later binding wins for scalars and lists, in the first one's
// position, and attribute sets merge one level deep only, so an inner set is
// replaced whole:
//
//   { a = 1; a = 2; }                                    -> { a = 2; }
//   { a = { x = { p = 1; }; }; a = { x = { q = 2; }; }; } -> { a = { x = { q = 2; }; }; }
//
// A dotted path through a value that is neither null nor a set is an error
// naming the segment where it stopped, since there is no set to merge into.
//
// A strict read refuses, as Nix does, every attribute defined twice: a key
// bound again, a path through a value that is not a set, and a key that two
// merged sets both hold, with the message "attribute 'a.b' already defined"
// and the path as Nix prints it.
//
// Whatever the text makes fail is a ReadError (read_error.hpp) naming the
// byte it is about.
class Reader {
public:
    Reader(ts::Language language, size_t arena_block_size)
        : language_(language), parser_(language), arena_(arena_block_size) {}

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // `interrupt` is consulted as the text is parsed (interrupt.hpp).
    template <InterruptCheck Interrupt = NoInterrupt>
    NixValue parse(std::string_view source, bool strict = false, Interrupt&& interrupt = {}) {
        reset();
        strict_ = strict;
        return parse_document(source, interrupt);
    }

    // A missing file or a directory raises std::invalid_argument (ValueError)
    // naming the path, before anything is parsed.
    template <InterruptCheck Interrupt = NoInterrupt>
    NixValue parse_file(const std::filesystem::path& path, bool strict = false,
                        Interrupt&& interrupt = {}) {
        reset();
        strict_ = strict;
        std::string content = FileIO::read(path);
        return parse_document(content, interrupt);
    }

    void reset() {
        segments_.clear(); // names in the arena, left by a walk that failed
        arena_.reset();
    }

    // Texts longer than `text_bytes` whose value is a list or an attribute
    // set are parsed in sections of about `section_bytes` (sections.hpp).
    struct Sectioning {
        size_t text_bytes = 512 * 1024;
        size_t section_bytes = 256 * 1024;
    };
    void set_sectioning(Sectioning sectioning) { sectioning_ = sectioning; }

    // How many sections the last successful parse read its text in: 1 when
    // it read the text whole.
    size_t sections_read() const { return sections_read_; }
    Arena& arena() { return arena_; }

    // Once the value of the last parse is gone: keeps of its memory only what
    // the arena retains between documents.
    void release_memory() {
        Segments().swap(segments_);
        arena_.reset();
    }

    // The first byte of broken UTF-8 in a string or name of `source`: the
    // place of a text that parses but that Python cannot decode. Looked for
    // only after decoding failed, so reads that succeed pay nothing for it.
    template <InterruptCheck Interrupt = NoInterrupt>
    std::optional<uint32_t> find_undecodable(std::string_view source,
                                             Interrupt&& interrupt = {}) {
        // Only an exception from `interrupt` stops this parse, so it always
        // yields a tree.
        auto never_stop = [](const ts::ParseProgress&) { return false; };
        std::optional<ts::Tree> tree =
            parser_.parseString(source, interruptible(interrupt, never_stop));
        return first_undecodable(tree->getRootNode(), source);
    }

private:
    // A segment of an attribute path, with the byte where it stands.
    struct Segment {
        NixStr name;
        uint32_t at;
    };
    using Segments = std::vector<Segment>;
    using Path = std::span<const Segment>;

    static constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

    template <InterruptCheck Interrupt>
    NixValue parse_document(std::string_view source, Interrupt& interrupt) {
        const WalkingWith walking(walk_interrupt_, interrupt);
        // The runtime skips a byte-order mark at the very start of a text
        // before the grammar sees it; Nix rejects one, so the reader does.
        if (source.starts_with(utf8_bom)) {
            syntax_error_at(source, 0, 0);
        }
        if (source.size() > sectioning_.text_bytes) {
            if (std::optional<NixValue> value = parse_in_sections(source, interrupt)) {
                return std::move(*value);
            }
            reset();
        }
        sections_read_ = 1;
        std::optional<StoppedParse> stopped;
        std::optional<ts::Tree> tree = parse_to_first_error(source, stopped, interrupt);
        if (!tree) {
            refuse_stopped_parse(source, *stopped, interrupt);
        }
        ts::Node root = tree->getRootNode();
        if (root.hasError()) {
            refuse_syntax_error(language_, source, root);
        }
        for (ts::Node child : ts::Children{root}) {
            if (child.isNamed() && child.getSymbol() != sym::sym_comment) {
                return parse_value(child, source, 0);
            }
        }
        // Unreachable with this grammar: a document without a value is an
        // error tree, rejected above.
        return NULL_VALUE;
    }

    // The document read section by section, each section's syntax tree
    // freed before the next is parsed, or none when a section does not parse
    // cleanly or its reading fails: the caller then reads the whole text, so
    // that every error, with its message and place, is the whole text's.
    // Sections whose trees hold no error, each with the value's brackets at
    // the places the cuts were found for, are made of the tokens that the
    // whole text is made of there, so the whole text holds no error either,
    // and its value holds the sections' elements or bindings in order, which
    // are walked here in that order into one list or attribute set.
    // Whatever else stops a section (an interruption, memory) stops the read.
    template <InterruptCheck Interrupt>
    std::optional<NixValue> parse_in_sections(std::string_view source, Interrupt& interrupt) {
        check_input_size(source.size());
        const std::optional<SectionCuts> cuts =
            find_section_cuts(source, sectioning_.section_bytes);
        if (!cuts) {
            return std::nullopt;
        }
        const auto end_of_text = static_cast<uint32_t>(source.size());
        ts::PointCursor ahead(source);
        const TSRange before_sections = ahead.range(0, cuts->open + 1);
        const TSRange after_sections = ahead.range(cuts->close, end_of_text);
        ts::PointCursor sections(source);
        try {
            CollectionsVorn::LeftToArena<nix::array> list(make_array());
            CollectionsVorn::LeftToArena<nix::attrset> set(make_attrset());
            sections_read_ = 0;
            for (size_t k = 0; k <= cuts->starts.size(); ++k, ++sections_read_) {
                const uint32_t start = k == 0 ? cuts->open + 1 : cuts->starts[k - 1];
                const uint32_t end = k == cuts->starts.size() ? cuts->close : cuts->starts[k];
                TSRange ranges[3] = {before_sections, sections.range(start, end), after_sections};
                // The first section goes on from the text before it.
                if (k == 0) {
                    ranges[1].start_byte = 0;
                    ranges[1].start_point = TSPoint{0, 0};
                }
                const std::span<const TSRange> parts = k == 0
                                                           ? std::span<const TSRange>(ranges + 1, 2)
                                                           : std::span<const TSRange>(ranges);
                // Any error ends the section's parse; the budget, counted
                // from the section's start, stops what the runtime does
                // before it reports one.
                ParseBudget budget{ParseBudget::strict_allowance};
                auto stop_at_first_error = [&](const ts::ParseProgress& progress) {
                    ts::ParseProgress within = progress;
                    within.byte_offset -= std::min(progress.byte_offset, start);
                    return progress.has_error || progress.tree_has_error || budget(within);
                };
                std::optional<ts::Tree> tree = parser_.parseRanges(
                    source, parts, interruptible(interrupt, stop_at_first_error));
                if (!tree || tree->getRootNode().hasError() ||
                    !walk_section(tree->getRootNode(), source, *cuts, *list, *set)) {
                    return std::nullopt;
                }
            }
            return cuts->is_list ? NixValue(std::move(*list)) : NixValue(std::move(*set));
        } catch (const ReadError&) {
            return std::nullopt;
        }
    }

    // Walks the elements or bindings of a section's tree into `list` or
    // `set`; false when its value's brackets are not where `cuts` has them.
    bool walk_section(ts::Node document, std::string_view source, const SectionCuts& cuts,
                      nix::array& list, nix::attrset& set) {
        std::optional<ts::Node> value;
        for (ts::Node child : ts::Children{document}) {
            if (child.isNamed() && child.getSymbol() != sym::sym_comment) {
                value = child;
                break;
            }
        }
        if (!value || value->getSymbol() != (cuts.is_list ? sym::sym_list : sym::sym_attrset) ||
            start_of(*value) != cuts.open || value->getByteRange().end != cuts.close + 1) {
            return false;
        }
        if (cuts.is_list) {
            // Sized for all the sections at once where the count holds: the
            // arena keeps every buffer that a growing list leaves behind.
            const size_t wanted = list.size() + value->getNamedChildCount();
            if (wanted > list.capacity()) {
                list.reserve(std::max({wanted, cuts.elements, 2 * list.capacity()}));
            }
        }
        for (ts::Node child : ts::Children{*value}) {
            if (!child.isNamed() || child.getSymbol() == sym::sym_comment) {
                continue;
            }
            if (cuts.is_list) {
                list.push_back(parse_value(child, source, 1));
            } else if (child.getSymbol() == sym::sym_binding) {
                parse_binding(child, source, set, 1);
            }
        }
        return true;
    }

    // How far a parse that stopped early had read, and the work it had done.
    struct StoppedParse {
        uint32_t read_to;
        size_t work;
    };

    // The tree of `source`, or none when the parse stopped early (setting
    // `stopped`): as soon as every path of the parse has met an error, or at
    // the first error the runtime reports, and at the latest when its work
    // outgrows the text, which valid text never makes it do (the runtime can
    // go on for long before it reports an error, and may recover from one at
    // once and report it only at the end of the text).
    template <InterruptCheck Interrupt>
    std::optional<ts::Tree> parse_to_first_error(std::string_view source,
                                                 std::optional<StoppedParse>& stopped,
                                                 Interrupt& interrupt) {
        ParseBudget budget{ParseBudget::strict_allowance};
        uint32_t read_to = 0;
        auto stop_at_first_error = [&](const ts::ParseProgress& progress) {
            read_to = std::max({read_to, progress.byte_offset, progress.lookahead_end});
            if (progress.has_error || progress.tree_has_error || budget(progress)) {
                stopped = StoppedParse{read_to, progress.work};
                return true;
            }
            return false;
        };
        return parser_.parseString(source, interruptible(interrupt, stop_at_first_error));
    }

    // `depth` counts the lists and attribute sets that enclose `node` in the
    // result, so that the limit applies to the value that Python receives;
    // the native recursion is no deeper than that.
    NixValue parse_value(ts::Node node, std::string_view source, int depth) {
        walk_interrupt_.tick(node);
        node = without_parentheses(node);
        std::string_view text = node.getSourceRange(source);
        switch (node.getSymbol()) {
        case sym::sym_integer:
            return NixValue(convert_number(text, start_of(node), [](std::string_view digits) {
                return parse_int64(digits, 10, digits);
            }));
        case sym::sym_float:
            return NixValue(convert_number(text, start_of(node), parse_float));
        case sym::sym_string:
            return NixValue(string_body(text, arena_));
        case sym::sym_indented_string:
            return NixValue(indented_string_body(text, arena_));
        case sym::sym_boolean:
            return NixValue(text == "true");
        case sym::sym_attrset: {
            check_descent(node, depth + 1);
            // Left to the arena, as the list below: the walk of an
            // interrupted read unwinds through every level it has open, and
            // destroying them would walk all they hold.
            CollectionsVorn::LeftToArena<nix::attrset> tbl(make_attrset());
            for (ts::Node child : ts::Children{node}) {
                if (child.isNamed() && child.getSymbol() == sym::sym_binding) {
                    parse_binding(child, source, *tbl, depth + 1);
                }
            }
            return NixValue(std::move(*tbl));
        }
        case sym::sym_list: {
            check_descent(node, depth + 1);
            CollectionsVorn::LeftToArena<nix::array> arr(make_array());
            // Sized once: growing it would copy the elements again and again.
            arr->reserve(node.getNamedChildCount());
            for (ts::Node child : ts::Children{node}) {
                if (child.isNamed() && child.getSymbol() != sym::sym_comment) {
                    arr->push_back(parse_value(child, source, depth + 1));
                }
            }
            return NixValue(std::move(*arr));
        }
        default: // null, and nothing else in a tree without errors
            return NULL_VALUE;
        }
    }

    // The value inside any number of parentheses. A loop, not a recursion,
    // since parentheses add no level to the result and so no nesting limit
    // bounds them.
    static ts::Node without_parentheses(ts::Node node) {
        while (node.getSymbol() == sym::sym_parenthesized) {
            const ts::Node inner = node.getChildByFieldName("value");
            if (inner.isNull()) {
                break; // only in a tree with errors, which is never walked
            }
            node = inner;
        }
        return node;
    }

    // Stores the binding's value under its path in `target`, which sits at
    // `depth` in the result. The value is read before `target` is touched, so
    // an error inside the value is the one reported. Inlined into the walk of
    // attribute sets, where one frame for both takes less of the stack per
    // level than two would.
    [[gnu::always_inline]] void parse_binding(ts::Node node, std::string_view source,
                                              nix::attrset& target, int depth) {
        ts::Node path_node = node.getChildByFieldName("path");
        ts::Node val_node = node.getChildByFieldName("value");
        if (path_node.isNull() || val_node.isNull()) {
            return;
        }
        // The path's segments go on the reader's stack of them, above those
        // of the bindings that enclose this one, and come off once it is
        // bound: no allocation per binding.
        const size_t first = segments_.size();
        collect_attr_path(path_node, source, segments_);
        const size_t count = segments_.size() - first;
        if (count == 0) {
            return;
        }
        // Each segment but the last adds one attribute set around the value.
        // A path longer than the limit fails before the sum could overflow.
        if (count > static_cast<size_t>(max_nesting_depth)) {
            check_depth(path_node, max_nesting_depth + 1);
        }
        const int holder_depth = depth + static_cast<int>(count) - 1;
        check_depth(path_node, holder_depth);
        NixValue value = parse_value(val_node, source, holder_depth);
        // Taken after the value's walk, which may have grown the stack.
        const Path parts(segments_.data() + first, count);
        if (strict_) {
            bind_once(target, parts, path_node, std::move(value), val_node, source);
        } else {
            nix::attrset& holder =
                count == 1 ? target : ensure_path(target, parts.first(count - 1));
            NixValue& slot = holder[parts.back().name];
            if (slot.is_attrset() && value.is_attrset()) {
                nix::attrset& into = slot.as_attrset();
                for (auto& [key, entry] : value.as_attrset()) {
                    into.insert(key, std::move(entry));
                }
            } else {
                slot = std::move(value);
            }
        }
        segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(first), segments_.end());
    }

    // Nix's rule, which Nix checks as it parses: an attribute is bound once.
    // A binding may only go on through sets, and binding a set where a set
    // is merges the two when no key is in both.
    void bind_once(nix::attrset& target, Path parts, ts::Node path_node,
                   NixValue value, ts::Node val_node, std::string_view source) {
        const uint32_t at = start_of(path_node);
        nix::attrset* holder = &target;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            NixValue* found = holder->find(parts[i].name);
            if (found == nullptr) {
                found = &(*holder)[parts[i].name];
                *found = NixValue(make_attrset());
            } else if (!found->is_attrset()) {
                already_defined(at, parts);
            }
            holder = &found->as_attrset();
        }
        NixValue* slot = holder->find(parts.back().name);
        if (slot == nullptr) {
            (*holder)[parts.back().name] = std::move(value);
            return;
        }
        if (!slot->is_attrset() || !value.is_attrset()) {
            already_defined(at, parts);
        }
        nix::attrset& into = slot->as_attrset();
        for (auto& [key, entry] : value.as_attrset()) {
            if (into.find(key) != nullptr) {
                const Segment name{key, 0};
                already_defined(binding_of(val_node, key, source), Path(&name, 1));
            }
            into.insert(key, std::move(entry));
        }
    }

    [[noreturn]] void already_defined(uint32_t at, Path parts) {
        std::string message = "attribute '";
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                message += '.';
            }
            message += str::nix_attr_name(parts[i].name);
        }
        message += "' already defined";
        throw ReadError(ReadError::Kind::invalid_text, at, message);
    }

    // Where the set literal `node` binds `key` (the first segment of one of
    // its paths); only looked up to report an error.
    uint32_t binding_of(ts::Node node, const NixStr& key, std::string_view source) {
        node = without_parentheses(node);
        for (ts::Node child : ts::Children{node}) {
            if (child.isNamed() && child.getSymbol() == sym::sym_binding) {
                ts::Node path_node = child.getChildByFieldName("path");
                Segments parts;
                collect_attr_path(path_node, source, parts);
                if (parts.front().name == key) {
                    return start_of(path_node);
                }
            }
        }
        return start_of(node);
    }

    // Appends the keys of an attribute path to `parts` in order; a quoted
    // segment is one key whatever it holds, dots included.
    void collect_attr_path(ts::Node node, std::string_view source, Segments& parts) {
        if (node.getSymbol() == sym::sym_bare_path) {
            collect_bare_path(node.getSourceRange(source), start_of(node), parts);
            return;
        }
        for (ts::Node child : ts::Children{node}) {
            if (!child.isNamed()) {
                continue;
            }
            switch (child.getSymbol()) {
            case sym::sym_identifier:
                parts.push_back(Segment{make_string(child.getSourceRange(source)), start_of(child)});
                break;
            case sym::sym_string:
                parts.push_back(
                    Segment{string_body(child.getSourceRange(source), arena_), start_of(child)});
                break;
            default: // comments
                break;
            }
        }
    }

    // The names of a bare path token (`a.b.c =`, starting at byte `at`):
    // dots between them, blanks and the `=` after the last.
    void collect_bare_path(std::string_view text, uint32_t at, Segments& parts) {
        size_t begin = 0;
        for (size_t i = 0;; ++i) {
            // A name holds no blank and no `=`, and the token ends in one.
            const char c = text[i];
            if (c == '.' || c == '=' || c == ' ' || (c >= '\t' && c <= '\r')) {
                parts.push_back(Segment{make_string(text.substr(begin, i - begin)),
                                        at + static_cast<uint32_t>(begin)});
                if (c != '.') {
                    return;
                }
                begin = i + 1;
            }
        }
    }

    // Walks `path` from `root`, turning absent and null entries into empty
    // attribute sets. Any other value on the way is an error naming the one
    // segment where the walk stopped.
    nix::attrset& ensure_path(nix::attrset& root, Path path) {
        nix::attrset* current = &root;
        for (const Segment& key : path) {
            NixValue& val = (*current)[key.name];
            if (val.is_null()) {
                val = NixValue(make_attrset());
            }
            if (!val.is_attrset()) {
                throw ReadError(ReadError::Kind::not_a_table, key.at,
                                "nix reader: cannot merge scalar into attrset at key '" +
                                    std::string(key.name) + "'");
            }
            current = &val.as_attrset();
        }
        return *current;
    }

    // Nesting deeper than the limit fails at the node that goes one level
    // too deep (an opening bracket, an attribute path).
    static void check_depth(ts::Node node, int depth) {
        if (depth > max_nesting_depth) {
            throw ReadError(ReadError::Kind::too_deep, start_of(node), NestingTooDeep().what());
        }
    }

    // A level that the walk recurses into: within the limit, and with room
    // for it on the thread's stack (stack_room.hpp). Out of line, which keeps
    // the walk's frame, and so each level's share of the stack, small.
    [[gnu::noinline]] static void check_descent(ts::Node node, int depth) {
        check_depth(node, depth);
        if (stack_runs_low()) [[unlikely]] {
            refuse_stack(node, depth);
        }
    }

    // Out of line, as the frames of the walk would grow by the message.
    [[noreturn, gnu::cold, gnu::noinline]] static void refuse_stack(ts::Node node, int depth) {
        throw ReadError(ReadError::Kind::too_deep, start_of(node),
                        stack_too_small_message(depth));
    }

    // Refuses `source`, whose parse stopped early, for its first syntax
    // error. The text that the parse had read holds the error, and a parse of
    // that text alone reads what the whole text's parse read up to the error,
    // token for token in the same states, so its tree shows the error where
    // the whole text's tree would; it does the work of the stopped parse
    // again, and little more. Kept out of line, away from the reads that
    // succeed, as the other refusals.
    template <InterruptCheck Interrupt>
    [[noreturn, gnu::noinline, gnu::cold]] void
    refuse_stopped_parse(std::string_view source, StoppedParse stopped, Interrupt& interrupt) {
        const size_t most_work =
            stopped.work + ParseBudget{ParseBudget::strict_allowance}.limit(stopped.read_to);
        auto within_work = [&](const ts::ParseProgress& progress) {
            return progress.work > most_work;
        };
        const std::optional<ts::Tree> tree = parser_.parseString(
            source.substr(0, stopped.read_to), interruptible(interrupt, within_work));
        if (tree && tree->getRootNode().hasError()) {
            refuse_syntax_error(language_, source, tree->getRootNode());
        }
        // Where the parse stopped, when nothing tells better.
        syntax_error_at(source, stopped.read_to, stopped.read_to);
    }

    static uint32_t start_of(ts::Node node) { return node.getByteRange().start; }

    NixStr make_string(std::string_view sv) {
        return NixStr(sv, CollectionsVorn::ArenaAlloc<char>(arena_));
    }
    nix::array make_array() { return nix::array(CollectionsVorn::ArenaAlloc<NixValue>(arena_)); }
    nix::attrset make_attrset() { return nix::attrset(CollectionsVorn::ArenaAlloc<char>(arena_)); }

    ts::Language language_;
    ts::Parser parser_;
    Arena arena_;
    bool strict_ = false;
    // The path segments of the bindings being walked, innermost last.
    Segments segments_;
    // The interrupt of the parse under way, for its walk.
    WalkInterrupt walk_interrupt_;
    Sectioning sectioning_;
    size_t sections_read_ = 1;
};

} // namespace Quarn::Nix
