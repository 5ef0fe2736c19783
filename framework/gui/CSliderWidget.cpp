/*
 * Builds a horizontal slider from a track image, a thumb image and a caption above them, with the
 * value kept between 0 and 1. Both images are children whose parent is the slider: a press on the
 * track inside its insets sets the value from the press point, and dragging the thumb sets it from
 * the thumb's position. SetValue clamps, calls PlaceThumb, which turns the value into an x inside
 * the insets, and reports "value_changed" to the slider's parent. Resize and SetLabelDistance keep
 * the thumb and the caption placed, and a template rebuilds all three parts.
 */
#include "framework/gui/CSliderWidget.h"

#include "framework/gui/CCursorManager.h"
#include "framework/gui/TemplateValues.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <algorithm>
#include <cmath>

namespace zr {
namespace gui {
namespace {

constexpr int kDragCursor = 2;
// The caption sizes itself to its text and stays on one line.
constexpr int kCaptionFlags = CLabelWidget::fit_size | CLabelWidget::single_line;

CSliderWidget* SliderOf(const CBaseWidget& part)
{
    // Null when the part has no parent or its parent is not a slider; callers then skip the value
    // update.
    return dynamic_cast<CSliderWidget*>(part.GetParent());
}

} // namespace

// ---------------------------------------------------------------- CThumbImage

CSliderWidget::CThumbImage::CThumbImage(const CImage& image, const CInsets<float>& insets)
    : CImageWidget(image, std::string(), 0), mInsets(insets)
{
    Disable(false);
}

CSliderWidget::CThumbImage::CThumbImage() = default;

bool CSliderWidget::CThumbImage::MouseDown(int x, int y, int button, int)
{
    // Over-state is recomputed on every press, even ones that are not taken.
    mOver = Inside(float(x), float(y));
    if (button != 0 || !mOver)
        return false;
    mDragging = true;
    // Offset from the press point to the thumb's left edge, so the thumb does not jump to the
    // cursor while dragged.
    mGrabOffset = GetRect().mX - float(x);
    return true;
}

void CSliderWidget::CThumbImage::MouseDrag(int x, int)
{
    mOver = false;
    if (!mDragging)
        return;
    mOver = true;
    CSliderWidget* slider = SliderOf(*this);
    if (!slider)
        return;
    float position = mGrabOffset + float(x) - mInsets.left;
    // Travel left for the thumb: slider 200 wide, insets 10 and 10, thumb 20 gives 160; a position
    // of 80 yields value 0.5.
    const float range = slider->GetRect().mWidth - mInsets.left - mInsets.right - GetRect().mWidth;
    if (position < 0)
        position = 0;
    if (position > range)
        position = range;
    MoveTo(position, GetRect().mY);
    // SetValue places the thumb again through PlaceThumb, at value * range + left inset.
    slider->SetValue(range != 0 ? position / range : 0.0f);
}

void CSliderWidget::CThumbImage::MouseUp(int x, int y, int button)
{
    mOver = Inside(float(x), float(y));
    if (button == 0)
        mDragging = false;
}

void CSliderWidget::CThumbImage::MouseMove(int x, int y)
{
    mOver = Inside(float(x), float(y));
    // Any move event without a held button ends a drag that missed its release.
    mDragging = false; // moved without a button held
    if (mOver)
        CCursorManager::Instance().SetCursor(kDragCursor, false);
}

template <class Archive> void CSliderWidget::CThumbImage::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CImageWidget>(*this);
    // The member order here is the archive layout for both directions.
    ar& mDragging& mGrabOffset& mOver& mInsets;
}

// ---------------------------------------------------------------- CSliderImage

CSliderWidget::CSliderImage::CSliderImage(const CImage& image, const CInsets<float>& insets)
    : CImageWidget(image, std::string(), 0), mInsets(insets)
{
    Disable(false);
    // The track image is flagged as a box image before any size is taken from it.
    GetImage().AddFlags(CImage::box_image);
}

CSliderWidget::CSliderImage::CSliderImage() = default;

bool CSliderWidget::CSliderImage::MouseDown(int x, int y, int button, int)
{
    if (button != 0)
        return false;
    const Kivo::FRect& r = GetRect();
    const float x0 = mInsets.left + r.mX, y0 = mInsets.top + r.mY;
    const float width = r.mWidth - mInsets.left - mInsets.right;
    const float height = r.mHeight - mInsets.top - mInsets.bottom;
    const float fx = float(x), fy = float(y);
    // Presses in the inset border are ignored; only the inner area maps to values.
    if (fx < x0 || fx > x0 + width || fy < y0 || fy > y0 + height)
        return false;
    if (CSliderWidget* slider = SliderOf(*this))
        slider->SetValue(width != 0 ? (fx - x0) / width : 0.0f);
    // The value is set, yet the press is still reported as not taken.
    return false;
}

template <class Archive> void CSliderWidget::CSliderImage::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CImageWidget>(*this);
    ar& mInsets;
}

