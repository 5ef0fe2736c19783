/*
 * Builds a shape particle's picture once, from the drawing callback that the game's shape-picture
 * hook returns, into an image the node owns and then shows. The constructors that take a shape
 * build it at once; a loaded node builds it after its id and colour are read.
 */
#include "framework/particles/CShapeParticleNode.h"

#include "framework/particles/ParticleGameHooks.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/graphics/MemoryImage.h"

#include <boost/serialization/base_object.hpp>

#include <utility>

namespace zr {
namespace graphics {

CShapeParticleNode::CShapeParticleNode() = default;

CShapeParticleNode::CShapeParticleNode(int shapeId, const Kivo::Color& color) : mShapeId(shapeId), mShapeColor(color)
{
    BuildShapeImage();
}

CShapeParticleNode::CShapeParticleNode(EmitterPtr emitter, int shapeId, const Kivo::Color& color, bool eternal)
    : CParticleNode(std::move(emitter), eternal), mShapeId(shapeId), mShapeColor(color)
{
    BuildShapeImage();
}

CShapeParticleNode::~CShapeParticleNode() = default;

void CShapeParticleNode::BuildShapeImage()
{
    // An existing picture ends the call, so a second call is harmless; id -1 or the default colour
    // leave the node without a picture.
    if (mShapeId == -1 || mShapeColor == Kivo::Color() || mShapeImage)
        return;
    const ShapePicture picture = GetShapePicture(mShapeId, mShapeColor);
    // A missing drawing callback means the game gives no picture for this shape and colour.
    if (!picture.draw)
        return;
    mShapeImage = RenderPicture(picture.width, picture.height, picture.draw);
    if (mShapeImage)
        ShowRenderedPicture(mShapeImage.get());
}

template <class Archive> void CShapeParticleNode::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleNode>(*this);
    ar& mShapeId& mShapeColor;
    if (Archive::is_loading::value)
        BuildShapeImage();
}

template void CShapeParticleNode::serialize(serialization::CSaveOArchive&, unsigned);
template void CShapeParticleNode::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CShapeParticleNode)
