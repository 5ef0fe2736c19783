/*
 * Keeps each of the three game callbacks in a function-local static that starts as its do-nothing
 * default on first use, so a Get call made before the game installs anything, even during static
 * initialisation, still has something to call; each Set replaces that static and each Get forwards
 * to it.
 */
#include "framework/particles/ParticleGameHooks.h"

#include <utility>

namespace zr {
namespace graphics {
namespace {

ShapePicture NoPicture(int, const Kivo::Color&)
{
    return ShapePicture();
}

std::string NoMask(int)
{
    return std::string();
}

bool NoAmuletPlace(float&)
{
    return false;
}

ShapePictureProvider& PictureProvider()
{
    static ShapePictureProvider provider = NoPicture;
    return provider;
}

ShapeMaskProvider& MaskProvider()
{
    static ShapeMaskProvider provider = NoMask;
    return provider;
}

AmuletTargetProvider& AmuletProvider()
{
    static AmuletTargetProvider provider = NoAmuletPlace;
    return provider;
}

} // namespace

void SetShapePictureProvider(ShapePictureProvider provider)
{
    // An empty std::function tests false. Storing the default in its place means Get never calls
    // an empty function, which would throw std::bad_function_call.
    PictureProvider() = provider ? std::move(provider) : ShapePictureProvider(NoPicture);
}

void SetShapeMaskProvider(ShapeMaskProvider provider)
{
    MaskProvider() = provider ? std::move(provider) : ShapeMaskProvider(NoMask);
}

void SetAmuletTargetProvider(AmuletTargetProvider provider)
{
    AmuletProvider() = provider ? std::move(provider) : AmuletTargetProvider(NoAmuletPlace);
}

ShapePicture GetShapePicture(int shapeId, const Kivo::Color& color)
{
    return PictureProvider()(shapeId, color);
}

std::string GetShapeMask(int shapeId)
{
    return MaskProvider()(shapeId);
}

bool GetAmuletTarget(float& y)
{
    return AmuletProvider()(y);
}

} // namespace graphics
} // namespace zr
