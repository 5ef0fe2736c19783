#pragma once
// Flies the node along a Bezier curve to the amulet bar: each update the end point's y becomes the
// bar's y as the game reports it (ParticleGameHooks.h). While there is no amulet place the node
// stays where it is.
#include "framework/particles/CParticleAction.h"
#include "engine/graphics/KivoVector2.h"

namespace zr {
namespace graphics {

class CShapeAmuletMoveAction : public CParticleAction {
public:
    CShapeAmuletMoveAction();
    CShapeAmuletMoveAction(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
    CShapeAmuletMoveAction(const Kivo::KivoVector2& p0, const Kivo::KivoVector2& p1, const Kivo::KivoVector2& p2,
                           const Kivo::KivoVector2& p3);
    void Do(CParticleNode* node, float dt) override;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    Kivo::KivoVector2 mP[4];
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CShapeAmuletMoveAction, "zr::graphics::CShapeAmuletMoveAction")
