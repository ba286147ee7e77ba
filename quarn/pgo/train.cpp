// train.cpp: the training run of the profile-guided build. Reads every
// training document with the instrumented runtime and parsers, writes the
// value back out and reads that text too, strictly, so the profile sees both
// what people write by hand and what the writers produce, and both readings.
//
// Usage: quarn_pgo_trainer (no arguments; the profile goes where the build
// told the compiler to put it)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "quarn/nix/reader.hpp"
#include "quarn/nix/writer.hpp"
#include "training_documents.hpp"
#include "quarn/toml/reader.hpp"
#include "quarn/toml/writer.hpp"

namespace {

using Quarn::Training::Choices;
using Shape = std::string (*)(std::size_t, Choices&);

constexpr Shape toml_shapes[] = {
    Quarn::Training::toml_lock_file,    Quarn::Training::toml_language_config,
    Quarn::Training::toml_app_config,   Quarn::Training::toml_strings,
    Quarn::Training::toml_deep_nesting, Quarn::Training::toml_manifests,
    Quarn::Training::toml_with_errors,
};

constexpr Shape nix_shapes[] = {
    Quarn::Training::nix_package_set,
    Quarn::Training::nix_settings,
};

// Small and medium documents from a few seeds, and one large one per shape:
// a large text grows the parse stack and the trees in ways small ones do not.
struct Round {
    std::size_t bytes;
    std::uint32_t seed;
};
constexpr Round rounds[] = {{4'000, 1},   {4'000, 2},   {4'000, 3},
                            {100'000, 1}, {100'000, 2}, {400'000, 1}};

constexpr std::size_t arena_block_size = 4096;

} // namespace

int main() {
    Quarn::Toml::Reader toml_reader(ts::Language(tree_sitter_toml()), arena_block_size);
    Quarn::Nix::Reader nix_reader(ts::Language(tree_sitter_nix()), arena_block_size);
    const Quarn::Nix::Writer nix_writer(Quarn::Nix::WriterConfig{});

    std::size_t bytes_read = 0;
    for (const Round& round : rounds) {
        for (Shape shape : toml_shapes) {
            Choices choices(round.seed);
            const std::string text = shape(round.bytes, choices);
            const std::string written = Quarn::Toml::Writer::dumps(toml_reader.parse(text));
            toml_reader.parse(written, /*strict=*/true);
            bytes_read += text.size() + written.size();
        }
        for (Shape shape : nix_shapes) {
            Choices choices(round.seed);
            const std::string text = shape(round.bytes, choices);
            const std::string written = nix_writer.write(nix_reader.parse(text));
            nix_reader.parse(written, /*strict=*/true);
            bytes_read += text.size() + written.size();
        }
    }
    std::printf("trained on %zu bytes of TOML and Nix\n", bytes_read);
    return 0;
}
