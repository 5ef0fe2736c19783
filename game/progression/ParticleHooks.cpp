#include "game/progression/ParticleHooks.h"

#include "framework/particles/ParticleGameHooks.h"
#include "game/board/CShape.h"
#include "game/board/ShapeLoader.h"

#include <memory>

namespace kx {

void InstallParticleGameHooks()
{
    using namespace zr::graphics;
    SetShapePictureProvider([](int shapeId, const Kivo::Color& color) {
        ShapePicture picture;
        // The shape itself makes (and caches) its tinted picture; it is drawn once, at the
        // corner of the particle's picture.
        auto shape = std::make_shared<CShape>(shapeId, color);
        picture.width = int(shape->GetRect().mWidth);
        picture.height = int(shape->GetRect().mHeight);
        picture.draw = [shape](Kivo::Graphics* g) { shape->Draw(g); };
        return picture;
    });
    SetShapeMaskProvider([](int shapeId) { return ShapeLoader_GetMask(shapeId); });
}

} // namespace kx
