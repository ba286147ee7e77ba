// TOML round trip: bytes -> reader -> value -> writer -> reader again, with
// the tolerant reader and with the strict one. The first read may refuse the
// input with any of its documented errors; the text the writer makes of what
// it read must then read back to the same value, without error (in a strict
// read too: the writer writes TOML 1.0). Each read is made with dates as
// text and with dates as values.
#include <quarn/toml/reader.hpp>
#include <quarn/toml/writer.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "harness_support.hpp"

namespace {

using Quarn::Toml::Reader;
using Quarn::Toml::TomlValue;
using Quarn::Toml::Writer;

template <typename Read> void round_trip(std::string_view input, Read&& read) {
    TomlValue value;
    try {
        value = read(quarn_fuzz::reader<Reader, 1>(tree_sitter_toml()), input);
    } catch (const std::exception&) {
        return; // refused, as hostile input may be
    }
    const std::string text = Writer::dumps(value);
    TomlValue again = read(quarn_fuzz::reader<Reader, 2>(tree_sitter_toml()), text);
    quarn_fuzz::require(quarn_fuzz::same_value(value, again, quarn_fuzz::same_double),
                        "the written text reads back to another value:\n" + text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    round_trip(input, [](Reader& reader, std::string_view text) { return reader.parse(text); });
    round_trip(input,
               [](Reader& reader, std::string_view text) { return reader.parse(text, true); });
    // Dates as values rather than text: what the writer makes of them reads
    // back to the same dates.
    for (const bool strict : {false, true}) {
        round_trip(input, [strict](Reader& reader, std::string_view text) {
            return reader.parse(text, strict, Quarn::NoInterrupt{},
                                Reader::Forms{.date_times = true});
        });
    }
    return 0;
}
