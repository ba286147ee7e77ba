// TOML round trip: bytes -> reader -> value -> writer -> reader again, with
// the tolerant reader and with the strict one of TOML 1.1 and of 1.0. The
// first read may refuse the input with any of its documented errors; the text
// the writer makes of what it read must then read back to the same value,
// without error (after a strict read, in a strict read of TOML 1.0: the writer
// writes TOML 1.0 whatever it was given).
// Each is made with dates as text and with dates as values.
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
using Quarn::Toml::TomlVersion;
using Quarn::Toml::Writer;

template <typename Read, typename ReadBack>
void round_trip(std::string_view input, Read&& read, ReadBack&& read_back) {
    TomlValue value;
    try {
        value = read(quarn_fuzz::reader<Reader, 1>(tree_sitter_toml()), input);
    } catch (const std::exception&) {
        return; // refused, as hostile input may be
    }
    const std::string text = Writer::dumps(value);
    TomlValue again = read_back(quarn_fuzz::reader<Reader, 2>(tree_sitter_toml()), text);
    quarn_fuzz::require(quarn_fuzz::same_value(value, again, quarn_fuzz::same_double),
                        "the written text reads back to another value:\n" + text);
}

TomlValue tolerant(Reader& reader, std::string_view text) { return reader.parse(text); }

TomlValue strict_1_1(Reader& reader, std::string_view text) { return reader.parse(text, true); }

TomlValue strict_1_0(Reader& reader, std::string_view text) {
    return reader.parse(text, true, Quarn::NoInterrupt{}, TomlVersion::v1_0);
}

// Dates as values rather than text: what the writer makes of them reads back
// to the same dates.
TomlValue read_dates(Reader& reader, std::string_view text, bool strict, TomlVersion version) {
    return reader.parse(text, strict, Quarn::NoInterrupt{}, version,
                        Reader::Forms{.date_times = true});
}

TomlValue tolerant_dates(Reader& reader, std::string_view text) {
    return read_dates(reader, text, false, TomlVersion::v1_1);
}

TomlValue strict_1_1_dates(Reader& reader, std::string_view text) {
    return read_dates(reader, text, true, TomlVersion::v1_1);
}

TomlValue strict_1_0_dates(Reader& reader, std::string_view text) {
    return read_dates(reader, text, true, TomlVersion::v1_0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    round_trip(input, tolerant, tolerant);
    round_trip(input, strict_1_1, strict_1_0);
    round_trip(input, strict_1_0, strict_1_0);
    round_trip(input, tolerant_dates, tolerant_dates);
    round_trip(input, strict_1_1_dates, strict_1_0_dates);
    return 0;
}
