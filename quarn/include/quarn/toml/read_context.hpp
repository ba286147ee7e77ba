// read_context.hpp: what one TOML read holds while it runs, made anew by each read.
#pragma once

#include <cstddef>
#include <deque>
#include <string_view>

#include "quarn/document/element_sink.hpp"
#include "quarn/parsing/interrupt.hpp"
#include "quarn/toml/array_sections.hpp"
#include "quarn/toml/definitions.hpp"
#include "quarn/toml/key_path.hpp"
#include "quarn/toml/read_checks.hpp"
#include "quarn/toml/recovery.hpp"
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
    // Float texts as written, underscores kept, as tomllib hands them to
    // parse_float; else without them.
    bool float_underscores = false;
};

// What a caller asks of one read: every read takes all of it, so that none
// goes on with what the read before it was asked.
struct ReadOptions {
    bool strict = false;
    // The TOML a strict read holds the text to.
    TomlVersion version = TomlVersion::v1_1;
    ValueForms forms;
};

// Memory that a reader keeps from one read to the next for its reads to
// reuse: the buffers of key paths (KeyPaths) and the record of definitions,
// whose table keeps its buckets. Each read's context empties what it uses
// as it begins.
struct ReadMemory {
    std::deque<KeyPath> key_paths;
    Definitions definitions;
};

// The state of one read, from its options to what it found. The parts that
// walk the text take from it what they need as they are made, for the same
// read.
class ReadContext {
public:
    // `arena`, `memory`, the `sink` (if any) and `interrupt` must outlive
    // the context.
    template <InterruptCheck Interrupt>
    ReadContext(std::string_view text, const ReadOptions& options, Arena& value_arena,
                ReadMemory& memory, ElementSink<TomlValue>* element_sink, Interrupt& interrupt)
        : source(text), checks(options.strict, options.version), forms(options.forms),
          arena(value_arena), key_paths(memory.key_paths), definitions(memory.definitions),
          sink(element_sink), walk_interrupt(interrupt) {
        definitions.clear();
    }

    ReadContext(const ReadContext&) = delete;
    ReadContext& operator=(const ReadContext&) = delete;

    // Drops what the read made so far, for a read that starts over on the
    // whole text: what the sink was handed, the values in the arena, the
    // record of definitions and what it left out.
    void start_over() {
        // Before the arena goes: what the sink holds may point into it.
        if (sink != nullptr) {
            sink->forget();
        }
        arena.reset();
        definitions.clear();
        left_out = {};
        array_sections.clear();
    }

    const std::string_view source;
    const ReadChecks checks;
    const ValueForms forms;
    // Where the value's strings, arrays and tables go.
    Arena& arena;
    std::deque<KeyPath>& key_paths;
    Definitions& definitions;
    // Where the elements of arrays read in array sections go, if anywhere.
    ElementSink<TomlValue>* const sink;
    // The caller's interrupt, for the walks of the trees.
    WalkInterrupt walk_interrupt;
    // The cuts of the array of the section being read, when it is read in
    // array sections.
    ArraySections array_sections;
    LeftOut left_out;
    // How many sections the text was read in: 1 when whole.
    size_t sections_read = 0;
};

} // namespace Quarn::Toml
