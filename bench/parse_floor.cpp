// The floor of a read: parsing a file with one of our grammars and nothing
// else (no walk, no values, no Python objects). Prints the fastest of the
// runs in seconds.
//
// Usage: parse_floor <toml|nix> <file> <runs>
#include <tree_sitter/api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/file_io/ops.hpp"

extern "C" const TSLanguage* tree_sitter_toml(void);
extern "C" const TSLanguage* tree_sitter_nix(void);

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <toml|nix> <file> <runs>\n", argv[0]);
        return 2;
    }
    const TSLanguage* language = nullptr;
    if (std::strcmp(argv[1], "toml") == 0) {
        language = tree_sitter_toml();
    } else if (std::strcmp(argv[1], "nix") == 0) {
        language = tree_sitter_nix();
    } else {
        std::fprintf(stderr, "unknown grammar %s\n", argv[1]);
        return 2;
    }
    std::string text = Quarn::FileIO::read(argv[2]);
    int runs = std::max(1, std::atoi(argv[3]));

    ts::Parser parser{ts::Language(language)};
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        ts::Tree tree = parser.parseString(text);
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    std::printf("%.9f\n", best);
    return 0;
}
