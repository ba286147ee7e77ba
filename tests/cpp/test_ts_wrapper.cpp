// The ts wrapper: ownership of runtime handles, node accessors, the child
// walk and the progress hook, exercised on TOML trees.
#include <quarn/cpp_tree_sitter.hpp>
#include <quarn/parsing/freeing_thread.hpp>
#include <quarn/parsing/input_size.hpp>
#include <quarn/parsing/interrupt.hpp>
#include <quarn/toml/ast_symbols.hpp>

#include "huge_text.hpp"

// For a copy of the language record with another ABI version.
#include "tree_sitter/parser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace sym = Quarn::Toml::sym;
using namespace std::string_literals;

// Counts the runtime's live heap blocks, so that a test can tell whether a
// cursor gave its memory back.
long live_blocks = 0;

// A failed allocation leaves the count alone, since no block exists that could later be freed.
void* counting_malloc(std::size_t size) {
    void* p = std::malloc(size);
    if (p != nullptr) {
        ++live_blocks;
    }
    return p;
}
void* counting_calloc(std::size_t count, std::size_t size) {
    void* p = std::calloc(count, size);
    if (p != nullptr) {
        ++live_blocks;
    }
    return p;
}
// Only a call with a null old pointer makes a new block. Resizing replaces one live block by
// another, and a failed resize leaves the old one alive, so the count stays right in both cases.
void* counting_realloc(void* old, std::size_t size) {
    void* p = std::realloc(old, size);
    if (old == nullptr && p != nullptr) {
        ++live_blocks;
    }
    return p;
}
// Freeing null is a legal no-op and must not lower the count.
void counting_free(void* p) {
    if (p != nullptr) {
        --live_blocks;
    }
    std::free(p);
}

// The allocator is a process-wide setting of the runtime, so each test installs the counting one
// and puts the default back. live_blocks is never reset and parser_ is constructed before SetUp,
// so its absolute value means nothing: tests compare it with a value taken earlier in the same
// test.
class TsWrapper : public testing::Test {
protected:
    void SetUp() override {
        ts_set_allocator(counting_malloc, counting_calloc, counting_realloc, counting_free);
    }
    // Blocks allocated while counting are plain malloc blocks, so freeing them
    // later through the default allocator is fine.
    void TearDown() override { ts_set_allocator(nullptr, nullptr, nullptr, nullptr); }

    // Keeps a copy of the text because text() cuts node ranges out of source_. Each call
    // overwrites that copy, so text() fits only nodes of the latest tree; older trees can still be
    // asked for symbols and structure.
    ts::Tree parse(std::string_view source) {
        source_ = source;
        return parser_.parseString(source_);
    }
    std::string_view text(ts::Node node) const { return node.getSourceRange(source_); }

    ts::Parser parser_{ts::Language(tree_sitter_toml())};
    std::string source_;
};

// Looks at direct children only. On a miss it records a non-fatal failure and returns the node it
// was given, so a chained call such as getChildByFieldName still has a real node to work on.
ts::Node first_named_child(ts::Node node, sym::Symbol symbol) {
    for (ts::Node child : ts::Children{node}) {
        if (child.isNamed() && child.getSymbol() == symbol) {
            return child;
        }
    }
    ADD_FAILURE() << "no child with symbol " << symbol << " in " << node.getSExpr();
    return node;
}

TEST_F(TsWrapper, ChildLoopOfNodeWithoutChildrenRunsZeroTimes) {
    const ts::Tree empty = parse("");
    const ts::Tree pair = parse("a = 1\n");
    // Gives the second kind of childless node: a leaf deep in a tree, next to the root of an empty
    // document.
    const ts::Node leaf =
        first_named_child(pair.getRootNode(), sym::sym_pair).getChildByFieldName("key");
    ASSERT_EQ(leaf.getSymbol(), sym::sym_bare_key);

    for (const ts::Node& node : {empty.getRootNode(), leaf}) {
        // Taken after both parses, so the blocks held by the trees are in the baseline and only
        // the loop's cursor can change the count.
        const long before = live_blocks;
        int iterations = 0;
        for (ts::Node child : ts::Children{node}) {
            (void)child;
            ++iterations;
        }
        EXPECT_EQ(iterations, 0) << node.getType();
        EXPECT_EQ(live_blocks, before) << "cursor of " << node.getType() << " not released";
    }
}

