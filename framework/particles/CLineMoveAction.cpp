/*
 * Puts the node on the line between two points at the action's progress, replacing its position
 * rather than adding to it.
 */
#include "framework/particles/CLineMoveAction.h"

#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include <boost/serialization/base_object.hpp>

namespace zr {
namespace graphics {

CLineMoveAction::CLineMoveAction() = default;

CLineMoveAction::CLineMoveAction(float x0, float y0, float x1, float y1) : mFrom(x0, y0), mTo(x1, y1) { }

CLineMoveAction::CLineMoveAction(const Kivo::KivoVector2& from, const Kivo::KivoVector2& to) : mFrom(from), mTo(to) { }

void CLineMoveAction::Do(CParticleNode* node, float dt)
{
    if (!Advance(dt))
        return;
    // Example: from (0,0) to (100,50), window 0..1000 ms, time 250 gives t 0.25 and position
    // (25,12.5). In the default always mode the window has no length, so t is 1 and the node sits
    // on the end point.
    const float t = Progress();
    node->SetPosition(mFrom.x + (mTo.x - mFrom.x) * t, mFrom.y + (mTo.y - mFrom.y) * t);
}

template <class Archive> void CLineMoveAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
    ar& mFrom& mTo;
}

template void CLineMoveAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CLineMoveAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CLineMoveAction)
