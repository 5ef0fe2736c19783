/*
 * Stores a width:height ratio reduced by a greatest common divisor found with Euclid's loop in
 * 64-bit arithmetic, so 1920:1080 becomes 16:9.
 */
#include "engine/core/AspectRatio.h"

namespace Kivo {

void AspectRatio::Set(int32_t a, int32_t b)
{
    int64_t x = a, y = b;
    while (y != 0) {
        int64_t t = x % y;
        x = y;
        y = t;
    }
    if (x == 0) {
        mNumerator = 0;
        mDenominator = 0;
        return;
    }
    mNumerator = int32_t(a / x);
    mDenominator = int32_t(b / x);
}

} // namespace Kivo