TEST_F(TsWrapper, CursorIsReleasedWhenTheLoopBodyThrows) {
    const ts::Tree tree = parse("a = 1\nb = 2\n");
    const long before = live_blocks;
    int visited = 0;
    EXPECT_THROW(
        {
            for (ts::Node child : ts::Children{tree.getRootNode()}) {
                (void)child;
                // Throws while the walk stands on a child, so the cursor can be given back only by
                // unwinding the loop's range.
                if (++visited == 2) {
                    throw std::runtime_error("stop");
                }
            }
        },
        std::runtime_error);
    EXPECT_EQ(visited, 2);
    EXPECT_EQ(live_blocks, before);
}

TEST_F(TsWrapper, MovedCursorIsReleasedOnce) {
    const ts::Tree tree = parse("a = 1\n");
    const long before = live_blocks;
    {
        ts::Cursor first = tree.getRootNode().getCursor();
        ts::Cursor second = std::move(first);
        ASSERT_TRUE(second.gotoFirstChild());
        EXPECT_EQ(second.getCurrentNode().getSymbol(), sym::sym_pair);
        // Assigns into a cursor that was already moved from, which must take over the position on
        // the pair. Both objects then reach the end of the block, and only one may own the memory:
        // a leak would leave the count above the baseline, a second release below it.
        first = std::move(second);
        EXPECT_EQ(first.getCurrentNode().getSymbol(), sym::sym_pair);
    }
    EXPECT_EQ(live_blocks, before);
}

TEST_F(TsWrapper, AbsentFieldGivesNullNode) {
    const ts::Tree tree = parse("[t]\na = 1\n");
    const ts::Node table = first_named_child(tree.getRootNode(), sym::sym_table);
    const ts::Node pair = first_named_child(table, sym::sym_pair);

    EXPECT_TRUE(pair.getChildByFieldName("name").isNull());
    // The pair inside the table does have a key, but a field lookup does not descend into visible
    // children. The root is asked for a value in the same way.
    EXPECT_TRUE(table.getChildByFieldName("key").isNull());
    EXPECT_TRUE(tree.getRootNode().getChildByFieldName("value").isNull());
    EXPECT_TRUE(pair.getChildByFieldName("no_such_field").isNull());
    // The control case: the field name refused by the pair is answered by the table.
    EXPECT_FALSE(table.getChildByFieldName("name").isNull());
}

// Both fields sit on the hidden rule below the pair.
TEST_F(TsWrapper, PairAnswersKeyAndValue) {
    const ts::Tree tree = parse("a.b = \"x\" # c\n");
    const ts::Node pair = first_named_child(tree.getRootNode(), sym::sym_pair);

    const ts::Node key = pair.getChildByFieldName("key");
    const ts::Node value = pair.getChildByFieldName("value");
    ASSERT_FALSE(key.isNull());
    ASSERT_FALSE(value.isNull());
    EXPECT_EQ(key.getSymbol(), sym::sym_dotted_key);
    EXPECT_EQ(text(key), "a.b");
    EXPECT_EQ(value.getSymbol(), sym::sym_string);
    EXPECT_EQ(text(value), "\"x\"");
    // Counting from 0, a.b takes bytes 0 to 2, the equals sign is byte 4 and the opening quote
    // byte 6. The closing quote is byte 8, so the exclusive end is 9 and the trailing comment
    // stays outside.
    EXPECT_EQ(value.getByteRange().start, 6u);
    EXPECT_EQ(value.getByteRange().end, 9u);
}

