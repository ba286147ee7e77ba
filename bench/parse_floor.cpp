// The floor of a read: parsing a text with one of our grammars and freeing
// the tree, and nothing else (no walk, no values, no Python objects). A long
// TOML text is parsed in the sections the TOML reader cuts it into, one tree
// at a time, since that is the parse the reader does.
//
// A shared library built like the modules (same flags, same trained
// profile), which bench/floor.py loads with ctypes, so that the floor is
// timed in the same process and the same rounds as the modules' loads.
#include <tree_sitter/api.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/toml/reader.hpp"
#include "quarn/toml/sections.hpp"

extern "C" const TSLanguage* tree_sitter_toml(void);
extern "C" const TSLanguage* tree_sitter_nix(void);

// Parses `size` bytes of `text` with the grammar named "toml" or "nix" and
// frees the tree. Returns 0, or -1 for an unknown grammar name. One parser per
// grammar is reused from call to call, as the modules' readers do.
extern "C" __attribute__((visibility("default"))) int
quarn_parse_floor(const char* grammar, const char* text, std::size_t size) {
    static ts::Parser toml{ts::Language(tree_sitter_toml())};
    static ts::Parser nix{ts::Language(tree_sitter_nix())};
    ts::Parser* parser = nullptr;
    if (std::strcmp(grammar, "toml") == 0) {
        parser = &toml;
    } else if (std::strcmp(grammar, "nix") == 0) {
        parser = &nix;
    } else {
        return -1;
    }
    const std::string_view source(text, size);
    const Quarn::Toml::Reader::Sectioning sectioning;
    if (parser != &toml || size <= sectioning.text_bytes) {
        ts::Tree tree = parser->parseString(source);
        return 0;
    }
    Quarn::Toml::SectionCuts cuts(source);
    for (std::size_t start = 0; start < size;) {
        const std::size_t end = cuts.section_end(start, sectioning.section_bytes);
        parser->parseRange(source, static_cast<std::uint32_t>(start),
                           static_cast<std::uint32_t>(end),
                           [](const ts::ParseProgress&) { return false; });
        start = end;
    }
    return 0;
}
