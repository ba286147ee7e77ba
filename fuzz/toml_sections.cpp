// TOML read in sections against the same text read whole: a reader that cuts
// the text wherever it can must yield exactly what a reader that never cuts
// yields, with the tolerant reader and with the strict ones of TOML 1.1 and
// 1.0: the same value with its keys in the same order, or the same error,
// message and byte. The reader that cuts arrays hands their elements over as
// it reads them, and what it handed over is put back in place of its marks.
#include <quarn/toml/reader.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "harness_support.hpp"
#include "../tests/cpp/keeping_sink.hpp"
#include "../tests/cpp/read_failure.hpp"

namespace {

using Quarn::Toml::Reader;
using Quarn::Toml::TomlValue;
using Quarn::Toml::TomlVersion;

// Whether `a` and `b` are the same, tables in the same order and floats bit
// for bit but for NaN.
bool identical(const TomlValue& a, const TomlValue& b) {
    if (a.data.index() != b.data.index()) {
        return false;
    }
    if (a.is_array()) {
        const auto& left = a.as_array();
        const auto& right = b.as_array();
        if (left.size() != right.size()) {
            return false;
        }
        for (size_t i = 0; i < left.size(); ++i) {
            if (!identical(left[i], right[i])) {
                return false;
            }
        }
        return true;
    }
    if (a.is_table()) {
        const auto& left = a.as_table();
        const auto& right = b.as_table();
        if (left.size() != right.size()) {
            return false;
        }
        for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
            if (l->first != r->first || !identical(l->second, r->second)) {
                return false;
            }
        }
        return true;
    }
    return quarn_fuzz::same_value(a, b, quarn_fuzz::same_double);
}

struct Outcome {
    std::optional<TomlValue> value;
    std::string error;
    std::optional<uint32_t> byte;
};

Outcome read(Reader& reader, std::string_view input, bool strict, TomlVersion version) {
    Outcome outcome;
    quarn_test::ReadFailure failure = quarn_test::failure_of(
        [&] { outcome.value.emplace(reader.parse(input, strict, Quarn::NoInterrupt{}, version)); });
    outcome.error = std::move(failure.error);
    outcome.byte = failure.byte;
    return outcome;
}

Reader& whole_reader() {
    Reader& reader = quarn_fuzz::reader<Reader, 1>(tree_sitter_toml());
    reader.set_sectioning({std::numeric_limits<size_t>::max(), 0});
    return reader;
}

// Cuts before every header and key line it can.
Reader& cutting_reader() {
    Reader& reader = quarn_fuzz::reader<Reader, 2>(tree_sitter_toml());
    reader.set_sectioning({0, 1});
    return reader;
}

// Sections of 64 bytes, in which an array of more than 128 bytes with little
// text around it is cut between its elements too (a quarter of a section
// each).
Reader& array_cutting_reader() {
    Reader& reader = quarn_fuzz::reader<Reader, 3>(tree_sitter_toml());
    reader.set_sectioning({0, 64});
    return reader;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::pair<bool, TomlVersion> reads[] = {
        {false, TomlVersion::v1_1}, {true, TomlVersion::v1_1}, {true, TomlVersion::v1_0}};
    for (const auto& [strict, version] : reads) {
        const Outcome whole = read(whole_reader(), input, strict, version);
        for (Reader* cutting : {&cutting_reader(), &array_cutting_reader()}) {
            quarn_test::KeepingSink sink;
            if (cutting == &array_cutting_reader()) {
                cutting->hand_elements_to(&sink);
            }
            Outcome cut = read(*cutting, input, strict, version);
            cutting->hand_elements_to(nullptr);
            if (cut.value) {
                sink.put_back(*cut.value);
            }
            quarn_fuzz::require(cut.error == whole.error && cut.byte == whole.byte,
                                "read in sections: '" + cut.error + "', whole: '" + whole.error +
                                    "'");
            quarn_fuzz::require(cut.value.has_value() == whole.value.has_value() &&
                                    (!whole.value || identical(*cut.value, *whole.value)),
                                "read in sections to another value");
        }
    }
    return 0;
}
