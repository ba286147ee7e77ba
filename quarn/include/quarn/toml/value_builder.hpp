// value_builder.hpp: the document value a TOML read builds from what its walk reports.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/document/date_time.hpp"
#include "quarn/document/element_sink.hpp"
#include "quarn/parsing/interrupt.hpp"
#include "quarn/toml/array_sections.hpp"
#include "quarn/toml/ast_symbols.hpp"
#include "quarn/toml/date_literals.hpp"
#include "quarn/toml/key_path.hpp"
#include "quarn/toml/number_literals.hpp"
#include "quarn/toml/path_walk.hpp"
#include "quarn/toml/read_checks.hpp"
#include "quarn/toml/read_context.hpp"
#include "quarn/toml/string_literals.hpp"
#include "quarn/toml/value.hpp"

namespace Quarn::Toml {

// The listener (key_path.hpp) that builds the value: the tables of headers
// and dotted keys where the path walk (path_walk.hpp) leads, and each pair's
// value, with its arrays and inline tables, read from its syntax node.
class ValueBuilder {
public:
    using Table = Place;

    // For the read of `context`; `parser` is the one at hand, with which the
    // later array sections of a long array are parsed.
    ValueBuilder(ReadContext& context, ts::Parser& parser)
        : source_(context.source), checks_(context.checks), forms_(context.forms),
          arena_(context.arena), walk_interrupt_(context.walk_interrupt),
          array_sections_(context.array_sections), element_sink_(context.sink), parser_(parser),
          keys_(context.key_paths, context.source, context.arena, context.checks),
          tables_(context.arena, context.checks, context.definitions) {}

    ValueBuilder(const ValueBuilder&) = delete;
    ValueBuilder& operator=(const ValueBuilder&) = delete;

    // What the walk reads key paths with: the builder reads those of inline
    // tables with it too.
    KeyPaths& keys() { return keys_; }

    template <typename ReadPairs>
    void table_header(Place root, const Definition& header, const ReadPairs& read_pairs) {
        const KeyPath& path = header.path;
        read_pairs(tables_.open_table(tables_.walk(root, path, Kind::implicit), path));
    }

    template <typename ReadPairs>
    void array_header(Place root, const Definition& header, const ReadPairs& read_pairs) {
        const KeyPath& path = header.path;
        tables_.append_table(tables_.walk(root, path, Kind::implicit), path, read_pairs);
    }

    void pair(Place table, const Definition& pair, ts::Node value) {
        insert_pair(table, pair.path, value);
    }

private:
    using Kind = Definitions::Kind;

    // Stores a pair's value under `path` in `target`: the tables of its
    // dotted prefix exist (or the clash is raised) before the value is read.
    void insert_pair(Place target, const KeyPath& path, ts::Node val_node) {
        if (path.empty()) {
            return;
        }
        const Place holder = tables_.walk(target, path, Kind::dotted);
        TomlValue& slot = tables_.pair_slot(holder, path);
        slot = parse_value(val_node, holder.depth);
    }

    // The value of `node`, held by a table or array at `depth`.
    TomlValue parse_value(ts::Node node, int depth) {
        walk_interrupt_.tick(node);
        std::string_view text = node.getSourceRange(source_);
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
            if (checks_.refuses(Construct::long_closing_run)) {
                check_closing_quotes(text, start_of(node));
            }
            return TomlValue(string_value(text, start_of(node), arena_, checks_));
        case sym::sym_integer:
            return integer_value(text, arena_);
        case sym::sym_float:
            if (forms_.float_texts) {
                return TomlValue(float_text(text, arena_, forms_.float_underscores));
            }
            return TomlValue(float_value(text, start_of(node), checks_));
        case sym::sym_array:
            checks_.check_descent(start_of(node), depth + 1);
            return parse_array(node, depth + 1);
        case sym::sym_inline_table:
            checks_.check_descent(start_of(node), depth + 1);
            return parse_inline_table(node, depth + 1);
        default: // error nodes and anything recovery left in value position
            return TOML_NULL;
        }
    }

    TomlValue date_time(ts::Node node, std::string_view text, DateTime::Kind kind) {
        return date_time_value(text, start_of(node), kind, checks_, forms_.date_times, arena_);
    }