struct Child {
    std::string type;
    bool named;
    bool operator==(const Child&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print both vectors
// when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Child& c) {
    return out << (c.named ? "named " : "anon ") << c.type;
}

std::vector<Child> children_of(ts::Node node) {
    std::vector<Child> result;
    for (ts::Node child : ts::Children{node}) {
        result.push_back({std::string(child.getType()), child.isNamed()});
    }
    return result;
}

// The walk yields anonymous tokens and named nodes alike, extras where they
// occur, and the children of hidden rules in place of the hidden node.
TEST_F(TsWrapper, WalkShowsTokensExtrasAndChildrenOfHiddenRules) {
    const ts::Tree tree = parse("a = [1, # one\n  2]\n");
    const ts::Node pair = first_named_child(tree.getRootNode(), sym::sym_pair);
    EXPECT_EQ(children_of(pair),
              (std::vector<Child>{{"bare_key", true}, {"=", false}, {"array", true}}));

    const ts::Node array = pair.getChildByFieldName("value");
    // The comment stands after the comma and before the second integer, exactly where it is in the
    // text, so code that counts children by position has to allow for extras.
    EXPECT_EQ(children_of(array), (std::vector<Child>{{"[", false},
                                                      {"integer", true},
                                                      {",", false},
                                                      {"comment", true},
                                                      {"integer", true},
                                                      {"]", false}}));
}

TEST_F(TsWrapper, CommentBetweenArrayElementsIsNamedChildOfArray) {
    const ts::Tree tree = parse("a = [\n  1, # one\n  2, # two\n]\n");
    const ts::Node array =
        first_named_child(tree.getRootNode(), sym::sym_pair).getChildByFieldName("value");
    std::vector<std::string_view> comments;
    for (ts::Node child : ts::Children{array}) {
        if (child.getSymbol() == sym::sym_comment) {
            EXPECT_TRUE(child.isNamed());
            // The collected views need source_ unchanged until they are compared, so no other
            // parse may come in between.
            comments.push_back(text(child));
        }
    }
    EXPECT_EQ(comments, (std::vector<std::string_view>{"# one", "# two"}));
}

TEST_F(TsWrapper, ErrorNodesReportTheErrorSymbol) {
    const ts::Tree tree = parse("[[a]\n");
    const ts::Node root = tree.getRootNode();
    EXPECT_TRUE(root.hasError());
    const ts::Node error = first_named_child(root, sym::sym_error);
    EXPECT_TRUE(error.isNamed());
    EXPECT_EQ(error.getType(), "ERROR");
    EXPECT_FALSE(parse("a = 1\n").getRootNode().hasError());
}

TEST_F(TsWrapper, ParsesTextWithEmbeddedNul) {
    // The s suffix keeps the whole literal of 15 bytes. Built from a plain char pointer, the
    // string would end at the NUL after 8 bytes and the test would prove nothing.
    const std::string source = "a = \"x\"\n\0b = 1\n"s;
    const ts::Tree tree = parse(source);
    EXPECT_EQ(tree.getRootNode().getByteRange().end, source.size());
}

TEST(TsParser, RejectsLanguageOfUnsupportedAbi) {
    // A shallow copy: the tables are still those of the real language and only the version
    // differs. It is declared outside the try block so that it outlives the parser that points to
    // it.
    TSLanguage too_new = *tree_sitter_toml();
    too_new.abi_version = TREE_SITTER_LANGUAGE_VERSION + 1;
    try {
        ts::Parser parser{ts::Language(&too_new)};
        FAIL() << "constructed a parser for ABI " << too_new.abi_version;
    } catch (const std::runtime_error& e) {
        // The literal 16 is TREE_SITTER_LANGUAGE_VERSION + 1 for a header whose constant is 15, so
        // a header with a newer ABI needs this text changed as well.
        EXPECT_NE(std::string(e.what()).find("language ABI version 16"), std::string::npos)
            << e.what();
    }
}

TEST(TsParser, MissingTreeThrows) {
    ts::Parser parser{ts::Language(tree_sitter_toml())};
    // Without a language the runtime returns no tree.
    ts_parser_set_language(parser.impl.get(), nullptr);
    EXPECT_THROW(parser.parseString("a = 1\n"), std::runtime_error);
}

TEST(TsParser, EachParseIsFresh) {
    ts::Parser parser{ts::Language(tree_sitter_toml())};
    const ts::Tree first = parser.parseString("a = 1\n");
    const ts::Tree second = parser.parseString("[t]\n");
    // Read only after the second parse, which shows that the earlier tree is neither freed nor
    // altered when its parser is used again.
    EXPECT_EQ(first.getRootNode().getSExpr(), "(document (pair key: (bare_key) value: (integer)))");
    EXPECT_EQ(second.getRootNode().getSExpr(), "(document (table name: (bare_key)))");
}

// --- progress hook ------------------------------------------------------------

std::string lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // For i = 0 this adds "k0 = [0, 'x']" and a newline, 14 bytes. Each line has 12 fixed
        // bytes plus the index twice, so lines(2000) is 37780 bytes of valid TOML with distinct
        // keys.
        text += "k" + std::to_string(i) + " = [" + std::to_string(i) + ", 'x']\n";
    }
    return text;
}

