/*
 * Moves the node along a four-point Bezier curve by the action's Progress(), using
 * CBezierMoveAction::BezierPoint. On each active update the last control point's y is taken from
 * the game's amulet bar, and all four points are saved with the action.
 */
#include "framework/particles/CShapeAmuletMoveAction.h"

#include "framework/particles/CBezierMoveAction.h"
#include "framework/particles/CParticleNode.h"
#include "framework/particles/ParticleGameHooks.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include <boost/serialization/base_object.hpp>

namespace zr {
namespace graphics {

CShapeAmuletMoveAction::CShapeAmuletMoveAction() = default;

CShapeAmuletMoveAction::CShapeAmuletMoveAction(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                                               float y3)
    : mP{{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}}
{
}

CShapeAmuletMoveAction::CShapeAmuletMoveAction(const Kivo::KivoVector2& p0, const Kivo::KivoVector2& p1,
                                               const Kivo::KivoVector2& p2, const Kivo::KivoVector2& p3)
    : mP{p0, p1, p2, p3}
{
}

void CShapeAmuletMoveAction::Do(CParticleNode* node, float dt)
{
    if (!Advance(dt))
        return;
    float barY = 0;
    // When the game reports no target, the node and the stored points stay unchanged for this
    // update.
    if (!GetAmuletTarget(barY))
        return;
    // The bar's y is stored into mP, so it persists between updates and is written to saves; the
    // end x stays as constructed.
    mP[3].y = barY;
    const Kivo::KivoVector2 p = CBezierMoveAction::BezierPoint(mP, Progress());
    node->SetPosition(p.x, p.y);
}

template <class Archive> void CShapeAmuletMoveAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
    ar& mP[0] & mP[1] & mP[2] & mP[3];
}

template void CShapeAmuletMoveAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CShapeAmuletMoveAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CShapeAmuletMoveAction)
