#pragma once
// A timed behaviour attached to a particle node: on every update the node calls Do(node, dt) on
// each of its actions in order. The action keeps its own clock (milliseconds since it was
// added, running only while the node runs), decides from its timing mode whether it is active,
// and when it is, changes the node. Scripts create the kinds with their parameters, set the
// timing and hand them to CParticleNode::AddAction, which owns them from then on.
#include "framework/serialization/ExportKeys.h"

#include <boost/serialization/access.hpp>

#include <cstdint>
#include <memory>

namespace zr {
namespace graphics {

class CParticleNode;

class CParticleAction : public std::enable_shared_from_this<CParticleAction> {
public:
    // Written to saves as integers.
    enum TimingMode : int32_t {
        kAlways = 0,   // active on every update
        kWindow = 1,   // active from the start time to the end time (end 0: no end)
        kOnce = 2,     // active on the first update at or after the start time
        kPeriodic = 3, // a window that starts again at its start time once it has passed its end
    };

    CParticleAction() = default;
    CParticleAction(const CParticleAction&) = delete;
    CParticleAction& operator=(const CParticleAction&) = delete;
    virtual ~CParticleAction();
    // Advances the clock by dt milliseconds; the kinds then apply their effect when active.
    virtual void Do(CParticleNode* node, float dt);

    void StartActionTime(float t);
    void EndActionTime(float t);
    void OnceActionTime(float t);
    // The period value is kept and saved; the window alone times the repetition.
    void PeriodActionTime(float period, float start, float end);

    TimingMode GetTimingMode() const { return mMode; }
    float GetTime() const { return mTime; }
    float GetStartTime() const { return mStartTime; }
    float GetEndTime() const { return mEndTime; }

    // Whether a shared pointer owns the action (then it cannot be adopted again).
    bool HasOwner() const { return !weak_from_this().expired(); }

    template <class Archive> void serialize(Archive& ar, unsigned);

protected:
    // The first steps every timed kind shares: the clock moves by dt (a periodic window
    // starts again past its end), then whether the action is active now.
    bool Advance(float dt);
    // How far the clock is through the window: 0 at the start time, 1 at the end time. A
    // window without length (end equal to start) is over at once: 1.
    float Progress() const;
    // A colour channel from a computed value: truncated and held within 0..255 (the blitters take
    // colours unchecked), 0 for a value that is not a number.
    static int ToChannel(float v);

private:
    void AdvanceClock(float dt);

    TimingMode mMode = kAlways;
    float mTime = 0;
    float mStartTime = 0;
    float mEndTime = 0;
    bool mDone = false;
    float mPeriod = 0;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CParticleAction, "zr::graphics::CParticleAction")
