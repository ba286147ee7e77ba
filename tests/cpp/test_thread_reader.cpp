#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "quarn/py_tools/thread_reader.hpp"
#include "quarn/toml/reader.hpp"

using Quarn::ThreadReaderLease;

namespace {

// Counts the readers alive; refuses to be built from a negative number, to
// show what a failed construction leaves behind.
struct CountingReader {
    static inline std::atomic<int> alive{0};
    static inline std::atomic<int> built{0};

    explicit CountingReader(int number) {
        if (number < 0) {
            throw std::runtime_error("refused");
        }
        ++alive;
        ++built;
    }
    ~CountingReader() { --alive; }

    CountingReader(const CountingReader&) = delete;
    CountingReader& operator=(const CountingReader&) = delete;
};

using Lease = ThreadReaderLease<CountingReader>;

// Each scenario runs on a thread of its own, so it starts with no reader and
// its reader is gone once the thread has been joined.
template <typename Body> void on_new_thread(Body body) {
    std::thread thread(body);
    thread.join();
}

class ThreadReaderLeaseTest : public ::testing::Test {
protected:
    void SetUp() override { CountingReader::built = 0; }
    void TearDown() override { EXPECT_EQ(CountingReader::alive, 0); }
};

} // namespace

TEST_F(ThreadReaderLeaseTest, OneThreadKeepsOneReaderFromReadToRead) {
    on_new_thread([] {
        const CountingReader* first = &*Lease(1);
        const CountingReader* second = &*Lease(1);
        EXPECT_EQ(first, second);
        EXPECT_EQ(CountingReader::built, 1);
        EXPECT_EQ(CountingReader::alive, 1);
    });
}

TEST_F(ThreadReaderLeaseTest, ConcurrentThreadsHoldDifferentReadersAndFreeThemWhenTheyEnd) {
    constexpr int thread_count = 4;
    std::barrier all_holding(thread_count);
    std::vector<const CountingReader*> held(thread_count);
    std::vector<std::thread> threads;
    for (int index = 0; index < thread_count; ++index) {
        threads.emplace_back([&, index] {
            Lease lease(1);
            held[static_cast<size_t>(index)] = &*lease;
            // Every thread holds its lease until all of them do.
            all_holding.arrive_and_wait();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::set<const CountingReader*>(held.begin(), held.end()).size(),
              static_cast<size_t>(thread_count));
    EXPECT_EQ(CountingReader::built, thread_count);
}

TEST_F(ThreadReaderLeaseTest, NestedReadOnTheSameThreadGetsAReaderOfItsOwn) {
    on_new_thread([] {
        Lease outer(1);
        {
            Lease nested(1);
            EXPECT_NE(&*nested, &*outer);
            EXPECT_EQ(CountingReader::alive, 2);
        }
        // The nested reader lived for its call only.
        EXPECT_EQ(CountingReader::alive, 1);
    });
    on_new_thread([] {
        const CountingReader* thread_reader = nullptr;
        {
            Lease outer(1);
            thread_reader = &*outer;
            Lease nested(1);
        }
        // Once the outer read is over, the thread's own reader is lent again.
        EXPECT_EQ(&*Lease(1), thread_reader);
    });
}

TEST_F(ThreadReaderLeaseTest, FailedConstructionIsTriedAgainByTheNextRead) {
    on_new_thread([] {
        EXPECT_THROW(Lease(-1), std::runtime_error);
        EXPECT_EQ(CountingReader::alive, 0);
        Lease lease(1);
        EXPECT_EQ(CountingReader::built, 1);
    });
}

TEST(ThreadReaderLeaseSteadyState, SimilarDocumentsOnOneThreadReuseOneArenaBlock) {
    using Quarn::Toml::Reader;
    std::string text;
    for (int index = 0; index < 2000; ++index) {
        text += "[t" + std::to_string(index) + "]\nname = 'item'\nsizes = [1, 2, 3]\n";
    }
    on_new_thread([&] {
        std::vector<size_t> blocks;
        for (int read = 0; read < 3; ++read) {
            ThreadReaderLease<Reader> reader(ts::Language(tree_sitter_toml()), 4096);
            reader->parse(text);
            blocks.push_back(reader->arena().block_count());
        }
        // The first read spills over into further blocks; the reset before
        // the second merges them into one, which then holds every read.
        EXPECT_GT(blocks[0], 1u);
        EXPECT_EQ(blocks[1], 1u);
        EXPECT_EQ(blocks[2], 1u);
    });
}
