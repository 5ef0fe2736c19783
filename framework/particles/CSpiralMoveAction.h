#pragma once
// Moves the node along a spiral about (x0, y0) over its window, turning at the angular speed
// (radians per second): inward it closes from the distance of (x1, y1) onto (x0, y0) by the end of
// the window, outward it opens from (x0, y0) to that distance.
#include "framework/particles/CParticleAction.h"
#include "engine/graphics/KivoVector2.h"

namespace zr {
namespace graphics {

class CSpiralMoveAction : public CParticleAction {
public:
    CSpiralMoveAction();
    CSpiralMoveAction(float x0, float y0, float x1, float y1, float angularSpeed, bool inward = true);
    CSpiralMoveAction(const Kivo::KivoVector2& from, const Kivo::KivoVector2& to, float angularSpeed,
                      bool inward = true);
    void Do(CParticleNode* node, float dt) override;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    float StartAngle() const;
    Kivo::KivoVector2 mFrom;
    Kivo::KivoVector2 mTo;
    float mSpeed = 0;
    bool mInward = true;
    float mAngle = 0;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CSpiralMoveAction, "zr::graphics::CSpiralMoveAction")
