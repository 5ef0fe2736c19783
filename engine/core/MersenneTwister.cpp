/*
 * Implements the seeding, state regeneration and tempered output of a 624-word Mersenne Twister,
 * and defines the shared GlobalRandom instance that SeedGlobalRandom reseeds.
 */
#include "engine/core/MersenneTwister.h"

namespace Kivo {

MersenneTwister GlobalRandom;

void SeedGlobalRandom(uint32_t seed)
{
    GlobalRandom.Seed(seed);
}

void MersenneTwister::Seed(uint32_t seed)
{
    if (seed == 0)
        seed = 4357;
    mState[0] = seed;
    for (uint32_t i = 1; i < 624; ++i)
        mState[i] = 1812433253u * (mState[i - 1] ^ (mState[i - 1] >> 30)) + i;
    // An index of 624 makes the first Next after seeding regenerate the whole state before it
    // draws.
    mIndex = 624;
}

uint32_t MersenneTwister::Next()
{
    // All 624 words are regenerated in place once every 624 draws; indexes wrap with % 624, so the
    // last words mix with words already updated.
    if (mIndex >= 624) {
        for (int i = 0; i < 624; ++i) {
            uint32_t y = (mState[i] & 0x80000000u) | (mState[(i + 1) % 624] & 0x7FFFFFFFu);
            mState[i] = mState[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
        }
        mIndex = 0;
    }
    uint32_t y = mState[mIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

} // namespace Kivo
