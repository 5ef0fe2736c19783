/*
 * Moves a particle node along a cubic Bezier curve. Each Do call first advances the action's clock
 * through the base class, and only while Advance reports the action as running does it evaluate
 * the curve at Progress() and place the node there. The four control points are the class's only
 * state of its own. They are serialized after the base-class part, so an archive holds both the
 * timing and the curve.
 */
#include "framework/particles/CBezierMoveAction.h"

#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include <boost/serialization/base_object.hpp>

namespace zr {
namespace graphics {

// Leaves the control points default-constructed; the serialize path fills them in when loading.
CBezierMoveAction::CBezierMoveAction() = default;

CBezierMoveAction::CBezierMoveAction(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3)
    : mP{{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}}
{
}

CBezierMoveAction::CBezierMoveAction(const Kivo::KivoVector2& p0, const Kivo::KivoVector2& p1,
                                     const Kivo::KivoVector2& p2, const Kivo::KivoVector2& p3)
    : mP{p0, p1, p2, p3}
{
}

void CBezierMoveAction::Do(CParticleNode* node, float dt)
{
    // When Advance returns false nothing is set, so the node keeps whatever position it already
    // had.
    if (!Advance(dt))
        return;
    const Kivo::KivoVector2 p = BezierPoint(mP, Progress());
    node->SetPosition(p.x, p.y);
}

// Bernstein weights (1-t)^3, 3t(1-t)^2, 3t^2(1-t) and t^3 always sum to 1. At t = 0.5 they are
// 0.125, 0.375, 0.375 and 0.125, which puts the point nearest the two middle control points. t is
// not clamped here.
Kivo::KivoVector2 CBezierMoveAction::BezierPoint(const Kivo::KivoVector2 (&p)[4], float t)
{
    const float u = 1 - t;
    const float a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
    return Kivo::KivoVector2(p[0].x * a + p[1].x * b + p[2].x * c + p[3].x * d,
                             p[0].y * a + p[1].y * b + p[2].y * c + p[3].y * d);
}

template <class Archive> void CBezierMoveAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
    // The points are written and read in the same order, so saving and loading must keep this
    // sequence.
    ar& mP[0] & mP[1] & mP[2] & mP[3];
}

template void CBezierMoveAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CBezierMoveAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CBezierMoveAction)