// ---------------------------------------------------------------- CSliderWidget

CSliderWidget::CSliderWidget() = default;

CSliderWidget::CSliderWidget(const CImage& slider, const CImage& thumb, const CFont& labelFont,
                             const std::string& labelText, const CInsets<float>& insets, const std::string& id,
                             uint32_t layer)
    : CWidgetComposition(id, layer), mInsets(insets)
{
    mThumb = std::make_shared<CThumbImage>(thumb, insets);
    mSliderImage = std::make_shared<CSliderImage>(slider, insets);
    mLabel = std::make_shared<CLabelWidget>(labelFont, labelText, kCaptionFlags, std::string(), 0);
    mLabel->SetJustification(0);
    AddWidget(mSliderImage);
    AddWidget(mLabel);
    // The thumb is added after the track and the caption.
    AddWidget(mThumb);
    const CIntVector size = mSliderImage->GetImage().GetImageSize();
    // The slider takes the track picture's size, which also places the thumb and the caption.
    Resize(float(size.x), float(size.y));
}

CSliderWidget::CSliderWidget(const CLoader::CTemplate* t)
{
    // A caption until the template gives one; it is no child.
    mLabel = std::make_shared<CLabelWidget>(CFont(), std::string(), 0, std::string(), 0);
    LoadFromTemplate(t);
}

CSliderWidget::~CSliderWidget()
{
    mLabel.reset();
    mSliderImage.reset();
    mThumb.reset();
}

const std::string& CSliderWidget::GetTypeId() const
{
    static const std::string type("CSliderWidget");
    return type;
}

void CSliderWidget::PlaceThumb()
{
    if (!mThumb)
        return;
    // Same travel as during a drag; the left inset shifts value 0 to the track's inner edge.
    const float range = GetRect().mWidth - mInsets.left - mInsets.right - mThumb->GetRect().mWidth;
    mThumb->MoveTo(mValue * range + mInsets.left, mThumb->GetRect().mY);
}

void CSliderWidget::PlaceLabel()
{
    if (!mLabel)
        return;
    const Kivo::FRect& l = mLabel->GetRect();
    // Centred over the slider and raised above it: width 200, caption 60 by 16, distance 4 gives
    // (70, -20).
    mLabel->MoveTo((GetRect().mWidth - l.mWidth) * 0.5f, -l.mHeight - float(mLabelDistance));
}

void CSliderWidget::SetValue(float value)
{
    // The negated test sends NaN and negatives to 0.
    if (!(value >= 0)) // also NaN
        value = 0;
    else if (value > 1)
        value = 1;
    mValue = value;
    PlaceThumb();
    // The parent is told on every call, whether the value moved or not.
    if (CWidgetComposition* parent = GetParent())
        parent->OnAction("value_changed", this);
}

void CSliderWidget::SetLabelColor(const Kivo::Color& color)
{
    if (mLabel)
        mLabel->SetColor(color);
}

