/*
 * Fades a particle node's alpha up from A0 toward A1 over the first half of its window, then back
 * down over the second half. Once the time passes the window's end, the alpha is forced to zero.
 * Only the alpha channel of the node's colour is changed. The two alphas are serialized after the
 * base-class timing.
 */
#include "framework/particles/CCycleFadeAction.h"

#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>

namespace zr {
namespace graphics {

CCycleFadeAction::CCycleFadeAction() = default;

CCycleFadeAction::CCycleFadeAction(float a0, float a1) : mA0(a0), mA1(a1) { }

void CCycleFadeAction::Do(CParticleNode* node, float dt)
{
    // While Advance reports the action as not running and the end is not yet passed, the node is
    // drawn at 255, fully opaque.
    float alpha = 255;
    if (Advance(dt)) {
        const float half = (GetEndTime() - GetStartTime()) / 2;
        const float d = GetTime() - GetStartTime();
        if (half == 0)
            alpha = mA0; // a window without length is over at once, back where it began
        else if (d < half)
            alpha = mA0 + (mA1 - mA0) * d / half;
        else
            alpha = mA0 + (mA1 - mA0) * (GetEndTime() - GetTime()) / half;
    }
    // Past the end the node becomes invisible, whatever Advance reported.
    if (GetTime() > GetEndTime())
        alpha = 0;
    Kivo::Color c = node->GetColor();
    // The float alpha becomes a colour channel only here, after every branch has chosen its value.
    c.mAlpha = ToChannel(alpha);
    node->SetColor(c);
}

template <class Archive> void CCycleFadeAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
    ar& mA0& mA1;
}

template void CCycleFadeAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CCycleFadeAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CCycleFadeAction)
