#pragma once
// Puts the node on a random visible pixel (alpha above 0) of a shape's mask picture, each time it is
// active; the game names the mask (ParticleGameHooks.h). A mask without a visible pixel, or none
// at all, leaves the node where it is.
#include "framework/particles/CParticleAction.h"

namespace zr {
namespace graphics {

class CMaskMoveAction : public CParticleAction {
public:
    CMaskMoveAction();
    explicit CMaskMoveAction(int shapeId);
    void Do(CParticleNode* node, float dt) override;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    int32_t mShapeId = -1;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CMaskMoveAction, "zr::graphics::CMaskMoveAction")