void CSliderWidget::SetLabelDistance(int distance)
{
    mLabelDistance = distance;
    PlaceLabel();
}

void CSliderWidget::Resize(float width, float height)
{
    CBaseWidget::Resize(width, height);
    // The track stretches to the new width but keeps its own height.
    if (mSliderImage)
        mSliderImage->Resize(width, mSliderImage->GetRect().mHeight);
    PlaceThumb();
    PlaceLabel();
}

void CSliderWidget::LoadFromTemplate(const CLoader::CTemplate* t)
{
    if (!t)
        return;
    // Parts from a previous build leave the composition before new ones are made from the
    // template.
    for (const std::shared_ptr<CBaseWidget>& part :
         {std::shared_ptr<CBaseWidget>(mSliderImage), std::shared_ptr<CBaseWidget>(mLabel),
          std::shared_ptr<CBaseWidget>(mThumb)})
        if (part)
            RemoveWidget(part);
    t->GetAttribute("insets", mInsets);
    std::string text;
    t->GetAttribute("slider_image", text);
    mSliderImage = std::make_shared<CSliderImage>(CImage(text), mInsets);
    text.clear();
    t->GetAttribute("thumb_image", text);
    mThumb = std::make_shared<CThumbImage>(CImage(text), mInsets);
    std::string font;
    text.clear();
    t->GetAttribute("label_font", font);
    t->GetAttribute("label_text", text);
    mLabel = std::make_shared<CLabelWidget>(CFont(font), text, kCaptionFlags, std::string(), 0);
    mLabel->SetJustification(0);
    AddWidget(mSliderImage);
    AddWidget(mLabel);
    AddWidget(mThumb);

    // The shorter picture is centred vertically on the taller.
    const float thumbHeight = mThumb->GetRect().mHeight, trackHeight = mSliderImage->GetRect().mHeight;
    if (thumbHeight < trackHeight)
        mThumb->MoveTo(mThumb->GetRect().mX, (trackHeight - thumbHeight) * 0.5f);
    else
        mSliderImage->MoveTo(mSliderImage->GetRect().mX, (thumbHeight - trackHeight) * 0.5f);
    Resize(mSliderImage->GetRect().mWidth, std::max(thumbHeight, trackHeight));

    float value = 0;
    t->GetAttribute("value", value);
    SetValue(value);
    text.clear();
    // A missing "label_distance" gives 0; otherwise the text's leading integer is used.
    SetLabelDistance(t->GetAttribute("label_distance", text) ? ParseLeadingInt(text) : 0);
    // Opaque white unless the template names a colour.
    Kivo::Color color(255, 255, 255, 255);
    t->GetAttribute("label_color", color);
    SetLabelColor(color);
    CWidgetComposition::LoadFromTemplate(t);
}

template <class Archive> void CSliderWidget::serialize(Archive& ar, unsigned)
{
    // The caption comes first, before the composition part.
    ar& mLabel;
    ar& boost::serialization::base_object<CWidgetComposition>(*this);
    ar& mValue& mLabelDistance& mThumb& mSliderImage& mInsets;
    // A stored value outside 0..1, NaN included, is read back as 0.
    if (Archive::is_loading::value && !(mValue >= 0 && mValue <= 1))
        mValue = 0;
}

// Only these archive types get the serializers of the slider and its two parts compiled here.
template void CSliderWidget::serialize(serialization::CSaveOArchive&, unsigned);
template void CSliderWidget::serialize(serialization::CSaveIArchive&, unsigned);
template void CSliderWidget::CThumbImage::serialize(serialization::CSaveOArchive&, unsigned);
template void CSliderWidget::CThumbImage::serialize(serialization::CSaveIArchive&, unsigned);
template void CSliderWidget::CSliderImage::serialize(serialization::CSaveOArchive&, unsigned);
template void CSliderWidget::CSliderImage::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CSliderWidget)
ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CSliderWidget::CThumbImage)
ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CSliderWidget::CSliderImage)
