#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/date_time.hpp"
#include "quarn/element_sink.hpp"
#include "quarn/file_io/ops.hpp"
#include "quarn/interrupt.hpp"
#include "quarn/nesting.hpp"
#include "quarn/numbers.hpp"
#include "quarn/parse_budget.hpp"
#include "quarn/read_error.hpp"
#include "quarn/stack_room.hpp"
#include "quarn/toml/array_sections.hpp"
#include "quarn/toml/ast_symbols.hpp"
#include "quarn/toml/bare_keys.hpp"
#include "quarn/toml/definitions.hpp"
#include "quarn/toml/refuse_before_parse.hpp"
#include "quarn/toml/sections.hpp"
#include "quarn/toml/syntax_errors.hpp"
#include "quarn/toml/text_scan.hpp"
#include "quarn/toml/value.hpp"
#include "quarn/toml/version.hpp"

namespace Quarn::Toml {

// What a read makes of values that a caller may want in another form than
// the default one (Reader::Forms).
struct ValueForms {
    // Dates and times as DateTime values instead of their text. One that
    // Python's datetime cannot hold (a leap second, year 0) is then refused,
    // in tolerant reads too.
    bool date_times = false;
    // Floats as FloatText values instead of doubles, for a conversion that
    // makes its own numbers of them; none is then out of range.
    bool float_texts = false;
};

// Turns TOML text into a document value whose strings, arrays and tables live
// in the reader's arena, valid until the next parse.
//
// By default the reader is tolerant: it reports no syntax errors and reads
// every pair and table that the parser could build around them, leaving out
// whole any pair or section that an error touches, so that no key is ever
// given a value written for another. It fails only when a key path runs
// through a value that is not a table, on numbers it cannot represent, on
// nesting deeper than max_nesting_depth (tables that dotted keys and headers
// create count), and when error recovery would take more than a
// ParseBudget's work.
//
// Either way, texts of 4 GiB or more are refused before parsing.
//
// Every read reads TOML 1.1. A strict read refuses anything else: bytes TOML
// forbids, the first syntax error of the tree, and what the grammar cannot
// see (keys and tables defined twice, arrays extended that may not be, dates
// that do not exist, escapes that name no character). Those checks run only
// in strict reads. A strict read asked for TOML 1.0 also refuses what only
// 1.1 has (version.hpp), naming the construct.
//
// Whatever the text makes fail is a ReadError (read_error.hpp) naming the
// byte it is about.
class Reader {
public:
    Reader(ts::Language language, size_t arena_block_size)
        : language_(language), parser_(language), arena_(arena_block_size) {}

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    using Forms = ValueForms;

    // `interrupt` is consulted as the text is parsed (interrupt.hpp);
    // `version` is the TOML a strict read holds the text to.
    template <InterruptCheck Interrupt = NoInterrupt>
    TomlValue parse(std::string_view source, bool strict = false, Interrupt&& interrupt = {},
                    TomlVersion version = TomlVersion::v1_1, Forms forms = {}) {
        reset();
        version_ = version;
        forms_ = forms;
        return parse_document(source, strict, interrupt);
    }

    template <InterruptCheck Interrupt = NoInterrupt>
    TomlValue parse_file(const std::filesystem::path& path, bool strict = false,
                         Interrupt&& interrupt = {}, TomlVersion version = TomlVersion::v1_1) {
        reset();
        version_ = version;
        std::string content = FileIO::read(path);
        return parse_document(content, strict, interrupt);
    }

    // Texts longer than `text_bytes` are read in sections of about
    // `section_bytes` (sections.hpp), each parsed and walked into the
    // document before the next is parsed, so that one section's syntax tree,
    // not the whole text's, is held at a time: a tree takes about twenty
    // bytes per byte of text. The result is the same either way.
    struct Sectioning {
        size_t text_bytes = 512 * 1024;
        size_t section_bytes = 256 * 1024;
    };
    void set_sectioning(Sectioning sectioning) { sectioning_ = sectioning; }

    // How many sections the last successful parse read its text in: 1 when
    // it read the text whole.
    size_t sections_read() const { return sections_read_; }

    // What the last read left out of its text, which only a tolerant read of
    // broken text does: how many places (pairs, sections, error regions) and
    // the byte where the first of them starts.
    struct LeftOut {
        size_t places = 0;
        uint32_t first = 0;
    };
    const LeftOut& left_out() const { return left_out_; }

    // Where reads hand the elements of the arrays they read in array
    // sections over as they read them (element_sink.hpp), instead of keeping
    // them in the value; none keeps them. A read that starts over on the
    // whole text tells the sink to forget them.
    void hand_elements_to(ElementSink<TomlValue>* sink) { element_sink_ = sink; }

    void reset() {
        arena_.reset();
        left_out_ = {};
        array_sections_.clear();
    }
    Arena& arena() { return arena_; }

    // Once the value of the last parse is gone: keeps of its memory only what
    // the arena retains between documents.
    void release_memory() { arena_.reset(); }

private:
    // A key of a path, with the byte where it stands for error messages. The
    // name is a view of the text, or of the arena for a key with escapes, so
    // that a path holds no memory of its own but its vector.
    struct Key {
        std::string_view name;
        uint32_t at;
    };
    using KeyPath = std::vector<Key>;
    using Kind = Definitions::Kind;

    // A table and how deep it lies in the document, the root table at depth 1.
    struct Place {
        toml::table* table;
        int depth;
    };

    static constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

