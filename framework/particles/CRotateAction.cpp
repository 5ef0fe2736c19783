/*
 * Advances the node's angle at mRate radians per second on each active update, and wraps it back
 * by kTurn once it passes that value in the direction of turning.
 */
#include "framework/particles/CRotateAction.h"

#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>

namespace zr {
namespace graphics {
namespace {

constexpr float kTurn = 6.283f;

} // namespace

CRotateAction::CRotateAction() = default;

CRotateAction::CRotateAction(float rate) : mRate(rate) { }

void CRotateAction::Do(CParticleNode* node, float dt)
{
    if (!Advance(dt))
        return;
    // dt is in milliseconds: rate 2 and dt 16 add 0.032.
    float angle = node->GetAngle() + dt * mRate / 1000;
    // Only one kTurn is taken off per update, and only on the side the rate turns toward.
    if (mRate > 0 && angle >= kTurn)
        angle -= kTurn;
    else if (mRate < 0 && angle <= -kTurn)
        angle += kTurn;
    node->SetAngle(angle);
}

template <class Archive> void CRotateAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
    ar& mRate;
}

template void CRotateAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CRotateAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CRotateAction)
