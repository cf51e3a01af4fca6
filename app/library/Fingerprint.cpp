#include "Fingerprint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace library {

struct FingerprintBuilder::Hash {
    XXH3_state_t state;
};

FingerprintBuilder::FingerprintBuilder()
    : hash_(std::make_unique<Hash>())
    , tail_(std::make_unique<unsigned char[]>(kFingerprintSpan))
{
    XXH3_128bits_reset(&hash_->state);
}

FingerprintBuilder::~FingerprintBuilder() = default;

void FingerprintBuilder::add(const unsigned char* data, std::size_t size)
{
    // The first span goes to the hash at once.
    if (total_ < kFingerprintSpan) {
        const std::size_t head = std::min<std::uint64_t>(size, kFingerprintSpan - total_);
        XXH3_128bits_update(&hash_->state, data, head);
        total_ += head;
        data += head;
        size -= head;
    }
    total_ += size;
    // Of the rest, only the last span can still be hashed: keep it.
    if (size >= kFingerprintSpan) {
        std::memcpy(tail_.get(), data + size - kFingerprintSpan, kFingerprintSpan);
        tailStart_ = 0;
        tailSize_ = kFingerprintSpan;
        return;
    }
    for (std::size_t done = 0; done < size;) {
        const std::size_t end = (tailStart_ + tailSize_) % kFingerprintSpan;
        const std::size_t room = tailSize_ < kFingerprintSpan ? std::min(kFingerprintSpan - end, kFingerprintSpan - tailSize_)
                                                              : kFingerprintSpan - end;
        const std::size_t piece = std::min(size - done, room);
        std::memcpy(tail_.get() + end, data + done, piece);
        done += piece;
        if (tailSize_ + piece <= kFingerprintSpan) {
            tailSize_ += piece;
        } else {
            tailStart_ = (tailStart_ + piece) % kFingerprintSpan;
        }
    }
}

std::string FingerprintBuilder::finish()
{
    // The kept bytes in their order: from tailStart_ to the end of the ring,
    // then from its start.
    const std::size_t first = std::min(tailSize_, kFingerprintSpan - tailStart_);
    XXH3_128bits_update(&hash_->state, tail_.get() + tailStart_, first);
    XXH3_128bits_update(&hash_->state, tail_.get(), tailSize_ - first);
    const XXH128_hash_t digest = XXH3_128bits_digest(&hash_->state);
    char text[kFingerprintLength + 1];
    std::snprintf(text, sizeof text, "%016llx%016llx%016llx", static_cast<unsigned long long>(total_),
                  static_cast<unsigned long long>(digest.high64), static_cast<unsigned long long>(digest.low64));
    return text;
}

std::string fingerprintOf(std::string_view content)
{
    FingerprintBuilder builder;
    builder.add(reinterpret_cast<const unsigned char*>(content.data()), content.size());
    return builder.finish();
}

bool isCurrentFingerprint(std::string_view fingerprint)
{
    return fingerprint.size() == kFingerprintLength;
}

} // namespace library
