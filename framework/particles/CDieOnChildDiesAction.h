#pragma once
// Destroys the node once it has no children left: a burst node that ends with its last spark.
#include "framework/particles/CParticleAction.h"

namespace zr {
namespace graphics {

class CDieOnChildDiesAction : public CParticleAction {
public:
    CDieOnChildDiesAction();
    void Do(CParticleNode* node, float dt) override;

    template <class Archive> void serialize(Archive& ar, unsigned);
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CDieOnChildDiesAction, "zr::graphics::CDieOnChildDiesAction")
