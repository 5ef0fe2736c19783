/*
 * Steps the node's speed and position forward from its acceleration, with dt in milliseconds
 * turned into seconds.
 */
#include "framework/particles/CMoveAction.h"

#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>

namespace zr {
namespace graphics {

CMoveAction::CMoveAction() = default;

void CMoveAction::Do(CParticleNode* node, float dt)
{
    if (!Advance(dt))
        return;
    // Example: speed (0,0), acceleration (0,200) and dt 16 give f 0.016, speed y 3.2 and a move of
    // 0.0512. Speed changes first, so the move already uses the new speed.
    const float f = dt / 1000;
    Kivo::KivoVector2 speed = node->GetSpeed();
    const Kivo::KivoVector2 accel = node->GetAccel();
    speed.x += accel.x * f;
    speed.y += accel.y * f;
    node->SetSpeed(speed.x, speed.y);
    const Kivo::KivoVector2 p = node->GetPosition();
    node->SetPosition(p.x + f * speed.x, p.y + f * speed.y);
}

template <class Archive> void CMoveAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
}

template void CMoveAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CMoveAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CMoveAction)
