// Nix round trip: the first three bytes choose the writer's layout options,
// the rest is read, tolerantly and strictly; the text the writer makes of
// what was read must read back to the same value (floats as the text the
// writer gave them says), without error. Without trailing semicolons the
// text is no Nix, so it is only written.
//
//   byte 0: bit 0 sort_keys, bit 1 no inline_lists, bit 2 no inline_arrays,
//           bit 3 no trailing_semicolon, bit 4 newline "\r\n", bits 5-7 indent
//   byte 1: max_inline (0-16)
//   byte 2: float_scale, signed (-127-127); -128 for none (the shortest text)
//
// The seeds start with "\x40\x08\x0c", the default options.
#include <quarn/nix/reader.hpp>
#include <quarn/nix/writer.hpp>
#include <quarn/document/numbers.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

#include "harness_support.hpp"

namespace {

using Quarn::Nix::NixValue;
using Quarn::Nix::Reader;
using Quarn::Nix::Writer;
using Quarn::Nix::WriterConfig;

WriterConfig options_from(const std::uint8_t* bytes) {
    WriterConfig config;
    config.sort_keys = (bytes[0] & 0x01) != 0;
    config.inline_lists = (bytes[0] & 0x02) == 0;
    config.inline_arrays = (bytes[0] & 0x04) == 0;
    config.trailing_semicolon = (bytes[0] & 0x08) == 0;
    config.newline = (bytes[0] & 0x10) != 0 ? "\r\n" : "\n";
    config.indent_spaces = bytes[0] >> 5;
    config.max_inline_list = bytes[1] % 17;
    const auto scale = static_cast<std::int8_t>(bytes[2]);
    config.float_scale = scale == INT8_MIN ? std::nullopt : std::optional<int>(scale);
    return config;
}

// Floats read back as the text the writer gave them says: rounded to the
// scale. (The reader yields no infinities or NaN, which the writer would
// write as null.)
bool reads_back_as(const Writer& writer, const NixValue& written, const NixValue& read) {
    return quarn_fuzz::same_value(written, read, [&](double original, double again) {
        return quarn_fuzz::same_double(Quarn::parse_double(writer.emit_float(original)), again);
    });
}

// One round trip, with the reader tolerant of repeated attributes or not.
void round_trip(const WriterConfig& config, std::string_view input, bool strict) {
    NixValue value;
    try {
        value = quarn_fuzz::reader<Reader, 1>(tree_sitter_nix()).parse(input, strict);
    } catch (const std::exception&) {
        return; // refused, as hostile input may be
    }
    const Writer writer(config);
    const std::string text = writer.write(value);
    if (!config.trailing_semicolon) {
        return;
    }
    NixValue again = quarn_fuzz::reader<Reader, 2>(tree_sitter_nix()).parse(text, strict);
    quarn_fuzz::require(reads_back_as(writer, value, again),
                        "the written text reads back to another value:\n" + text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const WriterConfig config = options_from(data);
    const std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);
    round_trip(config, input, false);
    round_trip(config, input, true);
    return 0;
}
