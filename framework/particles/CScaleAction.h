#pragma once
// Scales the node from s0 to s1 over its window; in the periodic mode up to s1 by the middle of the
// window and back down to s0 by its end.
#include "framework/particles/CParticleAction.h"

namespace zr {
namespace graphics {

class CScaleAction : public CParticleAction {
public:
    CScaleAction();
    CScaleAction(float s0, float s1);
    void Do(CParticleNode* node, float dt) override;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    float mS0 = 1;
    float mS1 = 1;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CScaleAction, "zr::graphics::CScaleAction")
