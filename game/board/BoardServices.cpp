#include "game/board/BoardServices.h"

#include "engine/app/KivoAppBase.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/Color.h"

namespace kx {

std::shared_ptr<Kivo::MemoryImage> MakeTintedCopy(Kivo::Image* image, const Kivo::Color& color)
{
    if (!image || !Kivo::gApp)
        return nullptr;
    return std::shared_ptr<Kivo::MemoryImage>(Kivo::gApp->CreateTintedCopy(image, color));
}

bool DrawsIn3D()
{
    return Kivo::gApp && Kivo::gApp->Is3DAccelerated();
}

} // namespace kx
