/*
 * Blends the node's alpha between two values across the action's window, then writes the final
 * alpha once after the window ends. The other colour channels keep the values the node holds.
 */
#include "framework/particles/CFadeAction.h"

#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>
namespace zr {
namespace graphics {
namespace {

// Reads the whole colour back and replaces only alpha, so colour set by other actions survives.
void SetAlpha(CParticleNode* node, int alpha)
{
    Kivo::Color c = node->GetColor();
    c.mAlpha = alpha;
    node->SetColor(c);
}

} // namespace

CFadeAction::CFadeAction() = default;

CFadeAction::CFadeAction(int fromAlpha, int toAlpha) : mFrom(fromAlpha), mTo(toAlpha) { }

void CFadeAction::Do(CParticleNode* node, float dt)
{
    if (Advance(dt)) {
        // Example: from 255 to 0 at progress 0.25 gives 191.25, stored as 191.
        SetAlpha(node, ToChannel((float(mTo) - float(mFrom)) * Progress() + float(mFrom)));
    } else if (GetTime() > GetEndTime() && !mEndApplied) {
        mEndApplied = true;
        SetAlpha(node, ToChannel(float(mTo)));
    }
}

template <class Archive> void CFadeAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
    ar& mFrom& mTo& mEndApplied;
}

template void CFadeAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CFadeAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CFadeAction)
