/*
 * Resizes a particle node linearly between two sizes while its action window runs. Advance and
 * Progress come from the base class. The from and to sizes are serialized after the base-class
 * part.
 */
#include "framework/particles/CChangeSizeAction.h"

#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include <boost/serialization/base_object.hpp>

namespace zr {
namespace graphics {

// Leaves both sizes default-constructed for loading from an archive.
CChangeSizeAction::CChangeSizeAction() = default;

CChangeSizeAction::CChangeSizeAction(float w0, float h0, float w1, float h1) : mFrom(w0, h0), mTo(w1, h1) { }

CChangeSizeAction::CChangeSizeAction(const Kivo::KivoVector2& from, const Kivo::KivoVector2& to) : mFrom(from), mTo(to)
{
}

void CChangeSizeAction::Do(CParticleNode* node, float dt)
{
    if (!Advance(dt))
        return;
    const float t = Progress();
    // Each axis is interpolated on its own. From (10, 20) to (30, 20) at progress 0.25 gives (15,
    // 20). A smaller target size shrinks the node.
    node->SetSize(mFrom.x + (mTo.x - mFrom.x) * t, mFrom.y + (mTo.y - mFrom.y) * t);
}

template <class Archive> void CChangeSizeAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
    ar& mFrom& mTo;
}

template void CChangeSizeAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CChangeSizeAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CChangeSizeAction)
