#pragma once
// Blends the node's red, green and blue from c0 to c1 over its window, or, with a period (milliseconds),
// back and forth along a cosine: c0 at 0, c1 at half the period, c0 again at the period. The alpha
// stays the node's own.
#include "framework/particles/CParticleAction.h"
#include "engine/graphics/Color.h"

namespace zr {
namespace graphics {

class CColorAction : public CParticleAction {
public:
    CColorAction();
    CColorAction(const Kivo::Color& c0, const Kivo::Color& c1, float period);
    void Do(CParticleNode* node, float dt) override;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    float mPeriod = 0;
    Kivo::Color mC0;
    Kivo::Color mC1;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CColorAction, "zr::graphics::CColorAction")
