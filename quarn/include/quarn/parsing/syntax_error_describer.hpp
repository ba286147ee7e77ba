// syntax_error_describer.hpp: the first syntax error of a tree in words for
// people, for any of the grammars, each of which names its tokens' roles.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn/cpp_tree_sitter.hpp"
#include "quarn/parsing/utf8.hpp"

namespace Quarn {

// A problem with the text: a message and the byte it is about.
struct TextProblem {
    uint32_t at;
    std::string message;
};

// "U+0007": how messages name a character.
inline std::string code_point_name(uint32_t code_point) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
    return name;
}

// A backslash at `at` and what follows it, as a message shows an escape:
// "\\q", "\\ at the end of the line".
inline std::string escape_words(std::string_view source, uint32_t at) {
    const std::string_view rest = source.substr(at + 1);
    if (rest.empty() || rest.front() == '\n' || rest.starts_with("\r\n")) {
        return "\\ at the end of the line";
    }
    if (rest.front() == ' ' || rest.front() == '\t') {
        return "\\ followed by a blank";
    }
    size_t length = 1;
    while (length < rest.size() && is_utf8_continuation(rest[length])) {
        ++length;
    }
    return "\\" + std::string(rest.substr(0, length));
}

// What a grammar symbol stands for in the words of "expected ..., found ...".
enum class SyntaxRole : std::uint8_t { other, value, key, header, line_end, punctuation };

