/*
 * Implements the plain shape and a process-wide cache of tinted pictures keyed by id and colour.
 * LoadImages looks for a cached picture of the same id and colour; on a miss it tints a copy of
 * the catalogue picture and caches it. ShowPicture then points the image widget at the picture and
 * sizes the shape to it. mTinted holds a share of the picture, so shapes already showing one keep
 * it after PurgeShapes. Draw paints the image at the rect corner, then the children.
 */
#include "game/board/CShape.h"

#include "game/board/BoardServices.h"
#include "game/board/ShapeLoader.h"

#include "framework/gui/ResourceAccess.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <boost/serialization/base_object.hpp>

#include <list>
#include <map>

namespace kx {
namespace {

// One cache entry: a colour and the picture tinted with it.
struct CachedPicture {
    Kivo::Color color;
    std::shared_ptr<Kivo::MemoryImage> picture;
};

// Tinted pictures by shape id; the colours of one id are few, so each list is searched.
std::map<int, std::list<CachedPicture>>& ShapeImageCache()
{
    // Built on first use; PurgeShapes empties it.
    static std::map<int, std::list<CachedPicture>> cache;
    return cache;
}

} // namespace

CShape::CShape() = default;

CShape::CShape(int shapeId, int red, int green, int blue, int alpha)
    : CShape(shapeId, Kivo::Color(red, green, blue, alpha))
{
}

CShape::CShape(int shapeId, const Kivo::Color& color) : mShapeId(shapeId), mColor(color)
{
    // Id -1 loads nothing, so such a shape keeps no picture and a size of 0 x 0.
    if (shapeId != -1)
        LoadImages();
}

CShape::~CShape() = default;

void CShape::ShowPicture(const std::shared_ptr<Kivo::MemoryImage>& picture)
{
    // Raw pointers are compared, so showing the same picture again keeps the image's source rect
    // and size.
    if (mImage.GetImage() != picture.get()) {
        // A picture of another size is drawn at its own size, not at the old one's.
        mImage.SetSourceRect(Kivo::Rect());
        mImage.Resize(0, 0);
        mImage.SetImage(picture.get());
    }
    // This share keeps the picture alive while the widget draws it, even after the cache lets it
    // go.
    mTinted = picture;
    const zr::gui::CIntVector size = mImage.GetImageSize();
    // The shape's rect takes the picture's size.
    Resize(float(size.x), float(size.y));
}

void CShape::LoadImages()
{
    std::map<int, std::list<CachedPicture>>& cache = ShapeImageCache();
    auto entries = cache.find(mShapeId);
    // A hit needs the exact colour, alpha included; another alpha of the same id makes a picture
    // of its own.
    if (entries != cache.end())
        for (const CachedPicture& entry : entries->second)
            if (entry.color == mColor) {
                ShowPicture(entry.picture);
                return;
            }
    const std::string name = ShapeLoader_GetImage(GetShapeID());
    // An id without a picture name, an image that is not found or a failed tint leaves the
    // picture, size and cache as they were, so the next call tries again.
    if (name.empty())
        return;
    Kivo::Image* source = zr::gui::FindImageById(name);
    if (!source)
        return;
    std::shared_ptr<Kivo::MemoryImage> tinted = MakeTintedCopy(source, mColor);
    if (!tinted)
        return;
    // operator[] creates the list for an id seen for the first time.
    cache[mShapeId].push_back({mColor, tinted});
    ShowPicture(tinted);
}

void CShape::Draw(Kivo::Graphics* g)
{
    g->SaveState();
    // Translating to the rect corner lets the image draw at 0,0.
    g->Translate(GetRect().mX, GetRect().mY);
    mImage.Draw(g, 0, 0);
    g->RestoreState();
    CWidgetComposition::Draw(g);
}

void CShape::UpdateFrame(float elapsed)
{
    CWidgetComposition::UpdateFrame(elapsed);
}

int CShape::GetShapeID() const
{
    return mShapeId;
}

bool CShape::IsEqualID(int id) const
{
    return id == mShapeId;
}

void CShape::OnInsertShape() { }

void CShape::OnPickupShape() { }

std::string CShape::GetType() const
{
    return "CShape";
}

template <class Archive> void CShape::serialize(Archive& ar, unsigned)
{
    // mColor and mShapeId are read before LoadImages below uses them; this field order is the save
    // format.
    ar& mColor& mShapeId& mImage& mBonusScore;
    // The picture is made again before the widget part (with its rectangle) is read.
    if (Archive::is_loading::value && mShapeId != -1)
        LoadImages();
    ar& boost::serialization::base_object<zr::gui::CWidgetComposition>(*this);
}

template void CShape::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CShape::serialize(zr::serialization::CSaveIArchive&, unsigned);

void PurgeShapes()
{
    // Shapes keep their pictures through mTinted; new shapes of the same id and colour make fresh
    // ones.
    ShapeImageCache().clear();
}

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CShape)
