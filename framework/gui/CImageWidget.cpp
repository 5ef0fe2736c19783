/*
 * Leaf widget that shows one image handle: every constructor except the save-reading one disables
 * the widget and sizes it, and Resize keeps the handle's size equal to the widget's. Draw hands
 * the widget's corner to the handle and Update forwards the elapsed time, so the handle holds all
 * drawing and animation state. A template sets the picture, sizes the widget to it, applies flags
 * and drawing values, then the common attributes. Saving writes the base widget and then the
 * handle.
 */
#include "framework/gui/CImageWidget.h"

#include "framework/gui/TemplateValues.h"
#include "framework/serialization/ArchiveExport.h"

#include "engine/core/Saturate.h"

#include <boost/serialization/base_object.hpp>

namespace zr {
namespace gui {
namespace {

// Degrees to radians with the factor templates have always used (180 degrees are 3.1415).
constexpr float kRadiansPerDegree = 3.1415f / 180.0f;

} // namespace

// The handle starts empty; a save fills it.
CImageWidget::CImageWidget() : CBaseWidget(std::string(), 0) { }

CImageWidget::CImageWidget(const std::string& imageId, const std::string& id, uint32_t layer)
    : CBaseWidget(id, layer), mImage(imageId)
{
    Disable(true);
    // The handle's size was set from the picture when it was given, so the widget takes it.
    TakeImageSize();
}

CImageWidget::CImageWidget(const CImage& image, const std::string& id, uint32_t layer)
    : CBaseWidget(id, layer), mImage(image)
{
    Disable(true);
    TakeImageSize();
}

CImageWidget::CImageWidget(const CLoader::CTemplate* t) : CBaseWidget(std::string(), 0)
{
    Disable(true);
    LoadFromTemplate(t);
}

CImageWidget::~CImageWidget() = default;

void CImageWidget::TakeImageSize()
{
    const CIntVector size = mImage.GetSize();
    Resize(float(size.x), float(size.y));
}

void CImageWidget::Draw(Kivo::Graphics* g)
{
    // The widget's corner, or its centre when the handle has center_pos.
    mImage.Draw(g, GetRect().mX, GetRect().mY);
}

void CImageWidget::Update(float elapsed)
{
    mImage.Update(elapsed);
}

const std::string& CImageWidget::GetTypeId() const
{
    static const std::string type("CImageWidget");
    return type;
}

void CImageWidget::Resize(float width, float height)
{
    // The handle is resized first; 10.7 becomes 10 pixels there, while the widget keeps 10.7.
    mImage.Resize(Kivo::PixelOf(width), Kivo::PixelOf(height));
    CBaseWidget::Resize(width, height);
}

void CImageWidget::LoadFromTemplate(const CLoader::CTemplate* t)
{
    if (!t)
        return;
    std::string imageId;
    t->GetAttribute("image", imageId);
    mImage.SetImage(imageId);
    const CIntVector natural = mImage.GetImageSize();
    // Sized to the picture first, so common attributes read later can override the size.
    Resize(float(natural.x), float(natural.y));

    static const struct {
        const char* name;
        int flag;
    } kFlags[] = {{"backward_animation", CImage::backward_animation},
                  {"mirrored", CImage::mirrored},
                  {"stop_animation", CImage::stop_animation},
                  {"box_image", CImage::box_image},
                  {"center_pos", CImage::center_pos}};
    for (const auto& f : kFlags) {
        bool on = false;
        // Flags are only added, never cleared, and only for an attribute read as true.
        if (t->GetAttribute(f.name, on) && on)
            mImage.AddFlags(f.flag);
    }
    float cx = 0, cy = 0;
    const bool hasX = t->GetAttribute("center_pos_x", cx);
    const bool hasY = t->GetAttribute("center_pos_y", cy);
    // Either coordinate alone sets both, with the other as 0.
    if (hasX || hasY)
        mImage.SetCenterPos(cx, cy);
    float value = 0;
    if (t->GetAttribute("angle", value))
        mImage.SetAngle(value * kRadiansPerDegree);
    if (t->GetAttribute("scale", value))
        mImage.SetScale(value);
    Kivo::Color color(0, 0, 0, 255);
    if (t->GetAttribute("color", color))
        mImage.SetColor(color);
    std::string text;
    if (t->GetAttribute("source_rectangle", text)) {
        int r[4] = {0, 0, 0, 0};
        // Read as x, y, width, height; each starts at 0.
        ScanInts(text, r, 4);
        mImage.SetSourceRect(Kivo::Rect(r[0], r[1], r[2], r[3]));
    }
    CBaseWidget::LoadFromTemplate(t);
}

void CImageWidget::SetImage(const std::string& imageId)
{
    mImage.SetImage(imageId);
}

void CImageWidget::SetImage(const CImage& image)
{
    mImage = image;
}

template <class Archive> void CImageWidget::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CBaseWidget>(*this);
    // Base widget first, then the handle; reading follows this order.
    ar& mImage;
}

template void CImageWidget::serialize(serialization::CSaveOArchive&, unsigned);
template void CImageWidget::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CImageWidget)
