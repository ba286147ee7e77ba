#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Quarn::FileIO {

// The bytes of the file at `path`, exactly as stored. Throws
// std::invalid_argument (ValueError in Python) naming the path when the file
// cannot be opened or measured, or is a directory.
inline std::string read(const std::filesystem::path& path) {
    auto fail = [&](const std::string& reason) {
        throw std::invalid_argument("Cannot open file for reading: " + path.string() + " (" +
                                    reason + ")");
    };
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        fail("is a directory");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        fail(std::strerror(errno));
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) {
        fail("cannot determine its size");
    }
    in.seekg(0, std::ios::beg);

    std::string content(static_cast<size_t>(size), '\0');
    in.read(content.data(), size);
    // A file that shrank since it was measured yields only what was read, so
    // the parser never sees padding bytes that the file does not hold.
    content.resize(static_cast<size_t>(in.gcount()));
    return content;
}

} // namespace Quarn::FileIO

namespace Quarn::FileIO {

// Creates or truncates the file at `path` and writes `text` to it. Throws
// std::invalid_argument (ValueError) when the file cannot be opened and
// std::runtime_error when the bytes cannot all be written (a full disk must
// not pass for success).
inline void write(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        throw std::invalid_argument("Cannot open file for writing: " + path);
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (out.fail()) {
        throw std::runtime_error("Cannot write file: " + path + " (" + std::strerror(errno) + ")");
    }
}

} // namespace Quarn::FileIO
