// ops.hpp: reading a whole file and replacing one whole, with errno and path on failure.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "quarn/parsing/input_size.hpp"
#include "quarn/parsing/utf8.hpp"

namespace Quarn::FileIO {

// The operating system takes paths as C strings, so a NUL would silently cut
// the path short and name another file. Raises ValueError as open() does.
inline void check_path(const std::filesystem::path& path) {
    if (path.native().find('\0') != std::string::npos) {
        throw std::invalid_argument("embedded null byte");
    }
}

namespace detail {

// Closes a file descriptor when it goes out of scope, unless released.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&&) = delete;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, so that a deferred write error is seen; errno tells which.
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// What a read of unknown length starts with.
inline constexpr std::uint64_t first_read_size = 16384;

// Reads `fd` to its end into `content`, as open().read() does: a size the
// system reports is only a hint, for a pipe, a file under /proc or a file
// that grows or shrinks meanwhile. `expected` is that size (0 when unknown);
// the text is read into one allocation of one byte more, so that the read
// which finds the end needs no second one. Throws InputTooLarge once more
// than `limit` bytes have arrived, holding at most one byte past the limit.
// On a read error returns false, errno telling why.
inline bool read_to_end(int fd, std::uint64_t expected, std::uint64_t limit, std::string& content) {
    const std::uint64_t most = limit + 1;
    content.resize(
        static_cast<size_t>(std::min(expected > 0 ? expected + 1 : first_read_size, most)));
    size_t total = 0;
    for (;;) {
        if (total == content.size()) {
            if (total >= most) {
                throw InputTooLarge();
            }
            content.resize(
                static_cast<size_t>(std::min<std::uint64_t>(2 * std::uint64_t{total}, most)));
        }
        const ssize_t got = ::read(fd, content.data() + total, content.size() - total);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    content.resize(total);
    return true;
}

} // namespace detail

// A file that cannot be read or written (ValueError in Python, as every
// failure of a path is), with what the operating system said: the errno
// value, and the path of what the failing call was about (the path itself,
// or the folder to make it in when there is no such folder). The only
// exception of this layer that the system's refusal causes.
class FileError : public std::invalid_argument {
public:
    FileError(const std::string& message, int error_number, std::filesystem::path subject)
        : std::invalid_argument(message), error_number_(error_number),
          subject_(std::move(subject)) {}

    int error_number() const { return error_number_; }
    const std::filesystem::path& subject() const { return subject_; }

private:
    int error_number_;
    std::filesystem::path subject_;
};

namespace detail {

// `reason` is the system's words for `error`, or the layer's own.
[[noreturn]] inline void fail_to_read(const std::filesystem::path& path, int error,
                                      const std::string& reason) {
    throw FileError("Cannot open file for reading: " + path.string() + " (" + reason + ")", error,
                    path);
}

[[noreturn]] inline void fail_to_read(const std::filesystem::path& path, int error) {
    fail_to_read(path, error, std::strerror(error));
}

} // namespace detail

// The bytes of the file at `path`, exactly as stored, read to its end as
// open().read() does (pipes and files under /proc included). Throws
// FileError naming the path when the file cannot be opened or read, or is a
// directory, and InputTooLarge when it is larger than the readers can parse:
// a file whose size is known, before reading any of it, anything else once
// it has given more than that.
inline std::string read(const std::filesystem::path& path) {
    check_path(path);
    auto fail = [&](int error_number) { detail::fail_to_read(path, error_number); };
    auto fail_as_directory = [&] { detail::fail_to_read(path, EISDIR, "is a directory"); };
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        fail_as_directory();
    }
    detail::Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        fail(errno);
    }
    struct stat file {};
    if (::fstat(fd.get(), &file) != 0) {
        fail(errno);
    }
    if (S_ISDIR(file.st_mode)) {
        fail_as_directory();
    }
    // Only a regular file's size says how much it holds.
    const std::uint64_t expected =
        S_ISREG(file.st_mode) && file.st_size > 0 ? static_cast<std::uint64_t>(file.st_size) : 0;
    check_input_size(expected);

    std::string content;
    if (!detail::read_to_end(fd.get(), expected, max_input_size, content)) {
        fail(errno);
    }
    return content;
}

namespace detail {

[[noreturn]] inline void fail_to_open(const std::filesystem::path& path, int error,
                                      const std::filesystem::path& subject) {
    throw FileError("Cannot open file for writing: " + path.string(), error, subject);
}

[[noreturn]] inline void fail_to_open(const std::filesystem::path& path, int error) {
    fail_to_open(path, error, path);
}

[[noreturn]] inline void fail_to_write(const std::filesystem::path& path, int error) {
    throw FileError("Cannot write file: " + path.string() + " (" + std::strerror(error) + ")",
                    error, path);
}

// Writes all of `text`; on failure errno says why.
inline bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

inline std::filesystem::path folder_of(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The file that `path` names once the symbolic links it ends in are followed,
// as open() follows them: the last link's target need not exist yet. For a
// path that stat() has found, or found nothing at the end of, so that the
// chain is no longer than the system follows.
inline std::filesystem::path follow_links(const std::filesystem::path& path) {
    constexpr int most_links = 40;
    std::filesystem::path target = path;
    for (int hop = 0; hop < most_links; ++hop) {
        struct stat link {};
        if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            break;
        }
        std::error_code error;
        std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error) {
            break;
        }
        target = next.is_absolute() ? next : folder_of(target) / next;
    }
    return target;
}

