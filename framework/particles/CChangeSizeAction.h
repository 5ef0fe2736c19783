#pragma once
// Resizes the node from (w0, h0) to (w1, h1) over its window.
#include "framework/particles/CParticleAction.h"
#include "engine/graphics/KivoVector2.h"

namespace zr {
namespace graphics {

class CChangeSizeAction : public CParticleAction {
public:
    CChangeSizeAction();
    CChangeSizeAction(float w0, float h0, float w1, float h1);
    CChangeSizeAction(const Kivo::KivoVector2& from, const Kivo::KivoVector2& to);
    void Do(CParticleNode* node, float dt) override;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    Kivo::KivoVector2 mFrom;
    Kivo::KivoVector2 mTo;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CChangeSizeAction, "zr::graphics::CChangeSizeAction")
