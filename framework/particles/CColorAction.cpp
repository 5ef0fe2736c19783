/*
 * Tints a particle node's red, green and blue between two colours on each Do call, while Advance
 * reports the action as running. The node's own alpha is kept. The period, the two colours and the
 * base-class timing are serialized together.
 */
#include "framework/particles/CColorAction.h"

#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include <boost/serialization/base_object.hpp>
#include <algorithm>
#include <cmath>

namespace zr {
namespace graphics {

CColorAction::CColorAction() = default;

CColorAction::CColorAction(const Kivo::Color& c0, const Kivo::Color& c1, float period)
    : mPeriod(period), mC0(c0), mC1(c1)
{
}

void CColorAction::Do(CParticleNode* node, float dt)
{
    if (!Advance(dt))
        return;
    // With a period the phase uses GetTime() directly, and 6.283 is close to 2π. At time 0, cos is
    // 1, so e is 0. At half the period, cos is -1, so e is 1.
    float e = mPeriod == 0 ? Progress() : 1 - (float(std::cos(GetTime() / mPeriod * 6.283f)) + 1) * 0.5f;
    // Clamping keeps float error in the cosine from pushing e outside 0 to 1 before channels are
    // mixed.
    e = std::clamp(e, 0.0f, 1.0f);
    // Mixes a single channel. At e = 0.5 from 0 to 200 this gives 100.
    auto mix = [e](int a, int b) { return ToChannel(e * (float(b) - float(a)) + float(a)); };
    // The alpha is read back and reused, so fades set by other actions survive this one.
    const Kivo::Color own = node->GetColor();
    node->SetColor(
        Kivo::Color(mix(mC0.mRed, mC1.mRed), mix(mC0.mGreen, mC1.mGreen), mix(mC0.mBlue, mC1.mBlue), own.mAlpha));
}

template <class Archive> void CColorAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
    ar& mPeriod& mC0& mC1;
}

template void CColorAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CColorAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CColorAction)