// The most bytes of the target's name that its temporary file's name keeps.
inline constexpr size_t kept_name_bytes = 32;

// The name of the `number`th temporary file of this process for a file named
// `target_name`: hidden, ".<name>.<pid>.<number>.tmp", with the name cut to
// its first kept_name_bytes (not inside a UTF-8 character), so that it stays
// far below the 255 bytes a file system allows a name however long the
// target's name is. The process id and number make it unique.
inline std::string temporary_name(const std::string& target_name, unsigned number) {
    return "." + target_name.substr(0, utf8_prefix_length(target_name, kept_name_bytes)) + "." +
           std::to_string(::getpid()) + "." + std::to_string(number) + ".tmp";
}

// A new, empty file beside `target`, created with mode 0666 so that the
// process umask applies as it would to the target itself. A name left behind
// by a process that died, or taken by another module's counter, is skipped.
inline Descriptor create_temporary(const std::filesystem::path& target,
                                   std::filesystem::path& name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder_of(target) / temporary_name(target.filename().string(), counter++);
        Descriptor fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.valid() || errno != EEXIST) {
            return fd;
        }
    }
    return Descriptor(-1);
}

} // namespace detail

// Replaces the file at `path` with `text`, all or nothing: the text goes to a
// temporary file in the same directory, which is flushed to disk and then
// renamed over the target, so a failure part-way (a full disk, a file size
// limit) leaves the old content whole and no temporary file behind. An
// existing target keeps its permission bits and, when it is a symbolic link,
// the link: the file it points to is replaced (a link to no file yet makes
// that file, as open() does). Devices and pipes (/dev/null,
// /dev/stdout) cannot be replaced and are written directly.
//
// A target with other hard links is replaced by a new file under the one
// name written: the other names keep the old content.
//
// Throws FileError when the file cannot be opened for writing ("Cannot open
// file for writing: ...") or the bytes cannot all be written ("Cannot write
// file: ..."); its subject is `path`, or the folder (absolute and normal)
// when there is none to make the file in.
inline void write(const std::filesystem::path& path, std::string_view text) {
    check_path(path);
    if (path.empty()) {
        // Names no file, as open() finds; refused before a temporary file is
        // made in the working directory.
        detail::fail_to_write(path, ENOENT);
    }
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        // A looping link, a file where a folder should be, a folder that may
        // not be searched: nothing to create the file in either.
        detail::fail_to_open(path, errno);
    }
    if (exists && S_ISDIR(existing.st_mode)) {
        detail::fail_to_open(path, EISDIR);
    }
    if (exists && ::access(path.c_str(), W_OK) != 0) {
        detail::fail_to_open(path, errno);
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // Opened by its own name: the system follows the links there, the
        // ones under /proc/self/fd included, which name no file.
        detail::Descriptor fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (!fd.valid()) {
            detail::fail_to_open(path, errno);
        }
        if (!detail::write_all(fd.get(), text) || !fd.close()) {
            detail::fail_to_write(path, errno);
        }
        return;
    }

    // The file replaced, or made, is the one at the end of the links.
    const std::filesystem::path target = detail::follow_links(path);
    std::filesystem::path temporary;
    detail::Descriptor fd = detail::create_temporary(target, temporary);
    if (!fd.valid()) {
        const int reason = errno;
        std::error_code ignored;
        const std::filesystem::path folder =
            std::filesystem::absolute(target, ignored).lexically_normal().parent_path();
        if (reason == ENOENT && !std::filesystem::is_directory(folder, ignored)) {
            detail::fail_to_open(path, reason, folder);
        }
        detail::fail_to_open(path, reason);
    }
    const bool written = (!exists || ::fchmod(fd.get(), existing.st_mode & 07777) == 0) &&
                         detail::write_all(fd.get(), text) && ::fsync(fd.get()) == 0 &&
                         fd.close() && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!written) {
        const int reason = errno;
        ::unlink(temporary.c_str());
        detail::fail_to_write(path, reason);
    }
    // The rename itself reaches the disk with the directory; a failure here
    // loses nothing that a crash a moment later would not.
    detail::Descriptor folder(
        ::open(detail::folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) {
        ::fsync(folder.get());
    }
}

} // namespace Quarn::FileIO
