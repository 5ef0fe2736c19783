#pragma once
// Moves the node along the cubic Bezier curve P0..P3 over its window: at P0 at the start time, at P3
// at the end time.
#include "framework/particles/CParticleAction.h"
#include "engine/graphics/KivoVector2.h"

namespace zr {
namespace graphics {

class CBezierMoveAction : public CParticleAction {
public:
    CBezierMoveAction();
    CBezierMoveAction(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3);
    CBezierMoveAction(const Kivo::KivoVector2& p0, const Kivo::KivoVector2& p1, const Kivo::KivoVector2& p2,
                      const Kivo::KivoVector2& p3);
    void Do(CParticleNode* node, float dt) override;
    // The point at t (0 to 1) of the cubic curve through p[0]..p[3].
    static Kivo::KivoVector2 BezierPoint(const Kivo::KivoVector2 (&p)[4], float t);

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    Kivo::KivoVector2 mP[4];
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CBezierMoveAction, "zr::graphics::CBezierMoveAction")
