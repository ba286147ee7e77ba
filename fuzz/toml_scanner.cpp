// The TOML external scanner alone, called as the runtime calls it: the first
// byte chooses whether its token is valid, and the scanner is asked
// for a token at one position after another of the rest, over a lexer that
// decodes UTF-8 as the runtime's does. Whatever it is given, it must end,
// stay inside the text and name one of its own tokens.
#include <cstddef>
#include <cstdint>
#include <string>

#include "harness_support.hpp"

// After the runtime's API (by way of harness_support.hpp), whose types it then
// leaves alone.
#include "tree_sitter/parser.h"

extern "C" bool tree_sitter_toml_external_scanner_scan(void* payload, TSLexer* lexer,
                                                       const bool* valid_symbols);

namespace {

constexpr int kTokenCount = 1;

// TSLexer first, so that the scanner's pointer leads back to the whole.
struct FakeLexer {
    TSLexer lexer;
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;       // of the lookahead character
    std::size_t lookahead_size = 0; // its bytes
    std::size_t token_start = 0;    // moves past skipped characters
    std::size_t token_end = 0;
    bool marked = false;
    std::size_t advances = 0;

    static FakeLexer& of(const TSLexer* lexer) {
        return *const_cast<FakeLexer*>(reinterpret_cast<const FakeLexer*>(lexer));
    }

    // UTF-8 as the runtime decodes it: a malformed sequence is one byte
    // with the lookahead -1.
    void decode() {
        if (position >= size) {
            lexer.lookahead = 0;
            lookahead_size = 0;
            return;
        }
        const std::uint8_t first = data[position];
        int length = first < 0x80 ? 1 : (first >> 5) == 0x6 ? 2 : (first >> 4) == 0xE ? 3
                                       : (first >> 3) == 0x1E ? 4 : 0;
        std::int32_t code = length == 1 ? first : length == 2 ? first & 0x1F
                                              : length == 3 ? first & 0x0F : first & 0x07;
        for (int i = 1; i < length; ++i) {
            if (position + i >= size || (data[position + i] & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            code = (code << 6) | (data[position + i] & 0x3F);
        }
        if (length == 0) {
            lexer.lookahead = -1;
            lookahead_size = 1;
        } else {
            lexer.lookahead = code;
            lookahead_size = static_cast<std::size_t>(length);
        }
    }

    void start_at(std::size_t at) {
        position = token_start = at;
        marked = false;
        advances = 0;
        lexer.result_symbol = 0xFFFF;
        decode();
    }
};

void advance(TSLexer* lexer, bool skip) {
    FakeLexer& self = FakeLexer::of(lexer);
    ++self.advances;
    if (self.position >= self.size) {
        return; // the runtime does not move past the end either
    }
    self.position += self.lookahead_size;
    if (skip) {
        self.token_start = self.position;
    }
    self.decode();
}

void mark_end(TSLexer* lexer) {
    FakeLexer& self = FakeLexer::of(lexer);
    self.token_end = self.position;
    self.marked = true;
}

std::uint32_t get_column(TSLexer* lexer) {
    const FakeLexer& self = FakeLexer::of(lexer);
    std::size_t line_start = self.position;
    while (line_start > 0 && self.data[line_start - 1] != '\n') {
        --line_start;
    }
    return static_cast<std::uint32_t>(self.position - line_start);
}

bool is_at_included_range_start(const TSLexer*) { return false; }
bool eof(const TSLexer* lexer) {
    const FakeLexer& self = FakeLexer::of(lexer);
    return self.position >= self.size;
}
void log(const TSLexer*, const char*, ...) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    bool valid[kTokenCount];
    for (int i = 0; i < kTokenCount; ++i) {
        valid[i] = (data[0] >> i) & 1;
    }
    FakeLexer fake{{0, 0, advance, mark_end, get_column, is_at_included_range_start, eof, log},
                   data + 1,
                   size - 1};

    std::size_t at = 0;
    while (at <= fake.size) {
        fake.start_at(at);
        const bool found = tree_sitter_toml_external_scanner_scan(nullptr, &fake.lexer, valid);
        quarn_fuzz::require(fake.advances <= fake.size - at + 8,
                            "the scanner advanced " + std::to_string(fake.advances) +
                                " times from byte " + std::to_string(at));
        if (!found) {
            ++at;
            continue;
        }
        const std::size_t end = fake.marked ? fake.token_end : fake.position;
        quarn_fuzz::require(fake.lexer.result_symbol < kTokenCount,
                            "the scanner named no token of its own");
        quarn_fuzz::require(fake.token_start <= end && end <= fake.size,
                            "the token lies outside the text");
        at = end > at ? end : at + 1;
    }
    return 0;
}
