#pragma once
// Moves the node along the straight line from the start point to the end point over its window.
#include "framework/particles/CParticleAction.h"
#include "engine/graphics/KivoVector2.h"

namespace zr {
namespace graphics {

class CLineMoveAction : public CParticleAction {
public:
    CLineMoveAction();
    CLineMoveAction(float x0, float y0, float x1, float y1);
    CLineMoveAction(const Kivo::KivoVector2& from, const Kivo::KivoVector2& to);
    void Do(CParticleNode* node, float dt) override;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    Kivo::KivoVector2 mFrom;
    Kivo::KivoVector2 mTo;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CLineMoveAction, "zr::graphics::CLineMoveAction")
