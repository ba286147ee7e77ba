// path_walk.hpp: the tables of a TOML value that key paths lead to, made as paths are walked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quarn/parsing/read_error.hpp"
#include "quarn/toml/definitions.hpp"
#include "quarn/toml/key_path.hpp"
#include "quarn/toml/messages.hpp"
#include "quarn/toml/read_checks.hpp"
#include "quarn/toml/value.hpp"

namespace Quarn::Toml {

// A table and how deep it lies in the document, the root table at depth 1.
struct Place {
    toml::table* table;
    int depth;
};

// What a clash does depends on the read. A tolerant read lets later text
// win: a key given again replaces its value in place, a header reopens its
// table, and a path runs on through the last table of any array that ends
// in one. A strict read, which refuses redefinitions, holds the text to
// TOML's rule that each key and table is defined once: it records how each
// table came to be (definitions.hpp) and refuses what the record forbids.
// Either read fails on a path through a value that is not a table.
class PathWalk {
public:
    using Kind = Definitions::Kind;

    // `definitions` is the read's, emptied as it began.
    PathWalk(Arena& arena, ReadChecks checks, Definitions& definitions)
        : arena_(arena), checks_(checks), definitions_(definitions) {}

    // Walks all keys of `path` but the last from `from`. Absent keys become
    // tables of `kind`: Kind::implicit on a header's way, Kind::dotted on a
    // pair's. A key that holds an array of tables stands for the array's
    // last table, which is how TOML reads `[fruit.physical]` or
    // `[[fruit.variety]]` after `[[fruit]]`.
    Place walk(Place from, const KeyPath& path, Kind kind) {
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            from = enter(from, path, i, kind);
        }
        return from;
    }

    // The table a [header] opens under `parent`, where walk led: new, or in
    // a tolerant read an existing table. A strict read lets a header define
    // only a table that longer headers created.
    Place open_table(Place parent, const KeyPath& path) {
        const Key& last = path.back();
        TomlValue& val = (*parent.table)[arena_string(arena_, last.name)];
        if (val.is_none()) {
            return new_table(last, val, parent.depth + 1, Kind::header);
        }
        if (!val.is_table()) {
            defined_once() ? already_defined(last.at, path, path.size(), val)
                     : path_clash(last, path, path.size(), val);
        }
        toml::table& table = val.as_table();
        if (defined_once()) {
            definitions_.define_by_header(&table, path);
        }
        return level(last, &table, parent.depth + 1);
    }

    // Appends the table of an [[array]] section to the array under `parent`,
    // where walk led: one made by [[headers]], or in a tolerant read any
    // array. `read_pairs(place)` reads the section's pairs into the new
    // table. A strict read refuses a clash before the section's pairs are
    // read, in the order of the text; a tolerant one after, so that an error
    // among the pairs is the one reported.
    template <typename ReadPairs>
    void append_table(Place parent, const KeyPath& path, const ReadPairs& read_pairs) {
        const Key& last = path.back();
        TomlValue& val = (*parent.table)[arena_string(arena_, last.name)];
        if (val.is_none()) {
            val = TomlValue(arena_array(arena_));
            record(&val.as_array(), Kind::array_of_tables);
        } else if (defined_once() && !val.is_array()) {
            already_defined(last.at, path, path.size(), val);
        } else if (defined_once()) {
            definitions_.append_to(&val.as_array(), path);
        }
        toml::table element = arena_table(arena_);
        read_pairs(level(last, &element, parent.depth + 2));
        if (!val.is_array()) {
            path_clash(last, path, path.size(), val, "an array of tables");
        }
        val.as_array().push_back(TomlValue(std::move(element)));
    }

    // Where the value of a pair of `path` goes in `holder`, to which walk
    // led. A strict read refuses a key given twice.
    TomlValue& pair_slot(Place holder, const KeyPath& path) {
        TomlValue& slot = (*holder.table)[arena_string(arena_, path.back().name)];
        if (defined_once() && !slot.is_none()) {
            refuse(path.back().at, message::duplicate_key(path_text(path, path.size())));
        }
        return slot;
    }

private:
    // Whether the read holds the text to each key and table being defined
    // once, as strict reads do.
    bool defined_once() const { return checks_.refuses(Construct::redefinition); }

    // The table under `path[index]` in `at`, for a path that goes on past it.
    Place enter(Place at, const KeyPath& path, size_t index, Kind kind) {
        const Key& key = path[index];
        TomlValue& val = (*at.table)[arena_string(arena_, key.name)];
        if (val.is_array() && enters_array(val.as_array(), kind)) {
            return level(key, &val.as_array().back().as_table(), at.depth + 2);
        }
        if (val.is_none()) {
            return new_table(key, val, at.depth + 1, kind);
        }
        if (!val.is_table()) {
            path_clash(key, path, index + 1, val);
        }
        if (defined_once()) {
            definitions_.extend(&val.as_table(), path, index, kind);
        }
        return level(key, &val.as_table(), at.depth + 1);
    }

    // Whether a path walked by a header (Kind::implicit) or a pair
    // (Kind::dotted) goes on into the last table of `array`.
    bool enters_array(const toml::array& array, Kind kind) const {
        if (defined_once()) {
            return kind == Kind::implicit && definitions_.of(&array) == Kind::array_of_tables;
        }
        return !array.empty() && array.back().is_table();
    }

    // A new table of `kind` in the empty slot `val`, `depth` deep, for `key`.
    Place new_table(const Key& key, TomlValue& val, int depth, Kind kind) {
        checks_.check_depth(key.at, depth);
        val = TomlValue(arena_table(arena_));
        record(&val.as_table(), kind);
        return {&val.as_table(), depth};
    }

    // `table` as a place `depth` deep, reached through `key`. Every level is
    // counted before it is entered, so no tree deeper than the limit is ever
    // built.
    Place level(const Key& key, toml::table* table, int depth) {
        checks_.check_depth(key.at, depth);
        return {table, depth};
    }

    // Strict reads keep the record of definitions; tolerant ones need none.
    void record(const void* container, Kind kind) {
        if (defined_once()) {
            definitions_.set(container, kind);
        }
    }

    // The first `count` keys of `path` lead to `val`, which is not `needed`:
    //   key path 'a.b' runs into an integer at 'a', not a table (at line 2, column 1)
    [[noreturn]] void path_clash(const Key& key, const KeyPath& path, size_t count,
                                 const TomlValue& val, const char* needed = "a table") {
        if (defined_once()) {
            cannot_extend(key.at, path, count, val);
        }
        throw ReadError(ReadError::Kind::not_a_table, key.at,
                        message::path_runs_into(path_text(path, path.size()), val,
                                                path_text(path, count), needed),
                        ReadError::Placed::in_message);
    }

    [[noreturn]] static void cannot_extend(uint32_t at, const KeyPath& path, size_t count,
                                           const TomlValue& val) {
        if (val.is_table()) {
            refuse(at, message::cannot_extend_inline_table(path_text(path, count)));
        }
        if (val.is_array()) {
            refuse(at, message::cannot_extend_static_array(path_text(path, count)));
        }
        already_defined(at, path, count, val);
    }

    [[noreturn]] static void already_defined(uint32_t at, const KeyPath& path, size_t count,
                                             const TomlValue& val) {
        refuse(at, message::already_defined(path_text(path, count), val));
    }

    Arena& arena_;
    const ReadChecks checks_;
    Definitions& definitions_;
};

} // namespace Quarn::Toml
