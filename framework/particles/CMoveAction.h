#pragma once
// Moves the node by its own speed, which its acceleration changes: per update, speed += acceleration
// x dt / 1000, then position += speed x dt / 1000.
#include "framework/particles/CParticleAction.h"

namespace zr {
namespace graphics {

class CMoveAction : public CParticleAction {
public:
    CMoveAction();
    void Do(CParticleNode* node, float dt) override;

    template <class Archive> void serialize(Archive& ar, unsigned);
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CMoveAction, "zr::graphics::CMoveAction")