// `Syntax` tells the describer what a grammar's tokens are:
//
//   struct Syntax {
//       // Where a comment starts, so that what follows it is not "found".
//       static constexpr std::string_view comment_start = "#";
//       // The role of a symbol that a parse state allows, by its name.
//       static SyntaxRole role(std::string_view symbol_name);
//       // A token that is a whole value (a number, a word), which text glued
//       // to it makes one bad value.
//       static bool is_value_token(std::string_view type);
//       // Quotes close what the same quote opened; brackets close openers.
//       static bool is_quote(std::string_view type);
//       static bool opens(std::string_view type);
//       static bool closes(std::string_view opener, std::string_view type);
//       // What an opener left open is, in words; `alone_at_line_start`
//       // when nothing else is open and it starts its line.
//       static std::string_view unclosed(std::string_view opener, bool alone_at_line_start);
//       // The message for a missing closer of `parent_type`, reported at
//       // the parent's start, and for another missing token, reported where
//       // it is missing; none leaves the message "expected 'X', found ...".
//       static std::optional<std::string_view> missing_closer(std::string_view type,
//                                                             std::string_view parent_type);
//       static std::optional<std::string_view> missing_word(std::string_view type);
//       // Optional: what is wrong inside a token that would start at `at`,
//       // for tokens long enough to go wrong inside (a whole string); and
//       // the first such token from `from` up to `to`.
//       static std::optional<TextProblem> inside_token(std::string_view source,
//                                                      uint32_t at);
//       static std::optional<TextProblem> broken_token(std::string_view source,
//                                                      uint32_t from, uint32_t to);
//       // Optional: true when every token that the parser reads is a node
//       // of the tree (the grammar hides none), so that the parse can be
//       // replayed from the tree's tokens to where it met the error.
//       static constexpr bool every_token_is_a_node = true;
//   };
template <typename Syntax> class SyntaxErrorDescriber {
public:
    SyntaxErrorDescriber(ts::Language language, std::string_view source)
        : language_(language), source_(source) {}

    // Tree-sitter wraps what it could not parse in an error node that often
    // starts well before the fault (a whole `key = fals` line), so the place
    // reported is the first token the grammar did not allow where it stands:
    // where every token is a node, the one at which the parse replayed from
    // the start of the text stops; else found by checking each token of the
    // error against the parse state before it, and failing that an unclosed
    // bracket or quote, or whatever follows the error's last token.
    TextProblem describe(const ts::Node& root) {
        std::optional<TextProblem> replayed;
        if constexpr (every_token_is_a_node()) {
            replayed = replayed_problem(root);
        }
        const TextProblem problem = replayed ? *replayed : first_problem(root);
        // A token that is broken inside makes recovery take up what follows
        // it, and the error may begin past its start, on its line.
        if constexpr (requires { Syntax::broken_token(source_, 0, 0); }) {
            const uint32_t first = ts::findFirstError(root).getByteRange().start;
            const size_t line = source_.rfind('\n', first == 0 ? 0 : first - 1);
            const auto from = static_cast<uint32_t>(
                line == std::string_view::npos || first == 0 ? 0 : line + 1);
            if (std::optional<TextProblem> broken =
                    Syntax::broken_token(source_, from, problem.at)) {
                return *broken;
            }
        }
        return problem;
    }

    // The first byte of the last token that the parser took before the
    // error that `describe` found by replaying the parse (not a comment),
    // where there is one.
    std::optional<uint32_t> token_before() const { return token_before_; }

private:
    // Where the tree holds every token of the text, the parse is replayed
    // from its start over the grammar's parse table, token by token as the
    // parser read them (the tokens before the error are the text's whatever
    // the recovery made of them), to the first token that the parser found
    // no action for: no valid text goes on with it. The problem is there,
    // unless one token that the text lacks right before it would let the
    // parse go on with it, a token that ends what stands before (the `;` of
    // `{ a = 1 }`, not a `(` before `-1`): then it is right after the text
    // before, where that token is missing, as it is when the text ends too
    // soon. None when the replay takes the whole text, which only a
    // grammar that hides a token would make it do.
    std::optional<TextProblem> replayed_problem(const ts::Node& root) {
        ts::Language::ParseStack stack(document_start);
        ts::Node previous(TSNode{});
        // The end of the text read so far, comments included.
        uint32_t read_to = 0;
        std::optional<TextProblem> problem;
        ts::forEachToken(root, [&](const ts::Node& token) {
            const ts::Symbol symbol = token.getGrammarSymbol();
            if (token.isMissing() || (!token.isError() && symbol >= language_.getTokenCount())) {
                return true; // the recovery's, or a rule that holds nothing
            }
            if (!token.isError()) {
                switch (language_.advance(stack, symbol)) {
                case ts::Language::Advance::shifted:
                    previous = token;
                    [[fallthrough]];
                case ts::Language::Advance::extra:
                    read_to = token.getByteRange().end;
                    return true;
                case ts::Language::Advance::accepted:
                case ts::Language::Advance::no_action:
                    break;
                }
            }
            const uint32_t at = !token.isError() && lacks_one_token(stack, symbol)
                                    ? read_to
                                    : token.getByteRange().start;
            problem = problem_at(at, previous, stack.top());
            return false;
        });
        if (!problem && language_.advance(stack, 0) == ts::Language::Advance::no_action) {
            problem = problem_at(read_to, previous, stack.top());
        }
        if (problem) {
            token_before_ = previous.isNull() ? problem->at : previous.getByteRange().start;
        }
        return problem;
    }

    // One token inserted on top of `stack` would let the parser go on with
    // a token of `symbol` there, which follows what the inserted token ends.
    bool lacks_one_token(const ts::Language::ParseStack& stack, ts::Symbol symbol) const {
        for (ts::Symbol inserted = 1; inserted < language_.getTokenCount(); ++inserted) {
            ts::Language::ParseStack trial = stack;
            if (language_.advance(trial, inserted) == ts::Language::Advance::shifted &&
                language_.reducesBefore(trial.top(), symbol) &&
                language_.advance(trial, symbol) != ts::Language::Advance::no_action) {
                return true;
            }
        }
        return false;
    }

    TextProblem first_problem(const ts::Node& root) {
        const ts::Node error = ts::findFirstError(root);
        if (error.isMissing()) {
            return missing(error);
        }
        const auto [first, last] = error.getByteRange();
        Walk walk{first, last, ts::Node(TSNode{}), std::nullopt};
        check_tokens(root, walk);
        if (walk.problem) {
            return *walk.problem;
        }
        // Not an error node: a pair or header whose line goes on. The token
        // that ends a line is hidden, so its absence has no node.
        if (error.isError()) {
            if (std::optional<TextProblem> found = unclosed(error)) {
                return *found;
            }
        }
        const uint32_t at = walk.previous.isNull() ? first : after(walk.previous);
        return problem_at(at, walk.previous, state_after(walk.previous));
    }

    struct Walk {
        uint32_t first;
        uint32_t last;
        ts::Node previous;
        std::optional<TextProblem> problem;
    };

    // Visits the tokens of the tree in document order up to the end of the
    // error, checking those inside it; `previous` follows along.
    void check_tokens(const ts::Node& root, Walk& walk) {
        ts::forEachToken(root, [&](const ts::Node& token) {
            const auto [start, end] = token.getByteRange();
            if (start >= walk.last && end > start) {
                return false;
            }
            if (start >= walk.first) {
                check_token(token, walk);
            }
            walk.previous = token;
            return !walk.problem;
        });
    }

    // A token of the error must be allowed in the state it was read in and,
    // when the token before it is part of the error too, in the state that
    // one led to: recovery restarts states, so either check alone misses
    // faults. (Across the start of the error the chain proves nothing where
    // a token may have no node: recovery may have swallowed the tokens in
    // between, a hidden line break say.)
    void check_token(const ts::Node& token, Walk& walk) {
        const uint32_t start = token.getByteRange().start;
        const uint16_t own = token.getParseState();
        const bool chained =
            !walk.previous.isNull() &&
            (every_token_is_a_node() || walk.previous.getByteRange().start >= walk.first);
        const uint16_t after_previous = walk.previous.isNull() ? 0 : state_after(walk.previous);
        const ts::Symbol symbol = token.getGrammarSymbol();
        if (token.isMissing()) {
            walk.problem = missing(token);
        } else if (token.isError()) {
            walk.problem = problem_at(start, walk.previous, known(own) ? own : after_previous);
        } else if (!allowed_in(own, symbol)) {
            walk.problem = problem_at(start, walk.previous, own);
        } else if (chained && !allowed_in(after_previous, symbol)) {
            walk.problem = problem_at(start, walk.previous, after_previous);
        }
    }

    // A zero-width token the parser assumed: a closing bracket or quote
    // (reported at what it would close), or a word the grammar needed.
    TextProblem missing(const ts::Node& node) {
        const std::string_view type = node.getType();
        const ts::Node parent = node.getParent();
        const std::string_view parent_type = parent.isNull() ? "" : parent.getType();
        const uint32_t at = node.getByteRange().start;
        if (std::optional<std::string_view> unclosed = Syntax::missing_closer(type, parent_type)) {
            return {parent.isNull() ? at : parent.getByteRange().start, std::string(*unclosed)};
        }
        if (std::optional<std::string_view> expected = Syntax::missing_word(type)) {
            return {at, std::string(*expected)};
        }
        return {at, "expected '" + std::string(type) + "', found " + found_at(skip_blanks(at))};
    }

    // What is wrong at byte `at`, which follows the token `previous`; the
    // grammar's `state` there tells what was expected.
    TextProblem problem_at(uint32_t at, const ts::Node& previous, uint16_t state) const {
        // A number, date or word glued to what came before it (`03.14`,
        // `1997-09-00`, `falsey`) is one bad value rather than a good value
        // followed by noise.
        if (!previous.isNull() && previous.getByteRange().end == at && is_value_token(previous) &&
            at < source_.size() && !ends_word(source_[at]) &&
            !source_.substr(at).starts_with(Syntax::comment_start)) {
            const uint32_t start = previous.getByteRange().start;
            return {start, "invalid value '" + std::string(source_.substr(start, at - start)) +
                               std::string(word_at(at)) + "'"};
        }
        if (at < source_.size() && source_[at] == '\\') {
            return {at, "invalid escape " + escape_words(source_, at)};
        }
        if constexpr (requires { Syntax::inside_token(source_, at); }) {
            if (std::optional<TextProblem> inside = Syntax::inside_token(source_, at)) {
                return *inside;
            }
        }
        const std::string expected = expected_words(state);
        const std::string found = found_at(at);
        return {at, expected.empty() ? "unexpected " + found
                                     : "expected " + expected + ", found " + found};
    }

    // The innermost bracket or quote of the error that is still open at its
    // end: the error ran to the end of a line or of the text looking for it.
    std::optional<TextProblem> unclosed(const ts::Node& node) const {
        std::vector<std::pair<std::string_view, uint32_t>> open;
        collect_openers(node, open);
        if (open.empty()) {
            return std::nullopt;
        }
        const auto [opener, at] = open.back();
        const bool alone_at_line_start = open.size() == 1 && at == line_start(at);
        return TextProblem{at, std::string(Syntax::unclosed(opener, alone_at_line_start))};
    }

    void collect_openers(const ts::Node& node,
                         std::vector<std::pair<std::string_view, uint32_t>>& open) const {
        ts::forEachToken(node, [&](const ts::Node& token) {
            const std::string_view type = token.getType();
            const bool quote = Syntax::is_quote(type);
            if (!open.empty() && (Syntax::closes(open.back().first, type) ||
                                  (quote && open.back().first == type))) {
                open.pop_back();
            } else if (quote || Syntax::opens(type)) {
                open.emplace_back(type, token.getByteRange().start);
            }
            return true;
        });
    }

    bool allowed_in(uint16_t state, ts::Symbol symbol) const {
        if (!known(state)) {
            return true;
        }
        for (ts::Symbol valid : language_.getValidSymbols(state)) {
            if (valid == symbol) {
                return true;
            }
        }
        return false;
    }

    // The state after reading `token`: the first state before any token;
    // unknown (0) where the grammar reduces instead.
    uint16_t state_after(const ts::Node& token) const {
        if (token.isNull()) {
            return document_start;
        }
        const uint16_t state = token.getParseState();
        return known(state)
                   ? ts_language_next_state(language_.impl, state, token.getGrammarSymbol())
                   : 0;
    }

    static bool known(uint16_t state) { return state != 0 && state != UINT16_MAX; }

    static constexpr bool every_token_is_a_node() {
        if constexpr (requires { Syntax::every_token_is_a_node; }) {
            return Syntax::every_token_is_a_node;
        }
        return false;
    }

    // The parse state at the start of a text (tree-sitter numbers it 1).
    static constexpr uint16_t document_start = 1;

    // What the grammar allowed in `state`, in words: "a value", "'.' or '='".
    std::string expected_words(uint16_t state) const {
        if (!known(state)) {
            return "";
        }
        bool value = false, key = false, header = false, line_end = false;
        // By symbol, the order of the grammar, whatever the order the parse
        // table lists them in.
        std::vector<std::pair<ts::Symbol, std::string_view>> punctuation;
        for (ts::Symbol symbol : language_.getValidSymbols(state)) {
            const std::string_view name = language_.getSymbolName(symbol);
            switch (Syntax::role(name)) {
            case SyntaxRole::value:
                value = true;
                break;
            case SyntaxRole::key:
                key = true;
                break;
            case SyntaxRole::header:
                header = true;
                break;
            case SyntaxRole::line_end:
                line_end = true;
                break;
            case SyntaxRole::punctuation:
                punctuation.emplace_back(symbol, name);
                break;
            case SyntaxRole::other:
                break;
            }
        }
        std::vector<std::string> words;
        if (value) {
            words.emplace_back("a value");
        } else if (key) {
            words.emplace_back("a key");
        }
        if (header) {
            words.emplace_back("a table header");
        }
        std::sort(punctuation.begin(), punctuation.end());
        for (const auto& [symbol, mark] : punctuation) {
            words.push_back("'" + std::string(mark) + "'");
        }
        if (line_end && !value) {
            words.emplace_back("the end of the line");
        }
        std::string text;
        for (size_t i = 0; i < words.size(); ++i) {
            text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
        }
        return text;
    }

    static bool is_value_token(const ts::Node& token) {
        return Syntax::is_value_token(token.getType());
    }

    // Where the text goes on after `token`: past blanks and a comment.
    uint32_t after(const ts::Node& token) const {
        uint32_t at = skip_blanks(token.getByteRange().end);
        if (source_.substr(at).starts_with(Syntax::comment_start)) {
            while (at < source_.size() && source_[at] != '\n' && source_[at] != '\r') {
                ++at;
            }
        }
        return at;
    }

    // The text at `at` as a message shows it: one word in quotes, or what
    // stands there named in words.
    std::string found_at(uint32_t at) const {
        if (at >= source_.size()) {
            return "the end of the document";
        }
        if (source_[at] == '\n' || source_.substr(at).starts_with("\r\n")) {
            return "the end of the line";
        }
        const std::string_view word = word_at(at);
        if (std::optional<uint32_t> code_point = invisible(word)) {
            return code_point_name(*code_point);
        }
        return "'" + std::string(word) + "'";
    }

    // The code point of a character that shows as nothing or as a space.
    static std::optional<uint32_t> invisible(std::string_view word) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(word.data());
        if (word.size() == 1 && (bytes[0] < 0x20 || bytes[0] == 0x7F)) {
            return bytes[0];
        }
        if (word.size() == 2 && bytes[0] == 0xC2 && bytes[1] == 0xA0) {
            return 0xA0;
        }
        if (word.size() != 3 || bytes[0] < 0xE0) {
            return std::nullopt;
        }
        const uint32_t code_point =
            (bytes[0] & 0x0Fu) << 12 | (bytes[1] & 0x3Fu) << 6 | (bytes[2] & 0x3Fu);
        const bool blank = (code_point >= 0x2000 && code_point <= 0x200F) ||
                           code_point == 0x2028 || code_point == 0x2029 || code_point == 0x202F ||
                           code_point == 0x205F || code_point == 0x3000 || code_point == 0xFEFF;
        return blank ? std::optional<uint32_t>(code_point) : std::nullopt;
    }

    // The run of text at `at` up to a blank, a line end or a delimiter that
    // ends values: at least one whole character, at most a few dozen bytes.
    std::string_view word_at(uint32_t at) const {
        const std::string_view rest = source_.substr(std::min<size_t>(at, source_.size()));
        size_t end = first_character_length(rest);
        while (end < rest.size() && end < 32 &&
               !ends_word(rest[end])) {
            end += first_character_length(rest.substr(end));
        }
        return rest.substr(0, std::min(end, rest.size()));
    }

    static bool ends_word(char c) {
        return std::string_view(" \t\r\n,]}").find(c) != std::string_view::npos;
    }

    static size_t first_character_length(std::string_view text) {
        if (text.empty()) {
            return 0;
        }
        size_t end = 1;
        while (end < text.size() && is_utf8_continuation(text[end])) {
            ++end;
        }
        return end;
    }

    uint32_t skip_blanks(uint32_t at) const {
        while (at < source_.size() && (source_[at] == ' ' || source_[at] == '\t')) {
            ++at;
        }
        return at;
    }

    uint32_t line_start(uint32_t at) const {
        while (at > 0 && source_[at - 1] != '\n') {
            --at;
        }
        return skip_blanks(at);
    }

    ts::Language language_;
    std::string_view source_;
    std::optional<uint32_t> token_before_;
};


// The first syntax error of a tree that has one, in words.
template <typename Syntax>
TextProblem describe_syntax_error(ts::Language language, const ts::Node& root,
                                  std::string_view source) {
    return SyntaxErrorDescriber<Syntax>(language, source).describe(root);
}

} // namespace Quarn