    template <InterruptCheck Interrupt>
    TomlValue parse_document(std::string_view source, bool strict, Interrupt& interrupt) {
        const WalkingWith walking(walk_interrupt_, interrupt);
        strict_ = strict;
        source_ = source;
        definitions_.clear();
        const std::optional<TextProblem> forbidden =
            strict ? find_forbidden_bytes(source) : std::nullopt;
        if (forbidden && refused_before_parse(*forbidden)) {
            check_input_size(source.size()); // as the parse would first
            refuse(forbidden->at, forbidden->message);
        }
        // Forbidden bytes fail a strict read whatever the sections hold.
        const bool sectioned = source.size() > sectioning_.text_bytes && !forbidden;
        if (sectioned) {
            if (std::optional<TomlValue> value = parse_in_sections(source, interrupt)) {
                return std::move(*value);
            }
            // Before the arena goes: what the sink holds may point into it.
            if (element_sink_ != nullptr) {
                element_sink_->forget();
            }
            reset();
            definitions_.clear();
        }
        sections_read_ = 1;
        ParseBudget budget{ParseBudget::tolerant_allowance};
        std::optional<ts::Tree> tree =
            parse_whole(source, interrupt, budget, sectioned || forbidden.has_value());
        if (!tree) {
            give_up(budget.gave_up_at, forbidden);
        }
        ts::Node document = tree->getRootNode();
        if (strict) {
            refuse_invalid_text(document, source, forbidden);
        }
        CollectionsVorn::LeftToArena<toml::table> root(make_table());
        read_items(document, source, Place{&*root, 1});
        return TomlValue(std::move(*root));
    }

