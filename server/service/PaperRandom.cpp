/*
 * Turns the generator's outputs into uniform numbers below n and draws distinct indices from them
 * by redrawing repeats. The two-argument draw seeds its own generator on each call, so concurrent
 * draws share no generator state.
 */
#include "server/service/PaperRandom.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <unordered_set>

namespace vm {

std::uint32_t PaperRandom::Below(std::uint32_t n) {
    if (n == 0 || n > kMaxRange) throw std::invalid_argument("range out of bounds");
    if (n <= 0x8000u) {
        // Rejection keeps values uniform: for n = 3, limit = 32768 - 2 = 32766, so outputs 32766
        // and 32767 are drawn again and each remainder has 10922 outputs behind it.
        const std::uint32_t limit = 0x8000u - 0x8000u % n;
        for (;;) {
            const std::uint32_t v = Next15();
            if (v < limit) return v % n;
        }
    }
    // kMaxRange is 2^30, one past Next30's largest output, so for n = 2^30 the limit equals
    // kMaxRange and no output is ever rejected.
    const std::uint32_t limit = kMaxRange - kMaxRange % n;
    for (;;) {
        const std::uint32_t v = Next30();
        if (v < limit) return v % n;
    }
}

std::uint32_t FreshSeed() {
    static std::atomic<std::uint32_t> handedOut{0};
    const auto ticks = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    const std::uint32_t count = handedOut.fetch_add(1, std::memory_order_relaxed);
    // Multiplying the count by an odd constant is one-to-one modulo 2^32, so two seeds taken
    // within the same tick still differ.
    return static_cast<std::uint32_t>(ticks) ^ (count * 0x9E3779B9u);
}

std::vector<std::uint32_t> DrawDistinctIndices(std::uint32_t k, std::uint32_t n,
                                               PaperRandom& random) {
    if (k > n) {
        throw std::invalid_argument("cannot draw " + std::to_string(k) + " distinct numbers from " +
                                    std::to_string(n));
    }
    std::vector<std::uint32_t> drawn;
    if (k == 0) return drawn;
    if (n > PaperRandom::kMaxRange) throw std::invalid_argument("range out of bounds");
    drawn.reserve(k);
    // A paper's few questions of a type are found again fastest by looking
    // through those drawn; a long draw keeps them in a set.
    constexpr std::uint32_t kScanned = 64;
    if (k <= kScanned) {
        while (drawn.size() < k) {
            const std::uint32_t v = random.Below(n);
            if (std::find(drawn.begin(), drawn.end(), v) == drawn.end()) drawn.push_back(v);
        }
        return drawn;
    }
    std::unordered_set<std::uint32_t> held;
    held.reserve(k);
    while (drawn.size() < k) {
        const std::uint32_t v = random.Below(n);
        if (held.insert(v).second) drawn.push_back(v);
    }
    return drawn;
}

std::vector<std::uint32_t> DrawDistinctIndices(std::uint32_t k, std::uint32_t n) {
    PaperRandom random(FreshSeed());
    return DrawDistinctIndices(k, n, random);
}

}  // namespace vm
