#pragma once
// The MT19937 generator, and the engine-wide instance.
#include <cstdint>

namespace Kivo {

class MersenneTwister {
public:
    MersenneTwister() { Seed(4357); }

    // 0 means 4357.
    void Seed(uint32_t seed);
    // The next tempered 32-bit draw.
    uint32_t Next();
    // A draw in 0 .. range-1 (0 when range is 0).
    uint32_t Next(uint32_t range) { return range ? Next() % range : 0; }

    uint32_t mState[624];
    int32_t mIndex = 624;
};

extern MersenneTwister GlobalRandom;
void SeedGlobalRandom(uint32_t seed);

} // namespace Kivo
