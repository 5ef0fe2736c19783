/*
 * Destroys a node that has no particles left, checked only on the action's active updates. Destroy
 * makes the node dead, so its parent removes it at the end of that same update.
 */
#include "framework/particles/CDieOnChildDiesAction.h"

#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>

namespace zr {
namespace graphics {

CDieOnChildDiesAction::CDieOnChildDiesAction() = default;

void CDieOnChildDiesAction::Do(CParticleNode* node, float dt)
{
    // A node that never had children dies on its first active update.
    if (Advance(dt) && node->GetParticleNumber() == 0)
        node->Destroy();
}

template <class Archive> void CDieOnChildDiesAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
}

template void CDieOnChildDiesAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CDieOnChildDiesAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CDieOnChildDiesAction)
