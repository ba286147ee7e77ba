// A text of 4 GiB or more that costs no memory, for the input size limit.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

namespace quarn_test {

// An anonymous read-only mapping of zero bytes: the pages exist only once
// read, and a reader that refuses the text before parsing reads none.
class HugeText {
public:
    static constexpr std::size_t four_gib = std::size_t{1} << 32;

    explicit HugeText(std::size_t size = four_gib) : size_(size) {
        void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                            -1, 0);
        data_ = data == MAP_FAILED ? nullptr : static_cast<const char*>(data);
        EXPECT_NE(data_, nullptr) << "cannot map " << size_ << " bytes";
    }
    HugeText(const HugeText&) = delete;
    HugeText& operator=(const HugeText&) = delete;
    ~HugeText() {
        if (data_ != nullptr) {
            ::munmap(const_cast<char*>(data_), size_);
        }
    }

    std::string_view view() const { return {data_, data_ == nullptr ? 0 : size_}; }

private:
    std::size_t size_;
    const char* data_;
};

} // namespace quarn_test
