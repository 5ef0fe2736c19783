#pragma once
// A width:height pair kept reduced.
#include <cstdint>

namespace Kivo {

class AspectRatio {
public:
    AspectRatio() = default;
    AspectRatio(int32_t numerator, int32_t denominator) { Set(numerator, denominator); }

    // Set(0, n) gives 0:1, Set(n, 0) gives 1:0; both 0 stays 0:0.
    void Set(int32_t numerator, int32_t denominator);
    bool operator==(const AspectRatio& o) const { return mNumerator == o.mNumerator && mDenominator == o.mDenominator; }
    bool operator!=(const AspectRatio& o) const { return !(*this == o); }

    int32_t mNumerator = 1;
    int32_t mDenominator = 1;
};

} // namespace Kivo
