/*
 * Maps a time in milliseconds to the cel to show. Build fixes the frame count, per-frame delays
 * and total length from fields set beforehand. GetCelAt wraps the time into that length, finds the
 * frame from the uniform delay or by walking the per-frame delays, and translates it through the
 * frame map when there is one.
 */
#include "engine/graphics/CelAnimation.h"

#include <cstddef>

using std::size_t;

namespace Kivo {

void CelAnimation::SetFrameDelay(int frame, int ms)
{
    if (frame < 0)
        return;
    // The list grows with zeros for frames not yet set; Build later turns each zero into the
    // uniform delay.
    if (int(mPerFrameDelay.size()) < frame + 1)
        mPerFrameDelay.resize(size_t(frame) + 1, 0);
    mPerFrameDelay[size_t(frame)] = ms;
}

void CelAnimation::Build(int celCount, int beginDelay, int endDelay)
{
    mNumFrames = celCount < 1 ? 1 : celCount;
    if (mFrameDelay < 1)
        mFrameDelay = 1;
    if (mType == PingPong && celCount > 1) {
        mFrameMap.clear();
        for (int i = 0; i < celCount; ++i)
            mFrameMap.push_back(i);
        // Goes back down without repeating the ends, so 4 cels give 0,1,2,3,2,1, which is six
        // frames.
        for (int i = celCount - 2; i >= 1; --i)
            mFrameMap.push_back(i);
    }
    if (!mFrameMap.empty())
        mNumFrames = int(mFrameMap.size());
    if (beginDelay > 0)
        SetFrameDelay(0, beginDelay);
    if (endDelay > 0)
        SetFrameDelay(mNumFrames - 1, endDelay);
    if (!mPerFrameDelay.empty()) {
        mPerFrameDelay.resize(size_t(mNumFrames), 0);
        int64_t total = 0;
        for (int32_t& d : mPerFrameDelay) {
            if (d < 1)
                d = mFrameDelay;
            total += d;
        }
        mTotalTime = int32_t(total);
    } else {
        mTotalTime = mNumFrames * mFrameDelay;
    }
    if (!mFrameMap.empty())
        mFrameMap.resize(size_t(mNumFrames), 0);
}

int CelAnimation::FindFrameByTime(int t) const
{
    for (size_t i = 0; i < mPerFrameDelay.size(); ++i) {
        // With delays 100 and 200 and t = 150, t is 50 after the first and -150 after the second,
        // so frame 1.
        t -= mPerFrameDelay[i];
        if (t < 0)
            return int(i);
    }
    return mNumFrames - 1;
}

int CelAnimation::GetCelAt(int timeMs) const
{
    // An animation that was never built has no length: show its first cel.
    if (mTotalTime <= 0)
        return 0;
    if (mType == Once && timeMs >= mTotalTime)
        return mFrameMap.empty() ? mNumFrames - 1 : mFrameMap.back();
    int frame;
    int t = timeMs % mTotalTime;
    // A negative remainder wraps forward: with 600 ms in total, -50 becomes 550.
    if (t < 0)
        t += mTotalTime;
    if (!mPerFrameDelay.empty())
        frame = FindFrameByTime(t);
    else
        frame = (t / mFrameDelay) % (mNumFrames > 0 ? mNumFrames : 1);
    if (!mFrameMap.empty())
        return (frame >= 0 && frame < int(mFrameMap.size())) ? mFrameMap[size_t(frame)] : 0;
    return frame;
}

} // namespace Kivo
