// The file layer's reading to the end of a file, whatever size the system
// reports, under the input limit; and the names of its temporary files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quarn/file_io/ops.hpp"
#include "quarn/parsing/input_size.hpp"

namespace {

using Quarn::FileIO::detail::read_to_end;

// A reader that stops early closes its end of a pipe while the feeder still
// writes: the write fails with EPIPE instead of ending the test run.
const bool pipe_signal_ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// The reading end of a pipe that a thread fills with `data` and then closes,
// more than the pipe holds included.
class FedPipe {
public:
    explicit FedPipe(std::string data) : data_(std::move(data)) {
        EXPECT_TRUE(pipe_signal_ignored);
        int ends[2];
        if (::pipe(ends) != 0) {
            throw std::runtime_error("pipe failed");
        }
        read_end_ = ends[0];
        feeder_ = std::thread([this, write_end = ends[1]] {
            // Stops early once the reader closes its end.
            Quarn::FileIO::detail::write_all(write_end, data_);
            ::close(write_end);
        });
    }
    ~FedPipe() {
        ::close(read_end_);
        feeder_.join();
    }
    int fd() const { return read_end_; }

private:
    std::string data_;
    int read_end_ = -1;
    std::thread feeder_;
};

std::string text_of(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

class TemporaryFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("quarn_file_io_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    // A descriptor of a new file at path_ holding `text`, read from its start.
    Quarn::FileIO::detail::Descriptor file_of(const std::string& text) {
        Quarn::FileIO::detail::Descriptor fd(
            ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        EXPECT_TRUE(fd.valid());
        EXPECT_TRUE(Quarn::FileIO::detail::write_all(fd.get(), text));
        EXPECT_EQ(::lseek(fd.get(), 0, SEEK_SET), 0);
        return fd;
    }

    std::filesystem::path path_;
};

} // namespace

// The size the system reports is only where reading starts: a file that
// grew, shrank, or says nothing of its size is read to its end.
TEST_F(TemporaryFile, ReadsToTheEndWhateverSizeWasExpected) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{100'000}}) {
        const std::string text = text_of(size);
        for (std::uint64_t expected : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{size},
                                       std::uint64_t{size + 7}, std::uint64_t{size * 3 + 5}}) {
            Quarn::FileIO::detail::Descriptor fd = file_of(text);
            std::string content = "left over";
            ASSERT_TRUE(read_to_end(fd.get(), expected, Quarn::max_input_size, content));
            EXPECT_EQ(content, text) << size << " bytes, " << expected << " expected";
        }
    }
}

TEST(ReadToEnd, ReadsAPipeToItsEnd) {
    for (size_t size : {size_t{0}, size_t{5}, size_t{16384}, size_t{16385}, size_t{1'000'000}}) {
        const std::string text = text_of(size);
        FedPipe pipe(text);
        std::string content;
        ASSERT_TRUE(read_to_end(pipe.fd(), 0, Quarn::max_input_size, content));
        EXPECT_EQ(content, text) << size;
    }
}

// Up to the limit is read; one byte more is refused, and no more than that
// byte past the limit is held.
TEST(ReadToEnd, RefusesWhatGoesPastTheLimit) {
    struct Case {
        size_t size;
        std::uint64_t limit;
        bool taken;
    };
    const std::vector<Case> cases = {
        {0, 0, true},
        {1, 0, false},
        {10, 10, true},
        {11, 10, false},
        {16384, 16384, true},
        {16385, 16384, false},
        {50'000, 40'000, false},
        {100'000, 100'000, true},
        {1'000'000, 100'000, false},
    };
    for (const Case& each : cases) {
        for (std::uint64_t expected : {std::uint64_t{0}, std::uint64_t{each.size}}) {
            FedPipe pipe(text_of(each.size));
            std::string content;
            if (each.taken) {
                ASSERT_TRUE(read_to_end(pipe.fd(), expected, each.limit, content));
                EXPECT_EQ(content, text_of(each.size));
            } else {
                EXPECT_THROW(read_to_end(pipe.fd(), expected, each.limit, content),
                             Quarn::InputTooLarge)
                    << each.size << " bytes, limit " << each.limit;
                EXPECT_LE(content.size(), each.limit + 1);
            }
        }
    }
}

TEST(ReadToEnd, ReportsAReadErrorByErrno) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string content;
    errno = 0;
    EXPECT_FALSE(read_to_end(ends[1], 0, Quarn::max_input_size, content));
    EXPECT_EQ(errno, EBADF);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(Read, ReadsAPipeByItsPathUnderDevFd) {
    const std::string text = text_of(200'000);
    FedPipe pipe(text);
    EXPECT_EQ(Quarn::FileIO::read("/dev/fd/" + std::to_string(pipe.fd())), text);
}

// Hidden, unique, and short whatever the length of the target's name; the
// name is not cut inside a UTF-8 character.
TEST(TemporaryName, IsHiddenShortAndUnique) {
    using Quarn::FileIO::detail::temporary_name;
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(temporary_name("settings.toml", 7), ".settings.toml." + pid + ".7.tmp");
    EXPECT_EQ(temporary_name("", 0), ".." + pid + ".0.tmp");
    const std::string long_name(255, 'n');
    EXPECT_EQ(temporary_name(long_name, 3), "." + std::string(32, 'n') + "." + pid + ".3.tmp");
    EXPECT_NE(temporary_name(long_name, 3), temporary_name(long_name, 4));
    // "é" is 2 bytes: 31 bytes of 'a' leave the 32nd inside it.
    const std::string accented = std::string(31, 'a') + "\xc3\xa9" + "tail";
    EXPECT_EQ(temporary_name(accented, 0), "." + std::string(31, 'a') + "." + pid + ".0.tmp");
    const std::string exact = std::string(30, 'a') + "\xc3\xa9" + "tail";
    EXPECT_EQ(temporary_name(exact, 0), "." + exact.substr(0, 32) + "." + pid + ".0.tmp");
    EXPECT_LE(temporary_name(long_name, UINT32_MAX).size(), 1 + 32 + 1 + 10 + 1 + 10 + 4);
}
