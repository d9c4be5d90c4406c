// The random source of the paper draw.
//
// A linear congruential generator with a 32-bit state (next state =
// state * 214013 + 2531011, modulo 2^32) whose classic output is bits 16 to 30
// of the new state, 0 to 32767. A draw from a type with more questions than
// that takes two outputs together (30 bits), so that every question of a type
// can be drawn, however large the type is.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vm {

class PaperRandom {
public:
    explicit PaperRandom(std::uint32_t seed = 0) : state_(seed) {}

    void Seed(std::uint32_t seed) { state_ = seed; }
    std::uint32_t State() const { return state_; }

    // Next classic output, 0 to 32767.
    std::uint32_t Next15() {
        state_ = state_ * 214013u + 2531011u;
        return (state_ >> 16) & 0x7FFFu;
    }

    // Two outputs side by side: 0 to 2^30 - 1.
    std::uint32_t Next30() {
        const std::uint32_t high = Next15();
        return (high << 15) | Next15();
    }

    // Largest range Below() accepts.
    static constexpr std::uint32_t kMaxRange = 1u << 30;

    // A number from 0 to n - 1, every value equally likely. Ranges up to
    // 32768 use one output each, larger ones two; outputs above the last
    // whole multiple of n are drawn again. Requires 1 <= n <= kMaxRange.
    std::uint32_t Below(std::uint32_t n);

private:
    std::uint32_t state_;
};

// A seed that differs between draws made in quick succession: the low 32 bits
// of the steady clock's tick count, mixed with a count of the seeds handed out.
std::uint32_t FreshSeed();

// k distinct numbers from 0 to n - 1, in the order in which they were drawn.
// Throws std::invalid_argument when k > n or n > PaperRandom::kMaxRange (a
// draw that could never finish).
std::vector<std::uint32_t> DrawDistinctIndices(std::uint32_t k, std::uint32_t n,
                                               PaperRandom& random);
// The same with a generator seeded by FreshSeed().
std::vector<std::uint32_t> DrawDistinctIndices(std::uint32_t k, std::uint32_t n);

}  // namespace vm