TEST(TsParseHook, SeesTheParseAdvanceAndLeavesTheTreeAsAPlainParse) {
    ts::Parser parser{ts::Language(tree_sitter_toml())};
    const std::string source = lines(2000);
    std::vector<ts::ParseProgress> seen;
    std::optional<ts::Tree> tree = parser.parseString(source, [&](const ts::ParseProgress& p) {
        seen.push_back(p);
        return false;
    });
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->getRootNode().getSExpr(), parser.parseString(source).getRootNode().getSExpr());
    ASSERT_GT(seen.size(), 10u);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].work, seen[i - 1].work);
        EXPECT_LE(seen[i].byte_offset, source.size());
        EXPECT_FALSE(seen[i].has_error);
        EXPECT_FALSE(seen[i].tree_has_error);
        // The lookahead stands after the tokens read, and the parse of
        // valid text only ever reads on.
        EXPECT_GE(seen[i].lookahead_end, seen[i].byte_offset);
        EXPECT_GE(seen[i].lookahead_end, seen[i - 1].lookahead_end);
        EXPECT_LE(seen[i].lookahead_end, source.size());
    }
    EXPECT_GT(seen.back().work, source.size());
    EXPECT_GT(seen.back().byte_offset, source.size() / 2);
}

// An abandoned parse would otherwise be resumed by the next call.
TEST(TsParseHook, StoppingGivesNoTreeAndTheParserStartsAfresh) {
    ts::Parser parser{ts::Language(tree_sitter_toml())};
    int calls = 0;
    EXPECT_FALSE(parser.parseString(lines(2000), [&](const ts::ParseProgress&) {
        ++calls;
        return true;
    }));
    // Once the hook has asked to stop, it must not be called again for that parse.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(parser.parseString("[t]\n").getRootNode().getSExpr(),
              "(document (table name: (bare_key)))");
}

// A hook may parse another text on the same thread (a signal handler's
// read, run by an interrupt check): that work is the other parse's, and the
// work the interrupted parse sees is what it sees with no such hook.
TEST(TsParseHook, WorkOfAParseMadeByTheHookIsNotCounted) {
    const std::string source = lines(2000);
    // Every run gets a new parser, so both start from the same state and their work can be
    // compared exactly. The value is stored before also() runs, and any nested work that leaked in
    // would show in the later reports.
    auto last_work = [&](auto&& also) {
        ts::Parser parser{ts::Language(tree_sitter_toml())};
        size_t work = 0;
        EXPECT_TRUE(parser.parseString(source, [&](const ts::ParseProgress& progress) {
            work = progress.work;
            also();
            return false;
        }));
        return work;
    };
    const size_t alone = last_work([] {});
    const size_t with_nested_parses = last_work([&] {
        // A parser of its own is needed, as the outer one is still in the middle of its parse. The
        // nested call passes a hook too, so two hooked parses are active at once.
        ts::Parser nested{ts::Language(tree_sitter_toml())};
        EXPECT_TRUE(nested.parseString(lines(100), [](const ts::ParseProgress&) { return false; }));
    });
    EXPECT_EQ(with_nested_parses, alone);
}

