#pragma once
// Fades the node's alpha from one value to another over its window; once the window has passed, the
// final alpha is set one more time (so a colour change made meanwhile does not keep a stale alpha).
#include "framework/particles/CParticleAction.h"

namespace zr {
namespace graphics {

class CFadeAction : public CParticleAction {
public:
    CFadeAction();
    CFadeAction(int fromAlpha, int toAlpha);
    void Do(CParticleNode* node, float dt) override;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    int32_t mFrom = 0;
    int32_t mTo = 0;
    bool mEndApplied = false;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CFadeAction, "zr::graphics::CFadeAction")
