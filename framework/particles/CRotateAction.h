#pragma once
// Turns the node at a steady rate (radians per second), keeping the angle within one turn either way.
#include "framework/particles/CParticleAction.h"

namespace zr {
namespace graphics {

class CRotateAction : public CParticleAction {
public:
    CRotateAction();
    explicit CRotateAction(float rate);
    void Do(CParticleNode* node, float dt) override;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    float mRate = 0;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CRotateAction, "zr::graphics::CRotateAction")