TEST(TsParseHook, AnExceptionFromTheHookPassesOnOnceTheRuntimeIsOut) {
    ts::Parser parser{ts::Language(tree_sitter_toml())};
    EXPECT_THROW(parser.parseString(lines(2000),
                                    [](const ts::ParseProgress&) -> bool {
                                        throw std::out_of_range("interrupted");
                                    }),
                 std::out_of_range);
    // Uses the same parser again: the interrupted parse must leave nothing behind that this one
    // would resume.
    std::optional<ts::Tree> tree =
        parser.parseString("a = 1\n", [](const ts::ParseProgress&) { return false; });
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->getRootNode().getSExpr(),
              "(document (pair key: (bare_key) value: (integer)))");
}

TEST(TsParseHook, ReportsErrorRecovery) {
    ts::Parser parser{ts::Language(tree_sitter_toml())};
    std::string broken;
    for (int i = 0; i < 2000; ++i) {
        broken += "a\x01";
    }
    // The check at which each flag was first seen; has_error may come later.
    std::optional<size_t> has_error, tree_has_error;
    size_t checks = 0;
    std::optional<ts::Tree> tree = parser.parseString(broken, [&](const ts::ParseProgress& p) {
        if (p.has_error && !has_error) {
            has_error = checks;
        }
        if (p.tree_has_error && !tree_has_error) {
            tree_has_error = checks;
        }
        ++checks;
        return false;
    });
    ASSERT_TRUE(has_error && tree_has_error);
    EXPECT_EQ(*tree_has_error, 0u);
    EXPECT_LE(*tree_has_error, *has_error);
    ASSERT_TRUE(tree.has_value());
    EXPECT_TRUE(tree->getRootNode().hasError());
}

// The walk after a parse consults its interrupt once every so many values,
// with where the value it reached starts, and only while one is lent.
TEST(TsWalkInterrupt, ConsultsTheInterruptOnceEveryCountdownOfValues) {
    ts::Parser parser{ts::Language(tree_sitter_toml())};
    const std::string text = "a = 1\nb = 2\n";
    const ts::Tree tree = parser.parseString(text);
    ts::Node second = tree.getRootNode();
    for (ts::Node child : ts::Children{tree.getRootNode()}) {
        second = child; // the last pair, "b = 2" at byte 6
    }
    std::vector<std::uint32_t> consulted_at;
    auto interrupt = [&](const ts::ParseProgress& progress) {
        consulted_at.push_back(progress.byte_offset);
    };
    Quarn::WalkInterrupt walk;
    constexpr unsigned period = Quarn::Countdown::values_per_check;
    {
        const Quarn::WalkingWith lent(walk, interrupt);
        for (unsigned value = 0; value < 3 * period - 1; ++value) {
            walk.tick(second);
        }
        EXPECT_EQ(consulted_at, std::vector<std::uint32_t>(2, 6));
    }
    for (unsigned value = 0; value < 2 * period; ++value) {
        walk.tick(second);
    }
    EXPECT_EQ(consulted_at.size(), 2u);
}

