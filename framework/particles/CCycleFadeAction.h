#pragma once
// Fades the node's alpha from a0 to a1 over the first half of its window and back over the second.
// Outside the window the node is opaque, and past the end of the window invisible.
#include "framework/particles/CParticleAction.h"

namespace zr {
namespace graphics {

class CCycleFadeAction : public CParticleAction {
public:
    CCycleFadeAction();
    CCycleFadeAction(float a0, float a1);
    void Do(CParticleNode* node, float dt) override;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    float mA0 = 0;
    float mA1 = 0;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CCycleFadeAction, "zr::graphics::CCycleFadeAction")
