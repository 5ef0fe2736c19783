#pragma once
// A particle showing a game shape in a colour: the shape's tinted picture is drawn once into a
// picture of its own, centred on the node's position. The picture comes from the game through
// the shape-picture hook (ParticleGameHooks.h); a saved node draws it again when read back.
#include "framework/particles/CParticleNode.h"

#include <memory>

namespace zr {
namespace graphics {

class CShapeParticleNode : public CParticleNode {
public:
    CShapeParticleNode();
    // Nothing is shown for shape id -1 or the default colour (opaque black).
    CShapeParticleNode(int shapeId, const Kivo::Color& color);
    CShapeParticleNode(EmitterPtr emitter, int shapeId, const Kivo::Color& color, bool eternal);
    ~CShapeParticleNode() override;

    int GetShapeId() const { return mShapeId; }
    const Kivo::Color& GetShapeColor() const { return mShapeColor; }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    void BuildShapeImage();

    std::unique_ptr<Kivo::MemoryImage> mShapeImage;
    int32_t mShapeId = -1;
    Kivo::Color mShapeColor;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CShapeParticleNode, "zr::graphics::CShapeParticleNode")
