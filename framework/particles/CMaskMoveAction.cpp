/*
 * On each active update, asks the game for a shape's mask name and finds that image among the GUI
 * resources. It then moves the node to a randomly picked pixel whose top byte is not zero.
 */
#include "framework/particles/CMaskMoveAction.h"

#include "framework/gui/ResourceAccess.h"
#include "framework/particles/CParticleNode.h"
#include "framework/particles/ParticleGameHooks.h"
#include "framework/serialization/ArchiveExport.h"

#include "engine/graphics/MemoryImage.h"

#include <boost/serialization/base_object.hpp>
#include <cstdlib>
#include <string>

namespace zr {
namespace graphics {
namespace {

// Scans count 32-bit pixels in a line and treats the top byte as alpha.
bool HasVisiblePixel(const uint32_t* bits, long count)
{
    for (long i = 0; i < count; ++i)
        if (bits[i] >> 24)
            return true;
    return false;
}

} // namespace

CMaskMoveAction::CMaskMoveAction() = default;

CMaskMoveAction::CMaskMoveAction(int shapeId) : mShapeId(shapeId) { }

void CMaskMoveAction::Do(CParticleNode* node, float dt)
{
    if (!Advance(dt))
        return;
    const std::string mask = GetShapeMask(mShapeId);
    // Nothing happens before a resource manager exists or when the game gives no mask.
    if (mask.empty() || !gui::g_ResourceManager)
        return;
    // Only an in-memory image gives pixel access; any other kind of image leaves the node in
    // place.
    auto* picture = dynamic_cast<Kivo::MemoryImage*>(gui::FindImageById(mask));
    const uint32_t* bits = picture ? picture->GetPixelBits() : nullptr;
    const int w = picture ? picture->GetWidth() : 0;
    const int h = picture ? picture->GetHeight() : 0;
    if (!bits || w <= 0 || h <= 0)
        return;
    // Random picks until a visible pixel comes up; after as many misses as there are pixels the
    // picture is searched once, so a mask with nothing visible ends the move.
    const long pixels = long(w) * h;
    // Example: a 10x10 mask has 100 pixels. After 100 misses the whole picture is scanned once; if
    // a visible pixel exists, random picks go on until one is hit.
    for (long misses = 0;; ++misses) {
        if (misses == pixels && !HasVisiblePixel(bits, pixels))
            return;
        const int x = std::rand() % w;
        const int y = std::rand() % h;
        // Pixels are stored row by row, w to a row.
        if (bits[long(y) * w + x] >> 24) {
            node->SetPosition(float(x), float(y));
            return;
        }
    }
}

template <class Archive> void CMaskMoveAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
    ar& mShapeId;
}

template void CMaskMoveAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CMaskMoveAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CMaskMoveAction)
