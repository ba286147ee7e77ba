// train.cpp: the training run of the profile-guided build. Reads every
// training document with the instrumented runtime and parsers, writes the
// value back out and reads that text too, strictly, so the profile sees both
// what people write by hand and what the writers produce, and both readings.
//
// Usage: quarn_pgo_trainer FOLDER
//
// FOLDER holds the documents, *.toml and *.nix, that bench/documents.py
// writes with --training-set; they are read in the order of their names. The
// profile goes where the build told the compiler to put it.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "quarn/file_io/ops.hpp"
#include "quarn/nix/reader.hpp"
#include "quarn/nix/writer.hpp"
#include "quarn/toml/reader.hpp"
#include "quarn/toml/writer.hpp"

namespace {

constexpr std::size_t arena_block_size = 4096;

// The documents in `folder`, sorted by name so that every run reads them in
// the same order.
std::vector<std::filesystem::path> documents_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argc > 0 ? argv[0] : "quarn_pgo_trainer");
        return 2;
    }
    Quarn::Toml::Reader toml_reader(ts::Language(tree_sitter_toml()), arena_block_size);
    Quarn::Nix::Reader nix_reader(ts::Language(tree_sitter_nix()), arena_block_size);
    const Quarn::Nix::Writer nix_writer(Quarn::Nix::WriterConfig{});

    std::size_t documents = 0;
    std::size_t bytes_read = 0;
    try {
        for (const std::filesystem::path& path : documents_in(argv[1])) {
            const std::string text = Quarn::FileIO::read(path);
            std::string written;
            if (path.extension() == ".toml") {
                written = Quarn::Toml::Writer::dumps(toml_reader.parse(text));
                toml_reader.parse(written, /*strict=*/true);
            } else if (path.extension() == ".nix") {
                written = nix_writer.write(nix_reader.parse(text));
                nix_reader.parse(written, /*strict=*/true);
            } else {
                std::fprintf(stderr, "%s: not a .toml or .nix document\n", path.c_str());
                return 1;
            }
            ++documents;
            bytes_read += text.size() + written.size();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "training failed: %s\n", error.what());
        return 1;
    }
    if (documents == 0) {
        std::fprintf(stderr, "%s holds no training documents\n", argv[1]);
        return 1;
    }
    std::printf("trained on %zu documents, %zu bytes of TOML and Nix\n", documents, bytes_read);
    return 0;
}
