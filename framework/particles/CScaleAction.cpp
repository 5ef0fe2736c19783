/*
 * Sets the node's scale on each active update from the action's timing. It is linear from mS0 to
 * mS1 by Progress(), or in the periodic mode it rises and falls about the middle of the window.
 */
#include "framework/particles/CScaleAction.h"

#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>

namespace zr {
namespace graphics {

CScaleAction::CScaleAction() = default;

CScaleAction::CScaleAction(float s0, float s1) : mS0(s0), mS1(s1) { }

void CScaleAction::Do(CParticleNode* node, float dt)
{
    if (!Advance(dt))
        return;
    float scale;
    if (GetTimingMode() == kPeriodic) {
        const float half = (GetEndTime() - GetStartTime()) / 2;
        const float d = GetTime() - GetStartTime();
        // Take a window of 0..1000 with s0 1 and s1 2: time 750 gives d 750, folded to 250, so the
        // scale is 1.5. A zero-length window keeps s0.
        scale = half == 0 ? mS0 : mS0 + (d > half ? 2 * half - d : d) * (mS1 - mS0) / half;
    } else {
        scale = mS0 + (mS1 - mS0) * Progress();
    }
    // Results of zero or below are skipped, as SetScale ignores them.
    if (scale > 0)
        node->SetScale(scale);
}

template <class Archive> void CScaleAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
    ar& mS0& mS1;
}

template void CScaleAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CScaleAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CScaleAction)
