/*
 * Keeps the clock and timing test that the particle actions share. A kind calls Advance once per
 * update, acts only when it returns true, and uses Progress to interpolate.
 */
#include "framework/particles/CParticleAction.h"

#include "framework/serialization/ArchiveExport.h"

namespace zr {
namespace graphics {

CParticleAction::~CParticleAction() = default;

void CParticleAction::Do(CParticleNode*, float dt)
{
    AdvanceClock(dt);
}

void CParticleAction::StartActionTime(float t)
{
    // Either bound switches to window mode, so setting only an end time gives a window from the
    // stored start (0 unless set).
    mMode = kWindow;
    mStartTime = t;
}

void CParticleAction::EndActionTime(float t)
{
    mMode = kWindow;
    mEndTime = t;
}

void CParticleAction::OnceActionTime(float t)
{
    // mDone is left as it is, so an action that has already fired stays done.
    mMode = kOnce;
    mStartTime = t;
}

void CParticleAction::PeriodActionTime(float period, float start, float end)
{
    mMode = kPeriodic;
    mStartTime = start;
    mEndTime = end;
    mPeriod = period;
}

void CParticleAction::AdvanceClock(float dt)
{
    mTime += dt;
    // Past its end, a periodic clock jumps back to the start rather than carrying the overshoot:
    // window 100..500 at time 510 becomes 100.
    if (mMode == kPeriodic && mTime > mEndTime)
        mTime = mStartTime;
}

bool CParticleAction::Advance(float dt)
{
    AdvanceClock(dt);
    if (mTime < 0)
        mTime = 0;
    switch (mMode) {
    case kAlways: return true;
    case kWindow:
    case kPeriodic:
        // Equal nonzero bounds make an empty window; equal zero bounds mean start 0 with no end,
        // which is always active.
        if (mEndTime == mStartTime && mEndTime != 0)
            return false;
        if (mStartTime > mTime)
            return false;
        return !(mTime > mEndTime && mEndTime != 0);
    case kOnce:
        if (mDone || mStartTime > mTime)
            return false;
        mDone = true;
        return true;
    }
    return false; // a mode no operation sets (a damaged save)
}

float CParticleAction::Progress() const
{
    const float length = mEndTime - mStartTime;
    if (length == 0)
        return 1;
    return (mTime - mStartTime) / length;
}

// Example: 127.9 gives 127, -3 gives 0, 300 gives 255.
int CParticleAction::ToChannel(float v)
{
    if (!(v >= 0))
        return 0;
    return v >= 255 ? 255 : int(v);
}

template <class Archive> void CParticleAction::serialize(Archive& ar, unsigned)
{
    // The mode goes through int32_t so the archive sees a plain integer.
    int32_t mode = mMode;
    ar& mTime& mStartTime& mEndTime& mode& mPeriod& mDone;
    mMode = static_cast<TimingMode>(mode);
}

template void CParticleAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CParticleAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CParticleAction)
