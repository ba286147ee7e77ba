// Replays the inputs kept under fuzz/regressions/<harness>/ and the corpus
// kept under fuzz/corpus/<harness>/ through the harness it is linked with:
// every input a fuzzer once found, or once used to reach new code, must pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The files of `folder` in name order; none if it does not exist.
std::vector<std::filesystem::path> kept_inputs(const char* folder) {
    std::vector<std::filesystem::path> paths;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
        if (entry.is_regular_file()) {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

void replay(const char* folder) {
    for (const std::filesystem::path& path : kept_inputs(folder)) {
        std::ifstream file(path, std::ios::binary);
        const std::string input((std::istreambuf_iterator<char>(file)), {});
        try {
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()),
                                   input.size());
        } catch (const std::exception& e) {
            ADD_FAILURE() << path.filename() << ": " << e.what();
        }
    }
}

TEST(FuzzRegressions, EveryKeptInputPasses) {
    replay(QUARN_FUZZ_REGRESSIONS);
}

TEST(FuzzCorpus, EveryKeptInputPasses) {
    replay(QUARN_FUZZ_CORPUS);
}

} // namespace
