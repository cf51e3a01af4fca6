// Texts kept side by side in large blocks that never move: a text costs its
// bytes, not an allocation of its own, and a view of it holds as long as the
// arena.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace library {

class TextArena {
public:
    // `a` followed by `b`, as one text.
    std::string_view keep(std::string_view a, std::string_view b = {})
    {
        const std::size_t size = a.size() + b.size();
        if (size == 0)
            return {};
        if (blocks_.empty() || used_ + size > blockSize_) {
            blockSize_ = std::max(kBlock, size);
            blocks_.push_back(std::make_unique<char[]>(blockSize_));
            used_ = 0;
        }
        char* const at = blocks_.back().get() + used_;
        std::copy(a.begin(), a.end(), at);
        std::copy(b.begin(), b.end(), at + a.size());
        used_ += size;
        bytes_ += size;
        return {at, size};
    }

    // The bytes of every text kept.
    std::size_t bytes() const { return bytes_; }

private:
    static constexpr std::size_t kBlock = std::size_t(1) << 18;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockSize_ = 0;
    std::size_t used_ = 0;
    std::size_t bytes_ = 0;
};

} // namespace library