    TomlValue parse_array(ts::Node node, int depth) {
        if (element_sink_ != nullptr && array_sections_.cuts(node)) [[unlikely]] {
            return hand_over_cut_array(node, depth);
        }
        toml::array arr = arena_array(arena_);
        // Sized once: growing it would copy the elements again and again.
        arr.reserve(array_sections_.elements_of(node));
        read_elements(node, depth, arr);
        if (array_sections_.cuts(node)) [[unlikely]] {
            read_later_sections(node, depth, arr);
        }
        return TomlValue(std::move(arr));
    }

    // Appends to `arr` the elements that the array cut in array sections
    // (array_sections.hpp) holds in its later ones. Out of line, which keeps
    // the frames of the walk of arrays as small as they were.
    [[gnu::noinline]] void read_later_sections(ts::Node node, int depth, toml::array& arr) {
        array_sections_.read_rest(parser_, node,
                                  [&](ts::Node later) { read_elements(later, depth, arr); });
    }

    // The array cut in array sections, whose elements go to the element sink
    // in batches as they are read; the value keeps only the mark that stands
    // for them.
    [[gnu::noinline]] TomlValue hand_over_cut_array(ts::Node node, int depth) {
        ElementSink<TomlValue>& sink = *element_sink_;
        const size_t number = sink.begin(depth);
        std::vector<TomlValue> batch;
        const auto hand_over = [&] {
            sink.take(number, batch);
            batch.clear();
        };
        const auto read_part = [&](ts::Node part) {
            read_elements(part, depth, batch);
            if (batch.size() >= ElementSink<TomlValue>::batch_elements) {
                hand_over();
            }
        };
        read_part(node);
        array_sections_.read_rest(parser_, node, read_part);
        hand_over();
        return handed_over<TomlValue>(number, arena_array(arena_));
    }

    // Appends the elements of the array `node` to `arr`.
    template <typename Elements>
    [[gnu::always_inline]] void read_elements(ts::Node node, int depth, Elements& arr) {
        for (ts::Node child : ts::Children{node}) {
            if (child.isNamed() && child.getSymbol() != sym::sym_comment) {
                arr.push_back(parse_value(child, depth));
            }
        }
    }

    // The keys and values of an inline table are its named children in
    // order; each key is paired with the next named child that is neither a
    // key nor a comment. Out of line, so that the frames of the walk of
    // arrays do not hold what the walk of inline tables needs.
    [[gnu::noinline]] TomlValue parse_inline_table(ts::Node node, int depth) {
        toml::table tbl = arena_table(arena_);
        const KeyPath* pending = nullptr;
        const bool one_line = checks_.refuses(Construct::multi_line_inline_table);
        OneLine line{start_of(node), std::nullopt};
        for (ts::Node child : ts::Children{node}) {
            if (one_line) {
                check_one_line(child, line);
            }
            if (!child.isNamed()) {
                continue;
            }
            switch (child.getSymbol()) {
            case sym::sym_bare_key:
            case sym::sym_quoted_key:
            case sym::sym_dotted_key:
                pending = &keys_.read(child, depth);
                break;
            case sym::sym_comment:
                break;
            default:
                if (pending != nullptr) {
                    insert_pair(Place{&tbl, depth}, *pending, child);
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
    void check_one_line(ts::Node child, OneLine& line) const {
        const auto range = child.getByteRange();
        const size_t line_break = source_.substr(line.previous_end, range.start - line.previous_end)
                                      .find_first_of("\r\n");
        if (line_break != std::string_view::npos) {
            checks_.needs_toml_1_1(Construct::multi_line_inline_table,
                                   line.previous_end + static_cast<uint32_t>(line_break),
                                   "a newline inside an inline table");
        }
        line.previous_end = range.end;
        if (child.getSymbol() == sym::sym_comment) {
            checks_.needs_toml_1_1(Construct::multi_line_inline_table, range.start,
                                   "a comment inside an inline table");
        }
        const std::string_view text = child.isNamed() ? "" : child.getSourceRange(source_);
        if (text == "}" && line.comma) {
            checks_.needs_toml_1_1(Construct::multi_line_inline_table, *line.comma,
                                   "a trailing comma in an inline table");
        }
        line.comma = text == "," ? std::optional<uint32_t>(range.start) : std::nullopt;
    }

    static uint32_t start_of(ts::Node node) { return node.getByteRange().start; }

    const std::string_view source_;
    const ReadChecks checks_;
    const ValueForms forms_;
    Arena& arena_;
    WalkInterrupt& walk_interrupt_;
    ArraySections& array_sections_;
    ElementSink<TomlValue>* const element_sink_;
    ts::Parser& parser_;
    KeyPaths keys_;
    PathWalk tables_;
};

} // namespace Quarn::Toml