    // The document read section by section, or none when a section has a
    // syntax error or its reading fails, or the text would be one section
    // only; the caller then reads the whole text at once, so that what a
    // read of broken text yields, and every error with its message and
    // place, is exactly that of the whole text.
    // Sections without errors make up a whole without errors, whose tree
    // holds the sections' tables in order, walked here in the same order
    // into the same root table (and, in a strict read, the same record of
    // definitions). A strict read may refuse a section's syntax error at
    // once (refuse_from_section). Whatever else stops a section (an
    // interruption, memory) stops the read.
    template <InterruptCheck Interrupt>
    std::optional<TomlValue> parse_in_sections(std::string_view source, Interrupt& interrupt) {
        // Refused before the text is read for cuts.
        check_input_size(source.size());
        std::optional<std::pair<uint32_t, uint32_t>> broken;
        try {
            CollectionsVorn::LeftToArena<toml::table> root(make_table());
            const Place top{&*root, 1};
            SectionCuts cuts(source);
            sections_read_ = 0;
            bool tables_read = false;
            for (size_t start = 0; start < source.size(); ++sections_read_) {
                const size_t end = cuts.section_end(start, sectioning_.section_bytes);
                const auto first = static_cast<uint32_t>(start);
                const bool array_cut = array_sections_.plan(
                    source, first, static_cast<uint32_t>(end), sectioning_.section_bytes);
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
                std::optional<ts::Tree> tree = array_sections_.parse_section(
                    parser_, source, first, static_cast<uint32_t>(end), interrupt,
                    stop_at_first_error);
                if (!tree || tree->getRootNode().hasError()) {
                    broken.emplace(first, static_cast<uint32_t>(end));
                    break;
                }
                read_items(tree->getRootNode(), source, top);
                tables_read = tables_read || ends_in_a_table(tree->getRootNode());
                sections_read_ += array_sections_.finish_section();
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
        if (strict_ && broken->first == 0) {
            refuse_from_section(source, broken->first, broken->second, interrupt);
        }
        return std::nullopt;
    }

    // A new parser, for a parse whose budget decides what a read of broken
    // text yields. The work a budget weighs is what the runtime allocates,
    // and a parser that has parsed before allocates less for the same text:
    // it keeps the nodes it freed and the room its stacks grew to. Whether
    // error recovery outgrows the budget, and where, would then depend on
    // what the parser read before: the sections of the same text, or other
    // texts. A parse without errors never comes near the budget, so it
    // yields the same with any parser, and the sections' parses, which give
    // way to the whole text's at any error, keep the parser they have.
    ts::Parser& fresh_parser() {
        parser_ = ts::Parser(language_);
        return parser_;
    }

    // The whole text's tree, or none when error recovery outgrew `budget`.
    // Read first with the parser at hand, which a new one costs time over
    // (it starts with none of the memory the runtime reuses) on short texts,
    // unless `at_once` says otherwise: for a text known to be broken (by its
    // forbidden bytes or its sections), or too long for that cost to matter
    // (one the sections gave back). A tree with errors, or none, is read
    // again by a new parser.
    template <InterruptCheck Interrupt>
    std::optional<ts::Tree> parse_whole(std::string_view source, Interrupt& interrupt,
                                        ParseBudget& budget, bool at_once) {
        if (!at_once) {
            std::optional<ts::Tree> tree =
                parser_.parseString(source, interruptible(interrupt, budget));
            if (tree && !tree->getRootNode().hasError()) {
                return tree;
            }
            budget = ParseBudget{budget.allowance_bytes};
        }
        return fresh_parser().parseString(source, interruptible(interrupt, budget));
    }

    // Whether a document holds a table: its tables follow all its pairs, so
    // its last item is one.
    static bool ends_in_a_table(ts::Node document) {
        for (uint32_t i = document.getNamedChildCount(); i > 0; --i) {
            const ts::Symbol symbol =
                ts::Node(ts_node_named_child(document.impl, i - 1)).getSymbol();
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
    static constexpr int settling_lines = 8;

    // Where the `settling_lines`-th last line of [first, end) that holds more
    // than blanks and a comment starts; `first` when there are fewer.
    static uint32_t settled_end(std::string_view source, uint32_t first, uint32_t end) {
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
    void refuse_from_section(std::string_view source, uint32_t first, uint32_t end,
                             Interrupt& interrupt) {
        ParseBudget budget{ParseBudget::tolerant_allowance};
        auto within_budget = [&](const ts::ParseProgress& progress) {
            ts::ParseProgress within = progress;
            within.byte_offset -= std::min(progress.byte_offset, first);
            return budget(within);
        };
        std::optional<ts::Tree> tree =
            fresh_parser().parseRange(source, first, end, interruptible(interrupt, within_budget));
        if (!tree) {
            return;
        }
        const ts::Node document = tree->getRootNode();
        const uint32_t settled_before = settled_end(source, first, end);
        const TextProblem syntax = describe_syntax_error<TomlSyntax>(language_, document, source);
        const uint32_t error_end = ts::findFirstError(document).getByteRange().end;
        if (std::max(syntax.at, error_end) < settled_before) {
            refuse(syntax.at, syntax.message);
        }
    }

    // The pairs and tables of a document node into the root table `top`.
    void read_items(ts::Node document, std::string_view source, Place top) {
        bool under_broken_header = false;
        for (ts::Node child : ts::Children{document}) {
            if (!child.isNamed()) {
                continue;
            }
            switch (child.getSymbol()) {
            case sym::sym_table:
                under_broken_header = false;
                parse_table(child, source, top);
                break;
            case sym::sym_table_array_element:
                under_broken_header = false;
                parse_table_array(child, source, top);
                break;
            case sym::sym_pair:
                if (!under_broken_header) {
                    parse_pair(child, source, top);
                }
                break;
            case sym::sym_comment:
                break;
            default: // error nodes
                if (child.hasError()) {
                    leave_out(child);
                }
                under_broken_header = under_broken_header || holds_a_header_line(child, source);
                break;
            }
        }
    }

    // Whether one of the lines of an error node starts with '[': the header
    // of a section may have broken there, and recovery may leave the pairs of
    // that section after the error, where they would land in the table
    // before it. Those pairs are left out up to the next header. (The line
    // may also be one of a broken array; its pairs are then lost, never
    // misplaced.)
    //
    // The scans stop at the node's end: a line of broken text may hold many
    // error nodes, and searching each one's line to its end would cost the
    // square of the line's length.
    static bool holds_a_header_line(ts::Node error, std::string_view source) {
        const auto [start, end] = error.getByteRange();
        const std::string_view through_error = source.substr(0, end);
        for (size_t line = start; line < end;) {
            const size_t first = through_error.find_first_not_of(" \t", line);
            if (first != std::string_view::npos && source[first] == '[' &&
                starts_line(source, first)) {
                return true;
            }
            line = through_error.find('\n', line);
            if (line == std::string_view::npos) {
                break;
            }
            ++line;
        }
        return false;
    }

    // Error recovery outgrew the budget at byte `at`: only a text with
    // errors makes it do so. A strict read names the forbidden bytes when
    // they come first, since they are most likely the cause.
    [[noreturn]] void give_up(uint32_t at, const std::optional<TextProblem>& forbidden) {
        if (strict_) {
            if (forbidden && forbidden->at <= at) {
                refuse(forbidden->at, forbidden->message);
            }
            refuse(at, "too many syntax errors to recover from");
        }
        fail(ReadError::Kind::gave_up, at,
             "toml reader: too many syntax errors to recover from, gave up at byte " +
                 std::to_string(at));
    }

    // The first of the forbidden bytes and the first syntax error is
    // reported; bytes that fall inside the error are its likely cause.
    void refuse_invalid_text(const ts::Node& document, std::string_view source,
                             const std::optional<TextProblem>& forbidden) {
        if (document.hasError()) {
            const TextProblem syntax = describe_syntax_error<TomlSyntax>(language_, document, source);
            const uint32_t error_end = ts::findFirstError(document).getByteRange().end;
            if (!forbidden || forbidden->at > std::max(syntax.at, error_end)) {
                refuse(syntax.at, syntax.message);
            }
        }
        if (forbidden) {
            refuse(forbidden->at, forbidden->message);
        }
    }

    // Error recovery can join a broken key to the value on the next line, or
    // cut a value short, so a pair is read only when it holds no error and
    // starts its own line; otherwise it is left out whole.
    void parse_pair(ts::Node node, std::string_view source, Place target) {
        if (node.hasError() || !starts_line(source, start_of(node))) {
            leave_out(node);
            return;
        }
        ts::Node key_node = node.getChildByFieldId(sym::field_key);
        ts::Node val_node = node.getChildByFieldId(sym::field_value);
        if (key_node.isNull() || val_node.isNull()) {
            leave_out(node);
            return;
        }
        insert_pair(target, key_path(key_node, source, target.depth), val_node, source);
    }

    void parse_table(ts::Node node, std::string_view source, Place root) {
        const KeyPath& path = header_path(node, source, 1);
        if (path.empty()) {
            leave_out(node);
            return;
        }
        read_pairs(node, source, open_table(walk(root, path, Kind::implicit), path));
    }

    void parse_table_array(ts::Node node, std::string_view source, Place root) {
        const KeyPath& path = header_path(node, source, 2);
        if (path.empty()) {
            leave_out(node);
            return;
        }
        append_table(node, source, walk(root, path, Kind::implicit), path);
    }

    // The key path of a [table] or [[array]] header (`brackets` is 1 or 2),
    // or an empty path when the section is to be left out: recovery may have
    // cut the name short (`[a."\x01"]` keeps only `a`) or dropped its opening
    // bracket into an error, and the pairs of the section would then land in
    // another table. A broken header costs its whole section; a broken pair
    // inside a section costs only that pair.
    const KeyPath& header_path(ts::Node node, std::string_view source, size_t brackets) {
        KeyPath& none = path_buffer(0);
        ts::Node name_node = node.getChildByFieldId(sym::field_name);
        if (name_node.isNull() || name_node.hasError()) {
            return none;
        }
        const auto name = name_node.getByteRange();
        size_t open = skip_blanks_back(source, name.start);
        for (size_t i = 0; i < brackets; ++i) {
            if (open == 0 || source[open - 1] != '[') {
                return none;
            }
            --open;
        }
        if (!starts_line(source, open)) {
            return none;
        }
        // No child starts past the section's end, so the line is searched
        // no further than the byte after it: a broken section may hold no
        // line break at all.
        const size_t line_end =
            source.substr(0, node.getByteRange().end + 1).find('\n', name.end);
        for (ts::Node child : ts::Children{node}) {
            const auto range = child.getByteRange();
            if (range.start >= line_end) {
                break;
            }
            if (range.start >= name.end && child.hasError()) {
                return none;
            }
        }
        return key_path(name_node, source, 0);
    }

    // Where a run of spaces and tabs that ends at `pos` begins.
    static size_t skip_blanks_back(std::string_view source, size_t pos) {
        while (pos > 0 && (source[pos - 1] == ' ' || source[pos - 1] == '\t')) {
            --pos;
        }
        return pos;
    }

    // Whether only spaces and tabs stand between the start of its line (or
    // the byte-order mark that the runtime skips) and `pos`.
    static bool starts_line(std::string_view source, size_t pos) {
        pos = skip_blanks_back(source, pos);
        return pos == 0 || source[pos - 1] == '\n' ||
               (pos == utf8_bom.size() && source.starts_with(utf8_bom));
    }

    void read_pairs(ts::Node node, std::string_view source, Place target) {
        bool under_broken_header = false;
        for (ts::Node child : ts::Children{node}) {
            if (!child.isNamed()) {
                continue;
            }
            const ts::Symbol symbol = child.getSymbol();
            if (symbol == sym::sym_pair && !under_broken_header) {
                parse_pair(child, source, target);
            } else if (symbol != sym::sym_comment && child.hasError()) {
                leave_out(child);
                under_broken_header = under_broken_header || holds_a_header_line(child, source);
            }
        }
    }

    // Records a node of broken text that the read leaves out, placed at its
    // first text: recovery may begin it with the line break before.
    void leave_out(ts::Node node) {
        if (left_out_.places++ == 0) {
            const auto [start, end] = node.getByteRange();
            const size_t text = source_.substr(0, end).find_first_not_of(" \t\r\n", start);
            left_out_.first = text != std::string_view::npos ? static_cast<uint32_t>(text) : start;
        }
    }

    // --- Key paths: one walk for headers, pairs and inline tables ---
    //
    // What a clash does depends on the read. A tolerant read lets later text
    // win: a key given again replaces its value in place, a header reopens
    // its table, and a path runs on through the last table of any array that
    // ends in one. A strict read holds the text to TOML's rule that each key
    // and table is defined once: it records how each table came to be
    // (definitions.hpp) and refuses what the record forbids. Either read
    // fails on a path through a value that is not a table.

    // Walks all keys of `path` but the last from `from`. Absent keys become
    // tables of `kind`: Kind::implicit on a header's way, Kind::dotted on a
    // pair's. A key that holds an array of tables stands for the array's last
    // table, which is how TOML reads `[fruit.physical]` or `[[fruit.variety]]`
    // after `[[fruit]]`.
    Place walk(Place from, const KeyPath& path, Kind kind) {
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            from = enter(from, path, i, kind);
        }
        return from;
    }

    // The table under `path[index]` in `at`, for a path that goes on past it.
    Place enter(Place at, const KeyPath& path, size_t index, Kind kind) {
        const Key& key = path[index];
        TomlValue& val = (*at.table)[make_string(key.name)];
        if (val.is_array() && enters_array(val.as_array(), kind)) {
            return level(key, &val.as_array().back().as_table(), at.depth + 2);
        }
        if (val.is_none()) {
            return new_table(key, val, at.depth + 1, kind);
        }
        if (!val.is_table()) {
            path_clash(key, path, index + 1, val);
        }
        if (strict_) {
            extend(val.as_table(), path, index, kind);
        }
        return level(key, &val.as_table(), at.depth + 1);
    }

    // Whether a path walked by a header (Kind::implicit) or a pair
    // (Kind::dotted) goes on into the last table of `array`.
    bool enters_array(const toml::array& array, Kind kind) const {
        if (strict_) {
            return kind == Kind::implicit && definitions_.of(&array) == Kind::array_of_tables;
        }
        return !array.empty() && array.back().is_table();
    }

    // In a strict read: whether the path may go on through `table`, which it
    // met at `path[index]`.
    void extend(toml::table& table, const KeyPath& path, size_t index, Kind kind) {
        const Kind defined = definitions_.of(&table);
        if (defined == Kind::closed) {
            refuse(path[index].at, "cannot extend inline table '" + path_text(path, index + 1) + "'");
        }
        if (kind != Kind::dotted) {
            return;
        }
        if (defined == Kind::header) {
            refuse(path[index].at, "table '" + path_text(path, index + 1) +
                                       "' is defined by a header, dotted keys cannot extend it");
        }
        definitions_.set(&table, Kind::dotted);
    }

    // The table a [header] opens under `parent`, where walk led: new, or in
    // a tolerant read an existing table. A strict read lets a header define
    // only a table that longer headers created.
    Place open_table(Place parent, const KeyPath& path) {
        const Key& last = path.back();
        TomlValue& val = (*parent.table)[make_string(last.name)];
        if (val.is_none()) {
            return new_table(last, val, parent.depth + 1, Kind::header);
        }
        if (!val.is_table()) {
            strict_ ? already_defined(last.at, path, path.size(), val)
                    : path_clash(last, path, path.size(), val);
        }
        toml::table& table = val.as_table();
        if (strict_) {
            switch (definitions_.of(&table)) {
            case Kind::implicit:
                definitions_.set(&table, Kind::header);
                break;
            case Kind::dotted:
                refuse(last.at, "table [" + path_text(path, path.size()) +
                                    "] already defined by dotted keys");
            case Kind::header:
                refuse(last.at, "table [" + path_text(path, path.size()) + "] defined twice");
            default:
                cannot_extend(last.at, path, path.size(), val);
            }
        }
        return level(last, &table, parent.depth + 1);
    }

    // Appends the table of an [[array]] section to the array under `parent`,
    // where walk led: one made by [[headers]], or in a tolerant read any
    // array. A strict read refuses a clash before the section's pairs are
    // read, in the order of the text; a tolerant one after, so that an error
    // among the pairs is the one reported.
    void append_table(ts::Node node, std::string_view source, Place parent, const KeyPath& path) {
        const Key& last = path.back();
        TomlValue& val = (*parent.table)[make_string(last.name)];
        if (val.is_none()) {
            val = TomlValue(make_array());
            record(&val.as_array(), Kind::array_of_tables);
        } else if (strict_ && !val.is_array()) {
            already_defined(last.at, path, path.size(), val);
        } else if (strict_ && definitions_.of(&val.as_array()) != Kind::array_of_tables) {
            refuse(last.at, "cannot append to static array '" + path_text(path, path.size()) + "'");
        }
        toml::table element = make_table();
        read_pairs(node, source, level(last, &element, parent.depth + 2));
        if (!val.is_array()) {
            path_clash(last, path, path.size(), val, "an array of tables");
        }
        val.as_array().push_back(TomlValue(std::move(element)));
    }

    // Stores a pair's value under `path` in `target`: the tables of its
    // dotted prefix exist (or the clash is raised) before the value is read.
    // A strict read refuses a key given twice.
    void insert_pair(Place target, const KeyPath& path, ts::Node val_node,
                     std::string_view source) {
        if (path.empty()) {
            return;
        }
        const Place holder = walk(target, path, Kind::dotted);
        TomlValue& slot = (*holder.table)[make_string(path.back().name)];
        if (strict_ && !slot.is_none()) {
            refuse(path.back().at, "duplicate key '" + path_text(path, path.size()) + "'");
        }
        slot = parse_value(val_node, source, holder.depth);
    }

    // A new table of `kind` in the empty slot `val`, `depth` deep, for `key`.
    Place new_table(const Key& key, TomlValue& val, int depth, Kind kind) {
        check_depth(key.at, depth);
        val = TomlValue(make_table());
        record(&val.as_table(), kind);
        return {&val.as_table(), depth};
    }

    // `table` as a place `depth` deep, reached through `key`. Every level is
    // counted before it is entered, so no tree deeper than the limit is ever
    // built.
    Place level(const Key& key, toml::table* table, int depth) {
        check_depth(key.at, depth);
        return {table, depth};
    }

    // Strict reads keep the record of definitions; tolerant ones need none.
    void record(const void* container, Kind kind) {
        if (strict_) {
            definitions_.set(container, kind);
        }
    }

    // The first `count` keys of `path` lead to `val`, which is not `needed`:
    //   key path 'a.b' runs into an integer at 'a', not a table (at line 2, column 1)
    [[noreturn]] void path_clash(const Key& key, const KeyPath& path, size_t count,
                                 const TomlValue& val, const char* needed = "a table") {
        if (strict_) {
            cannot_extend(key.at, path, count, val);
        }
        throw ReadError(ReadError::Kind::not_a_table, key.at,
                        "key path '" + path_text(path, path.size()) + "' runs into " +
                            value_words(val) + " at '" + path_text(path, count) + "', not " +
                            needed,
                        ReadError::Placed::in_message);
    }

    static const char* value_words(const TomlValue& val) {
        if (val.is_int()) {
            return "an integer";
        }
        if (val.is_float()) {
            return "a float";
        }
        if (val.is_bool()) {
            return "a boolean";
        }
        if (val.is_string()) {
            return "a string";
        }
        if (val.is_array()) {
            return "an array";
        }
        return val.is_table() ? "a table" : "a value";
    }

    [[noreturn]] void cannot_extend(uint32_t at, const KeyPath& path, size_t count,
                                    const TomlValue& val) {
        if (val.is_table()) {
            refuse(at, "cannot extend inline table '" + path_text(path, count) + "'");
        }
        if (val.is_array()) {
            refuse(at, "cannot extend static array '" + path_text(path, count) + "'");
        }
        already_defined(at, path, count, val);
    }

    [[noreturn]] void already_defined(uint32_t at, const KeyPath& path, size_t count,
                                      const TomlValue& val) {
        const char* what = val.is_table()   ? "a table"
                           : val.is_array() ? "an array"
                                            : "a value";
        refuse(at, "key '" + path_text(path, count) + "' is already defined as " + what);
    }

    // The first `count` keys of `path` as TOML writes them: bare where they
    // can be, quoted otherwise.
    static std::string path_text(const KeyPath& path, size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            if (i > 0) {
                text += '.';
            }
            text += key_text(path[i].name);
        }
        return text;
    }

    static std::string key_text(std::string_view key) {
        if (is_bare_key(key)) {
            return std::string(key);
        }
        std::string quoted = "\"";
        for (char c : key) {
            if (c == '"' || c == '\\') {
                quoted += '\\';
                quoted += c;
            } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                quoted += "\\u00";
                quoted += "0123456789ABCDEF"[(c >> 4) & 0xF];
                quoted += "0123456789ABCDEF"[c & 0xF];
            } else {
                quoted += c;
            }
        }
        return quoted + '"';
    }

    // The key path of `node` read into the buffer of `level`: 0 for a
    // header, else the depth of the table that a pair is read into.
    const KeyPath& key_path(ts::Node node, std::string_view source, int level) {
        KeyPath& parts = path_buffer(level);
        collect_key_parts(node, source, parts);
        return parts;
    }

    // The emptied buffer of `level`. Each level keeps its vector from one
    // path to the next, so that reading keys allocates nothing once the
    // first few pairs are read. A path is used up before a pair at the same
    // level is read, and whatever is read meanwhile (a pair's value, a
    // section's pairs) is read into deeper levels.
    KeyPath& path_buffer(int level) {
        while (key_paths_.size() <= static_cast<size_t>(level)) {
            key_paths_.emplace_back();
        }
        KeyPath& path = key_paths_[static_cast<size_t>(level)];
        path.clear();
        return path;
    }

    // Dotted keys nest to the left (`a.b.c` is `(a.b).c`), so the recursion
    // yields the parts in source order; one level per dot.
    void collect_key_parts(ts::Node node, std::string_view source, KeyPath& parts,
                           int depth = 0) {
        if (node.getSymbol() != sym::sym_dotted_key) {
            parts.push_back(Key{extract_key(node, source), start_of(node)});
            return;
        }
        check_descent(start_of(node), depth + 1);
        for (ts::Node child : ts::Children{node}) {
            if (!child.isNamed()) {
                continue;
            }
            switch (child.getSymbol()) {
            case sym::sym_bare_key:
            case sym::sym_quoted_key:
                parts.push_back(Key{extract_key(child, source), start_of(child)});
                break;
            case sym::sym_dotted_key:
                collect_key_parts(child, source, parts, depth + 1);
                break;
            default: // comments and error nodes
                break;
            }
        }
    }

    // A key's name: its text, or the body of a quoted key, decoded into the
    // arena when it holds escapes.
    std::string_view extract_key(ts::Node node, std::string_view source) {
        std::string_view text = node.getSourceRange(source);
        if (node.getSymbol() != sym::sym_quoted_key || text.size() < 2) {
            return text;
        }
        std::string_view body = text.substr(1, text.size() - 2);
        if (text.front() != '"' || body.find('\\') == std::string_view::npos) {
            return body;
        }
        const TomlStr decoded = unescape_string(body);
        char* data = static_cast<char*>(arena_.alloc(decoded.size(), 1));
        std::copy(decoded.begin(), decoded.end(), data);
        return {data, decoded.size()};
    }

    // The value of `node`, held by a table or array at `depth`.
    TomlValue parse_value(ts::Node node, std::string_view source, int depth) {
        walk_interrupt_.tick(node);
        std::string_view text = node.getSourceRange(source);
        switch (node.getSymbol()) {
        case sym::sym_boolean:
            return TomlValue(text == "true");
        case sym::sym_offset_date_time:
            return date_time(node, text, DateTime::Kind::offset_date_time);
        case sym::sym_local_date_time:
            return date_time(node, text, DateTime::Kind::local_date_time);
        case sym::sym_local_date:
            return date_time(node, text, DateTime::Kind::local_date);
        case sym::sym_local_time:
            return date_time(node, text, DateTime::Kind::local_time);
        case sym::sym_string:
            if (strict_) {
                check_multiline_end(node, text);
            }
            return TomlValue(parse_string(text));
        case sym::sym_integer:
            return TomlValue(number(node, text, parse_integer));
        case sym::sym_float:
            if (forms_.float_texts) {
                return TomlValue(float_text(text));
            }
            return TomlValue(number(node, text, parse_float));
        case sym::sym_array:
            check_descent(start_of(node), depth + 1);
            return parse_array(node, source, depth + 1);
        case sym::sym_inline_table:
            check_descent(start_of(node), depth + 1);
            return parse_inline_table(node, source, depth + 1);
        default: // error nodes and anything recovery left in value position
            return TOML_NULL;
        }
    }

    // Nesting deeper than the limit fails where it goes one level too deep
    // (an opening bracket, a key).
    void check_depth(uint32_t at, int depth) {
        if (depth > max_nesting_depth) {
            fail(strict_ ? ReadError::Kind::invalid_text : ReadError::Kind::too_deep, at,
                 NestingTooDeep().what());
        }
    }

    // A level that the walk recurses into: within the limit, and with room
    // for it on the thread's stack (stack_room.hpp). The stack's size is no
    // fault of the text, so a strict read refuses it as a tolerant one does.
    // Out of line, which keeps the walk's frames, and so each level's share
    // of the stack, small.
    [[gnu::noinline]] void check_descent(uint32_t at, int depth) {
        check_depth(at, depth);
        if (stack_runs_low()) [[unlikely]] {
            refuse_stack(at, depth);
        }
    }

    // Out of line, as the frames of the walk would grow by the message.
    [[noreturn, gnu::cold, gnu::noinline]] static void refuse_stack(uint32_t at, int depth) {
        fail(ReadError::Kind::too_deep, at, stack_too_small_message(depth));
    }

    // A number literal converted by `convert`. One that a 64-bit integer or
    // a double cannot hold is an error about the literal: a tolerant read
    // keeps the converter's message, a strict read says it in words.
    template <typename Convert>
    std::invoke_result_t<Convert, std::string_view> number(ts::Node node, std::string_view text,
                                                           Convert convert) {
        try {
            return convert_number(text, start_of(node), convert);
        } catch (const ReadError& error) {
            if (!strict_) {
                throw;
            }
            refuse(error.byte(), error.kind() == ReadError::Kind::integer_range
                                     ? std::string(error.what())
                                     : "float " + std::string(text) + " is out of range");
        }
    }

    [[noreturn]] static void fail(ReadError::Kind kind, uint32_t at, const std::string& message) {
        throw ReadError(kind, at, message);
    }

    // What a strict read refuses.
    [[noreturn]] static void refuse(uint32_t at, const std::string& message) {
        fail(ReadError::Kind::invalid_text, at, message);
    }

    // A date or time of `kind`: its text, or with Forms::date_times its
    // fields, which Python's datetime must be able to hold.
    TomlValue date_time(ts::Node node, std::string_view text, DateTime::Kind kind) {
        if (strict_) {
            if (kind != DateTime::Kind::local_time) {
                check_date(node, text);
            }
            if (kind == DateTime::Kind::local_time) {
                check_seconds(node, text);
            } else if (kind != DateTime::Kind::local_date) {
                check_seconds(node, text.substr(text.find('-') + 7));
            }
        }
        if (!forms_.date_times) {
            return TomlValue(make_string(text));
        }
        const DateTime value = date_time_fields(kind, text);
        if (std::optional<std::string> problem = outside_python_range(value)) {
            refuse(start_of(node), "cannot read " + std::string(text) + " as a " +
                                       python_type_name(kind) + ": " + *problem);
        }
        return TomlValue(value);
    }

    static const char* python_type_name(DateTime::Kind kind) {
        switch (kind) {
        case DateTime::Kind::local_date:
            return "datetime.date";
        case DateTime::Kind::local_time:
            return "datetime.time";
        default:
            return "datetime.datetime";
        }
    }

    // The grammar's date pattern takes any number of year digits and days up
    // to 31 in every month; TOML wants four digits and a day of the calendar.
    void check_date(ts::Node node, std::string_view text) {
        const size_t year_digits = text.find('-');
        const std::string date(text.substr(0, year_digits + 6));
        if (year_digits != 4) {
            refuse(start_of(node), "invalid date '" + date + "': the year needs four digits");
        }
        auto digits = [&](size_t from, size_t count) {
            unsigned value = 0;
            std::from_chars(text.data() + from, text.data() + from + count, value);
            return value;
        };
        const unsigned year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
        if (day > days_in_month(year, month)) {
            refuse(start_of(node), "invalid date '" + date + "': there is no such day");
        }
    }

    // TOML 1.0 wants the seconds of a time (`time`, which starts with the
    // hour), 1.1 lets them be left out.
    void check_seconds(ts::Node node, std::string_view time) {
        if (time.size() < 6 || time[5] != ':') {
            needs_toml_1_1(start_of(node), "a time without seconds");
        }
    }

    // In a strict read held to TOML 1.0: refuses `construct` at `at`.
    void needs_toml_1_1(uint32_t at, std::string_view construct) {
        if (strict_ && version_ == TomlVersion::v1_0) {
            refuse(at, std::string(construct) + " needs TOML 1.1");
        }
    }

    // The scanner ends a multi-line string at the last three of a run of
    // quotes, however long; TOML allows at most two before the closing three.
    // Only a string that ends in six quotes can have too many, so only
    // that one is scanned.
    void check_multiline_end(ts::Node node, std::string_view text) {
        const std::string_view six_quotes = text.front() == '"' ? R"("""""")" : "";
        if (text.ends_with(six_quotes) && string_end(text, 0).closing_quotes > 5) {
            refuse(start_of(node) + static_cast<uint32_t>(text.size() - 3),
                   "too many quotes at the end of a multi-line string");
        }
    }

    TomlValue parse_array(ts::Node node, std::string_view source, int depth) {
        if (element_sink_ != nullptr && array_sections_.cuts(node)) [[unlikely]] {
            return hand_over_cut_array(node, source, depth);
        }
        toml::array arr = make_array();
        // Sized once: growing it would copy the elements again and again.
        arr.reserve(array_sections_.elements_of(node));
        read_elements(node, source, depth, arr);
        if (array_sections_.cuts(node)) [[unlikely]] {
            read_later_sections(node, source, depth, arr);
        }
        return TomlValue(std::move(arr));
    }

    // Appends to `arr` the elements that the array cut in array sections
    // (array_sections.hpp) holds in its later ones. Out of line, which keeps
    // the frames of the walk of arrays as small as they were.
    [[gnu::noinline]] void read_later_sections(ts::Node node, std::string_view source, int depth,
                                               toml::array& arr) {
        array_sections_.read_rest(parser_, node, [&](ts::Node later) {
            read_elements(later, source, depth, arr);
        });
    }

    // The array cut in array sections, whose elements go to the element sink
    // in batches as they are read; the value keeps only the mark that stands
    // for them.
    [[gnu::noinline]] TomlValue hand_over_cut_array(ts::Node node, std::string_view source,
                                                    int depth) {
        ElementSink<TomlValue>& sink = *element_sink_;
        const size_t number = sink.begin(depth);
        std::vector<TomlValue> batch;
        const auto hand_over = [&] {
            sink.take(number, batch);
            batch.clear();
        };
        const auto read_part = [&](ts::Node part) {
            read_elements(part, source, depth, batch);
            if (batch.size() >= ElementSink<TomlValue>::batch_elements) {
                hand_over();
            }
        };
        read_part(node);
        array_sections_.read_rest(parser_, node, read_part);
        hand_over();
        return handed_over<TomlValue>(number, make_array());
    }

    // Appends the elements of the array `node` to `arr`.
    template <typename Elements>
    [[gnu::always_inline]] void read_elements(ts::Node node, std::string_view source, int depth,
                                              Elements& arr) {
        for (ts::Node child : ts::Children{node}) {
            if (child.isNamed() && child.getSymbol() != sym::sym_comment) {
                arr.push_back(parse_value(child, source, depth));
            }
        }
    }

    // The keys and values of an inline table are its named children in
    // order; each key is paired with the next named child that is neither a
    // key nor a comment.
    TomlValue parse_inline_table(ts::Node node, std::string_view source, int depth) {
        toml::table tbl = make_table();
        const KeyPath* pending = nullptr;
        const bool one_line = strict_ && version_ == TomlVersion::v1_0;
        OneLine line{start_of(node), std::nullopt};
        for (ts::Node child : ts::Children{node}) {
            if (one_line) {
                check_one_line(child, source, line);
            }
            if (!child.isNamed()) {
                continue;
            }
            switch (child.getSymbol()) {
            case sym::sym_bare_key:
            case sym::sym_quoted_key:
            case sym::sym_dotted_key:
                pending = &key_path(child, source, depth);
                break;
            case sym::sym_comment:
                break;
            default:
                if (pending != nullptr) {
                    insert_pair(Place{&tbl, depth}, *pending, child, source);
                    pending = nullptr;
                }
            }
        }
        return TomlValue(std::move(tbl));
    }

    // What TOML 1.0 refuses in an inline table, which it holds to one line
    // without a trailing comma, checked child by child: a line break between
    // two children (not one inside a value), a comment, and a comma just
    // before the closing brace.
    struct OneLine {
        uint32_t previous_end;
        // Where the last comma stands, until anything but the brace follows.
        std::optional<uint32_t> comma;
    };
    void check_one_line(ts::Node child, std::string_view source, OneLine& line) {
        const auto range = child.getByteRange();
        const size_t line_break =
            source.substr(line.previous_end, range.start - line.previous_end).find_first_of("\r\n");
        if (line_break != std::string_view::npos) {
            needs_toml_1_1(line.previous_end + static_cast<uint32_t>(line_break),
                           "a newline inside an inline table");
        }
        line.previous_end = range.end;
        if (child.getSymbol() == sym::sym_comment) {
            needs_toml_1_1(range.start, "a comment inside an inline table");
        }
        const std::string_view text = child.isNamed() ? "" : child.getSourceRange(source);
        if (text == "}" && line.comma) {
            needs_toml_1_1(*line.comma, "a trailing comma in an inline table");
        }
        line.comma = text == "," ? std::optional<uint32_t>(range.start) : std::nullopt;
    }

    TomlStr parse_string(std::string_view text) {
        auto starts_with = [&](std::string_view prefix) { return text.starts_with(prefix); };
        if (text.size() >= 6 && (starts_with("\"\"\"") || starts_with("'''"))) {
            std::string_view body = text.substr(3, text.size() - 6);
            if (body.starts_with('\n')) {
                body.remove_prefix(1);
            } else if (body.starts_with("\r\n")) {
                body.remove_prefix(2);
            }
            return text.front() == '"' ? unescape_string(body) : make_string(body);
        }
        if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'')) {
            std::string_view body = text.substr(1, text.size() - 2);
            return text.front() == '"' ? unescape_string(body) : make_string(body);
        }
        return make_string(text);
    }

    static std::string without_underscores(std::string_view text) {
        std::string digits;
        digits.reserve(text.size());
        for (char c : text) {
            if (c != '_') {
                digits += c;
            }
        }
        return digits;
    }

    // Decimal, or hexadecimal, octal or binary after a 0x/0o/0b prefix. A
    // literal that does not fit 64 signed bits raises std::overflow_error
    // (OverflowError in Python) rather than wrapping.
    static int64_t parse_integer(std::string_view text) {
        std::string s = without_underscores(text);
        int base = 10;
        size_t start = 0;
        if (s.size() >= 2 && s[0] == '0') {
            switch (s[1]) {
            case 'x': case 'X': base = 16; break;
            case 'o': case 'O': base = 8; break;
            case 'b': case 'B': base = 2; break;
            }
            if (base != 10) {
                start = 2;
            }
        }
        return parse_int64(std::string_view(s).substr(start), base, text);
    }

    static double parse_float(std::string_view text) {
        return parse_float_text(without_underscores(text));
    }

    // With Forms::float_texts: the text of a float literal, underscores
    // removed, in the arena.
    FloatText float_text(std::string_view text) {
        char* data = static_cast<char*>(arena_.alloc(text.size(), 1));
        uint32_t size = 0;
        for (char c : text) {
            if (c != '_') {
                data[size++] = c;
            }
        }
        return FloatText{data, size};
    }

    // Decodes a basic string's body into the arena. An escape that names no
    // Unicode scalar value (a surrogate, or beyond U+10FFFF) decodes to
    // U+FFFD, so the result is always valid UTF-8 when the input is; a
    // backslash that starts no known escape (only in text the parser already
    // rejected) is kept as written.
    TomlStr unescape_string(std::string_view body) {
        TomlStr out = make_string("");
        out.reserve(body.size());
        size_t i = 0;
        while (i < body.size()) {
            // The text up to the next escape is copied as one run; a
            // backslash that ends the body starts none.
            const size_t backslash = body.find('\\', i);
            if (backslash == std::string_view::npos || backslash + 1 >= body.size()) {
                out.append(body.data() + i, body.size() - i);
                break;
            }
            out.append(body.data() + i, backslash - i);
            i = backslash;
            char kind = body[i + 1];
            i += 2;
            switch (kind) {
            case 'b': out += '\b'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'f': out += '\f'; break;
            case 'r': out += '\r'; break;
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'e':
                needs_toml_1_1(byte_of(body.data() + i - 2), "the escape \\e");
                out += '\x1B';
                break;
            case 'x':
            case 'u':
            case 'U': {
                const size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : 8;
                uint32_t code_point = 0;
                auto [end, error] = std::from_chars(body.data() + i, body.data() + std::min(i + digits, body.size()), code_point, 16);
                if (error != std::errc() || end != body.data() + i + digits) {
                    out += '\\';
                    out += kind;
                    break;
                }
                const std::string escape(body.substr(i - 2, digits + 2));
                if (kind == 'x') {
                    needs_toml_1_1(byte_of(body.data() + i - 2), "the escape " + escape);
                }
                if (strict_ && !is_scalar_value(code_point)) {
                    refuse(byte_of(body.data() + i - 2),
                           "invalid escape " + escape + ": " + code_point_name(code_point) +
                               " is not a character");
                }
                append_utf8(out, code_point);
                i += digits;
                break;
            }
            default:
                if (size_t after = skip_line_ending_escape(body, i - 2); after != 0) {
                    i = after;
                } else {
                    out += '\\';
                    out += kind;
                }
            }
        }
        return out;
    }

    // For a backslash at `backslash` that ends its line (optionally followed
    // by spaces or tabs first), the position after the line ending and all
    // whitespace and blank lines that follow; 0 when it does not end a line.
    static size_t skip_line_ending_escape(std::string_view body, size_t backslash) {
        size_t i = backslash + 1;
        while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) {
            ++i;
        }
        if (i < body.size() && body[i] == '\n') {
            i += 1;
        } else if (i + 1 < body.size() && body[i] == '\r' && body[i + 1] == '\n') {
            i += 2;
        } else {
            return 0;
        }
        while (i < body.size()) {
            if (body[i] == ' ' || body[i] == '\t' || body[i] == '\n') {
                ++i;
            } else if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
                i += 2;
            } else {
                break;
            }
        }
        return i;
    }

    static bool is_scalar_value(uint32_t code_point) {
        return code_point < 0xD800 || (code_point > 0xDFFF && code_point <= 0x10FFFF);
    }

    static void append_utf8(TomlStr& out, uint32_t code_point) {
        if (!is_scalar_value(code_point)) {
            code_point = 0xFFFD;
        }
        if (code_point < 0x80) {
            out += static_cast<char>(code_point);
        } else if (code_point < 0x800) {
            out += static_cast<char>(0xC0 | (code_point >> 6));
            out += static_cast<char>(0x80 | (code_point & 0x3F));
        } else if (code_point < 0x10000) {
            out += static_cast<char>(0xE0 | (code_point >> 12));
            out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code_point & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code_point >> 18));
            out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code_point & 0x3F));
        }
    }

    static uint32_t start_of(ts::Node node) { return node.getByteRange().start; }

    // The byte offset of a view into the text being read.
    uint32_t byte_of(const char* at) const { return static_cast<uint32_t>(at - source_.data()); }

    TomlStr make_string(std::string_view sv) { return TomlStr(sv, CollectionsVorn::ArenaAlloc<char>(arena_)); }
    toml::array make_array() { return toml::array(CollectionsVorn::ArenaAlloc<TomlValue>(arena_)); }
    toml::table make_table() { return toml::table(CollectionsVorn::ArenaAlloc<char>(arena_)); }

    ts::Language language_;
    ts::Parser parser_;
    Arena arena_;
    // Set by each parse: whether it is strict, to which TOML, the forms of its
    // values, and the text it reads.
    bool strict_ = false;
    TomlVersion version_ = TomlVersion::v1_1;
    Forms forms_;
    std::string_view source_;
    Definitions definitions_;
    // The vectors key paths are read into (path_buffer); a deque, so that
    // a level's vector stays where it is as deeper levels are added.
    std::deque<KeyPath> key_paths_;
    Sectioning sectioning_;
    size_t sections_read_ = 0;
    // The cuts of the array of the section being read, when it is read in
    // array sections.
    ArraySections array_sections_;
    ElementSink<TomlValue>* element_sink_ = nullptr;
    // The interrupt of the parse under way, for its walk.
    WalkInterrupt walk_interrupt_;
    LeftOut left_out_;
};

} // namespace Quarn::Toml