// Another allocator installed after the first hooked parse is wrapped anew,
// and every block goes back to the allocator that made it.
TEST_F(TsWrapper, HookCountsWorkOnTopOfAnotherAllocator) {
    const std::string source = lines(100);
    // Returns its result through a reference because ASSERT_TRUE needs a function returning void.
    // The tree dies when the lambda returns, so its blocks are gone before the count is read.
    auto hooked_parse = [&](std::size_t& work) {
        std::optional<ts::Tree> tree = parser_.parseString(source, [&](const ts::ParseProgress& p) {
            work = p.work;
            return false;
        });
        ASSERT_TRUE(tree.has_value());
    };
    std::size_t first = 0;
    hooked_parse(first); // grows the parser's own buffers to their size
    const long before = live_blocks;
    std::size_t second = 0;
    hooked_parse(second);
    // Starts from 0, so this fails if the hook never ran or the work was not counted under the
    // second allocator.
    EXPECT_GT(second, 0u);
    EXPECT_EQ(live_blocks, before);
}

// Frees the runtime makes on the thread that reads, and on any thread.
std::thread::id reading_thread;
std::atomic<long> frees_on_reading_thread{0};

void free_noting_thread(void* p) {
    if (std::this_thread::get_id() == reading_thread) {
        ++frees_on_reading_thread;
    }
    std::free(p);
}

void keep_promise(std::promise<void>* promise) { promise->set_value(); }

// Waits until the freeing thread has freed all it was given before this.
void wait_for_freeing_thread() {
    std::promise<void> reached;
    std::future<void> done = reached.get_future();
    Quarn::free_later<&keep_promise>(&reached);
    done.wait();
}

class TsAbandonedParse : public testing::Test {
protected:
    void SetUp() override {
        reading_thread = std::this_thread::get_id();
        ts_set_allocator(std::malloc, std::calloc, std::realloc, free_noting_thread);
    }
    void TearDown() override {
        wait_for_freeing_thread();
        ts_set_allocator(nullptr, nullptr, nullptr, nullptr);
    }

    // Well over the size from which what a stopped read leaves is freed
    // elsewhere.
    const std::string long_text_ = lines(3 * Quarn::free_elsewhere_from / 20);
};

// Ctrl-C late in a long parse: the thread that parsed frees none of the
// partial tree, and the parser reads the next text whole and afresh.
TEST_F(TsAbandonedParse, ALongParseStoppedByAnExceptionIsFreedOnAnotherThread) {
    ts::Parser parser{ts::Language(tree_sitter_toml())};
    const auto end = static_cast<std::uint32_t>(long_text_.size());
    long frees_at_stop = 0;
    EXPECT_THROW(parser.parseRange(long_text_, 0, end,
                                   [&](const ts::ParseProgress& progress) -> bool {
                                       if (progress.byte_offset < 2 * Quarn::free_elsewhere_from) {
                                           return false;
                                       }
                                       frees_at_stop = frees_on_reading_thread;
                                       throw std::out_of_range("interrupted");
                                   }),
                 std::out_of_range);
    EXPECT_LT(frees_on_reading_thread - frees_at_stop, 10);

    std::optional<ts::Tree> tree =
        parser.parseString("a = 1\n", [](const ts::ParseProgress&) { return false; });
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->getRootNode().getSExpr(),
              "(document (pair key: (bare_key) value: (integer)))");
    ts::Tree whole = parser.parseString(long_text_);
    EXPECT_FALSE(whole.getRootNode().hasError());
    EXPECT_EQ(whole.getRootNode().getByteRange().end, end);
}

// A long tree dropped as an exception passes (the walk of its read was
// interrupted) is freed elsewhere; one dropped otherwise is freed at once.
TEST_F(TsAbandonedParse, ALongTreeDroppedByAnExceptionIsFreedOnAnotherThread) {
    ts::Parser parser{ts::Language(tree_sitter_toml())};
    auto frees_to_drop = [&](bool by_exception) {
        std::optional<ts::Tree> tree = parser.parseString(long_text_);
        const long before = frees_on_reading_thread;
        try {
            const ts::Tree dropped = std::move(*tree);
            tree.reset();
            if (by_exception) {
                throw std::out_of_range("interrupted");
            }
        } catch (const std::out_of_range&) {
        }
        return frees_on_reading_thread - before;
    };
    EXPECT_EQ(frees_to_drop(true), 0);
    EXPECT_GT(frees_to_drop(false), 100000);
}

