/*
 * Draws from one 64-bit Mersenne Twister that all threads share, seeded on the first call and
 * locked for each draw, because drawing changes its state.
 */
#include "core/base/random.h"

#include <mutex>
#include <random>

namespace korvandi {

uint32_t RandomBelow(uint32_t iRange) {
    static std::mutex mutex;
    static std::mt19937_64 generator([] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }());
    std::uniform_int_distribution<uint32_t> distribution(0, iRange - 1);
    std::lock_guard lock(mutex);
    return distribution(generator);
}

} // namespace korvandi
