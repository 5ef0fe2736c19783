/*
 * Places the node on each active update at mFrom plus a rotated offset. The offset shrinks or
 * grows with Progress(), and it turns by an angle that advances at mSpeed radians per second. The
 * start angle comes from the direction between the two points. The current angle is saved, so a
 * loaded spiral goes on where it stopped.
 */
#include "framework/particles/CSpiralMoveAction.h"

#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include <boost/serialization/base_object.hpp>
#include <cmath>

namespace zr {
namespace graphics {

CSpiralMoveAction::CSpiralMoveAction() = default;

CSpiralMoveAction::CSpiralMoveAction(float x0, float y0, float x1, float y1, float angularSpeed, bool inward)
    : mFrom(x0, y0), mTo(x1, y1), mSpeed(angularSpeed), mInward(inward)
{
    mAngle = StartAngle();
}

CSpiralMoveAction::CSpiralMoveAction(const Kivo::KivoVector2& from, const Kivo::KivoVector2& to, float angularSpeed,
                                     bool inward)
    : mFrom(from), mTo(to), mSpeed(angularSpeed), mInward(inward)
{
    mAngle = StartAngle();
}

void CSpiralMoveAction::Do(CParticleNode* node, float dt)
{
    if (!Advance(dt))
        return;
    mAngle += dt * mSpeed / 1000;
    const float c = float(std::cos(mAngle)), s = float(std::sin(mAngle));
    const float h = Progress();
    float a, b;
    // Inward, from (0,0) to (100,0) at progress 0.5, the offset is (50,0) before turning; outward,
    // it points from mTo to mFrom and grows from zero.
    if (mInward) {
        a = (mTo.x - mFrom.x) * (1 - h);
        b = (mTo.y - mFrom.y) * (1 - h);
    } else {
        a = (mFrom.x - mTo.x) * h;
        b = (mFrom.y - mTo.y) * h;
    }
    node->SetPosition(mFrom.x + c * a - s * b, mFrom.y + s * a + c * b);
}

float CSpiralMoveAction::StartAngle() const
{
    // Equal x values would divide by zero, so one of two fixed angles is used, chosen by direction
    // and mode.
    if (mTo.x == mFrom.x) {
        const bool up = mInward ? mFrom.y >= mTo.y : mFrom.y <= mTo.y;
        return up ? 1.5707963f : 4.712389f;
    }
    return float(std::atan((mTo.y - mFrom.y) / (mTo.x - mFrom.x)));
}

template <class Archive> void CSpiralMoveAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
    ar& mFrom& mTo& mSpeed& mInward& mAngle;
}

template void CSpiralMoveAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CSpiralMoveAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CSpiralMoveAction)
