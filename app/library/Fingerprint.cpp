/*
 * Computes a demo's fingerprint while its bytes stream by: the first span is hashed at once, and
 * the latest bytes after it wait in a ring until the end is known. The default builder takes the
 * last engine that availableEngines() lists, and each hash step then goes through that engine's
 * function table. The pieces go to add() in order, then finish() is called once: it feeds the ring
 * to the same hash state, so a second call would hash the tail again.
 */
#include "Fingerprint.h"
#include "FingerprintHash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace library {

namespace {

bool hasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    return fingerprinthash::kAvx2 && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

const fingerprinthash::Functions& functionsOf(FingerprintBuilder::Engine engine)
{
    // Avx2 may be asked for only when availableEngines() lists it: kAvx2 is null in a build
    // without that engine.
    return engine == FingerprintBuilder::Engine::Avx2 ? *fingerprinthash::kAvx2 : fingerprinthash::portable();
}

} // namespace

struct FingerprintBuilder::Hash {
    fingerprinthash::State state;
    const fingerprinthash::Functions* functions;
};

std::vector<FingerprintBuilder::Engine> FingerprintBuilder::availableEngines()
{
    std::vector<Engine> engines{Engine::Portable};
    if (hasAvx2())
        engines.push_back(Engine::Avx2);
    return engines;
}

FingerprintBuilder::FingerprintBuilder()
    : FingerprintBuilder(availableEngines().back())
{
}

// The ring's storage is left uninitialised: only the tailSize_ bytes written to it are read.
FingerprintBuilder::FingerprintBuilder(Engine engine)
    : hash_(std::make_unique<Hash>())
    , tail_(std::make_unique_for_overwrite<unsigned char[]>(kFingerprintSpan))
{
    hash_->functions = &functionsOf(engine);
    hash_->functions->reset(hash_->state);
}

FingerprintBuilder::~FingerprintBuilder() = default;

void FingerprintBuilder::add(const unsigned char* data, std::size_t size)
{
    if (size == 0)
        return;
    // The first span goes to the hash at once.
    if (total_ < kFingerprintSpan) {
        const std::size_t head = std::min<std::uint64_t>(size, kFingerprintSpan - total_);
        hash_->functions->update(hash_->state, data, head);
        total_ += head;
        data += head;
        size -= head;
    }
    total_ += size;
    // Of the rest, only the last span can still be hashed: keep it.
    if (size >= kFingerprintSpan) {
        // This piece fills the whole ring by itself, so what was kept before is dropped.
        std::memcpy(tail_.get(), data + size - kFingerprintSpan, kFingerprintSpan);
        tailStart_ = 0;
        tailSize_ = kFingerprintSpan;
        return;
    }
    for (std::size_t done = 0; done < size;) {
        // While the ring fills, tailStart_ is 0 and `end` is tailSize_; once it is full, `end` is
        // the oldest byte, overwritten first. With tailStart_ at 65000, 1000 new bytes go as 536
        // up to the ring's end and 464 at its start, which leaves tailStart_ at 464.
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
    hash_->functions->update(hash_->state, tail_.get() + tailStart_, first);
    hash_->functions->update(hash_->state, tail_.get(), tailSize_ - first);
    std::uint64_t high = 0, low = 0;
    hash_->functions->digest(hash_->state, high, low);
    char text[kFingerprintLength + 1];
    std::snprintf(text, sizeof text, "%016llx%016llx%016llx", static_cast<unsigned long long>(total_),
                  static_cast<unsigned long long>(high), static_cast<unsigned long long>(low));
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
