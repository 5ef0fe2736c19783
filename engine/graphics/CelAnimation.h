#pragma once
// Timing of an image's animation cels.
#include <cstdint>
#include <vector>

namespace Kivo {

class CelAnimation {
public:
    enum Type { None = 0, Once = 1, PingPong = 2, Loop = 3 };

    int32_t mType = None;
    int32_t mFrameDelay = 1;
    int32_t mNumFrames = 1;
    std::vector<int32_t> mPerFrameDelay;
    std::vector<int32_t> mFrameMap;
    int32_t mTotalTime = 0;

    void SetFrameDelay(int frame, int ms);
    // Run once after the fields above were filled in; cel count is the larger of rows and columns.
    void Build(int celCount, int beginDelay, int endDelay);
    int FindFrameByTime(int t) const;
    int GetCelAt(int timeMs) const;
};

} // namespace Kivo