// An allocator whose malloc, calloc and realloc fail, as the C library's do
// when memory runs out, once they have met this many requests (never at -1).
std::atomic<long> requests_until_failure{-1};

bool fails_now() {
    const long left = requests_until_failure;
    if (left <= 0) {
        return left == 0;
    }
    --requests_until_failure;
    return false;
}
void* failing_malloc(std::size_t size) {
    return fails_now() ? nullptr : std::malloc(size);
}
void* failing_calloc(std::size_t count, std::size_t size) {
    return fails_now() ? nullptr : std::calloc(count, size);
}
void* failing_realloc(void* old, std::size_t size) {
    return fails_now() ? nullptr : std::realloc(old, size);
}

class TsOutOfMemory : public testing::Test {
protected:
    void SetUp() override {
        ts_set_allocator(failing_malloc, failing_calloc, failing_realloc, std::free);
    }
    void TearDown() override {
        requests_until_failure = -1;
        ts_set_allocator(nullptr, nullptr, nullptr, nullptr);
    }
};

// Memory that runs out anywhere in a parse, with or without a progress hook,
// raises std::bad_alloc instead of ending the process, and the parser reads
// the next text whole. Blocks the reserve lent come back with the parser and
// the tree, so the reserve serves one failure after another.
TEST_F(TsOutOfMemory, AParseThatRunsOutRaisesBadAllocAndTheNextParseWorks) {
    const std::string text = lines(2000);
    ts::Parser parser{ts::Language(tree_sitter_toml())};
    const std::string expected = parser.parseString(text).getRootNode().getSExpr();
    auto never_stop = [](const ts::ParseProgress&) { return false; };
    for (const long failing_from : {0L, 1L, 10L, 100L, 1000L, 5000L}) {
        for (const bool hooked : {false, true}) {
            requests_until_failure = failing_from;
            auto parse = [&] {
                return hooked ? std::move(*parser.parseString(text, never_stop))
                              : parser.parseString(text);
            };
            EXPECT_THROW(parse(), std::bad_alloc) << failing_from << " " << hooked;
            requests_until_failure = -1;
            EXPECT_EQ(parse().getRootNode().getSExpr(), expected);
        }
    }
}

// A tree walk that runs out finishes from the reserve and is refused after.
TEST_F(TsOutOfMemory, AWalkThatRunsOutIsRefusedOnceItEnds) {
    ts::Parser parser{ts::Language(tree_sitter_toml())};
    const ts::Tree tree = parser.parseString("a = [1, [2, [3]]]\n");
    requests_until_failure = 0;
    int tokens = 0;
    ts::forEachToken(tree.getRootNode(), [&](const ts::Node&) { return ++tokens, true; });
    requests_until_failure = -1;
    EXPECT_EQ(tokens, 13);
    EXPECT_THROW(ts::throwIfMemoryRanShort(), std::bad_alloc);
    EXPECT_NO_THROW(ts::throwIfMemoryRanShort());
}

// The runtime counts bytes in 32 bits: a longer text would be read as its
// length modulo 2^32.
TEST(TsParser, RefusesTextsOf4GiBOrMore) {
    ts::Parser parser{ts::Language(tree_sitter_toml())};
    const quarn_test::HugeText huge;
    // Pins the smallest refused size. Exactly 2^32 bytes would wrap to a length of 0 and look like
    // an empty text.
    ASSERT_EQ(huge.view().size(), quarn_test::HugeText::four_gib);
    EXPECT_THROW(parser.parseString(huge.view()), Quarn::InputTooLarge);
    EXPECT_THROW(parser.parseString(huge.view(), [](const ts::ParseProgress&) { return false; }),
                 Quarn::InputTooLarge);
    // Catching the base class checks that callers who know only std::invalid_argument also get
    // this error, with its exact message.
    try {
        parser.parseString(huge.view());
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "input of 4 GiB or more is not supported");
    }
}

} // namespace
