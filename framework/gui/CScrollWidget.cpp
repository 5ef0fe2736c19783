/*
 * Builds the scroll bar from four child parts and keeps their layout and the thumb tied to the
 * value model. Resize sizes the parts and calls ArrangeParts, which stacks the track under the top
 * button and the bottom button under the track; UpdateThumb then sizes the thumb as page over
 * maximum of the track and places it with ThumbTop. End-button actions, track presses, thumb drags
 * and the wheel all end in SetValue, which clamps, moves the thumb and notifies the parent. Floats
 * read back from a save are forced finite.
 */
#include "framework/gui/CScrollWidget.h"

#include "framework/gui/CCursorManager.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <algorithm>
#include <cmath>

namespace zr {
namespace gui {
namespace {

// Presses with this button leave the track alone.
constexpr int kMiddleButton = 2;

// Values from scripts and saves: anything but a finite number counts as 0, so no NaN reaches
// the thumb.
float Finite(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// A missing part counts as 0 high, so layout works with any part absent.
float HeightOf(const std::shared_ptr<CBaseWidget>& w)
{
    return w ? w->GetRect().mHeight : 0.0f;
}

} // namespace

CScrollWidget::CScrollWidget(const CImage& back, const CImage& thumb, const CImage& top, const CImage& bottom,
                             const std::string& id, uint32_t layer)
    : CWidgetComposition(id, layer)
{
    mThumb = std::make_shared<CButtonWidget>(thumb, CFont(), std::string(), "thumb", 0);
    mTop = std::make_shared<CButtonWidget>(top, CFont(), std::string(), "top", 0);
    mBottom = std::make_shared<CButtonWidget>(bottom, CFont(), std::string(), "bottom", 0);
    mBack = std::make_shared<CImageWidget>(back, "back", 0);
    // Sizing runs before the parts become children; the bar's height becomes top + bottom + the
    // taller of track and thumb.
    SizeToParts();
    AddWidget(mBack);
    AddWidget(mThumb);
    AddWidget(mTop);
    AddWidget(mBottom);
    mThumb->SetHandCursor(false);
}

CScrollWidget::CScrollWidget(const CLoader::CTemplate* t)
{
    LoadFromTemplate(t);
}

CScrollWidget::~CScrollWidget()
{
    mThumb.reset();
    mTop.reset();
    mBottom.reset();
    mBack.reset();
}

const std::string& CScrollWidget::GetTypeId() const
{
    static const std::string type("CScrollWidget");
    return type;
}

void CScrollWidget::SizeToParts()
{
    const float width = mTop ? mTop->GetRect().mWidth : 0.0f;
    Resize(width, HeightOf(mTop) + HeightOf(mBottom) + std::max(HeightOf(mBack), HeightOf(mThumb)));
}

float CScrollWidget::ThumbTop(float value) const
{
    const float trackY = mBack ? mBack->GetRect().mY : 0.0f;
    const float fraction = mMaxValue != 0 ? value / mMaxValue : 0.0f;
    // Example: maximum 10, value 5, track 200 high at y 20 gives 0.5 * 200 + 20 = 120; at value 9
    // with page 1 the thumb (20 high) ends at 220, the track's end.
    return fraction * HeightOf(mBack) + trackY;
}

void CScrollWidget::SetValue(float value)
{
    value = Finite(value);
    // The lower bound is tested first, so if the upper bound were negative a negative value would
    // still end at 0.
    if (value < 0)
        value = 0;
    else if (value > mMaxValue - mPageSize)
        value = mMaxValue - mPageSize;
    mValue = value;
    if (mThumb)
        mThumb->MoveTo(0, ThumbTop(mValue));
    // The parent is told even when the clamped value equals the old one.
    if (CWidgetComposition* parent = GetParent())
        parent->OnAction("value_changed", this);
}

void CScrollWidget::SetMaxValue(float maxValue)
{
    maxValue = Finite(maxValue);
    // The value keeps its proportion: value 4 of 10 becomes 8 of 20; a previous maximum of 0
    // resets it to 0.
    mValue *= mMaxValue != 0 ? maxValue / mMaxValue : 0.0f;
    mMaxValue = maxValue;
    mPageSize = std::min(mPageSize, mMaxValue);
}

void CScrollWidget::SetPageSize(float pageSize)
{
    mPageSize = std::min(Finite(pageSize), mMaxValue);
    UpdateThumb();
}

void CScrollWidget::UpdateThumb()
{
    if (!mThumb)
        return;
    // Nothing to scroll (a maximum of 0): the thumb fills the track.
    const float fraction = mMaxValue != 0 ? mPageSize / mMaxValue : 1.0f;
    // Rounded up so a small page never gives a thumb shorter than its exact share: page 1 of 10
    // over 200 pixels gives 20.
    mThumb->Resize(mThumb->GetRect().mWidth, std::ceil(fraction * HeightOf(mBack)));
    mThumb->MoveTo(0, ThumbTop(mValue));
}

void CScrollWidget::ArrangeParts()
{
    if (mBack)
        mBack->MoveTo(0, HeightOf(mTop));
    if (mBottom)
        mBottom->MoveTo(0, (mBack ? mBack->GetRect().mY : HeightOf(mTop)) + HeightOf(mBack));
    UpdateThumb();
}

void CScrollWidget::Resize(float width, float height)
{
    CBaseWidget::Resize(width, height);
    // A zero width changes only this widget's rect; the parts keep their sizes and places.
    if (width == 0)
        return;
    for (const auto& button : {mTop, mBottom, mThumb})
        if (button)
            button->Resize(width, button->GetRect().mHeight);
    if (mBack)
        mBack->Resize(width, height - HeightOf(mTop) - HeightOf(mBottom));
    ArrangeParts();
}

void CScrollWidget::ReplaceButton(std::shared_ptr<CButtonWidget>& button, const CImage& image, const char* id)
{
    if (button)
        RemoveWidget(button);
    button = std::make_shared<CButtonWidget>(image, CFont(), std::string(), id, 0);
    AddWidget(button);
}

void CScrollWidget::LoadFromTemplate(const CLoader::CTemplate* t)
{
    if (!t)
        return;
    std::string id;
    t->GetAttribute("back", id);
    if (mBack)
        RemoveWidget(mBack);
    mBack = std::make_shared<CImageWidget>(id, "back", 0);
    AddWidget(mBack);
    id.clear();
    t->GetAttribute("thumb_image", id);
    ReplaceButton(mThumb, CImage(id), "thumb");
    mThumb->SetHandCursor(false);
    id.clear();
    t->GetAttribute("top_button", id);
    ReplaceButton(mTop, CImage(id), "top");
    id.clear();
    t->GetAttribute("bottom_button", id);
    ReplaceButton(mBottom, CImage(id), "bottom");

    // Each default is set before the read so a missing attribute keeps it. SetMaxValue runs first,
    // rescaling the old value against the previous maximum before "value" overrides it.
    float value = 10;
    t->GetAttribute("max_value", value);
    SetMaxValue(value);
    value = 0;
    t->GetAttribute("value", value);
    SetValue(value); // clamped with the page size in force before the template's
    value = 1;
    t->GetAttribute("page_size", value);
    // Set directly rather than through SetPageSize; the thumb is updated on the next line either
    // way.
    mPageSize = std::min(Finite(value), mMaxValue);
    UpdateThumb();
    SizeToParts();
    CWidgetComposition::LoadFromTemplate(t);
}

void CScrollWidget::OnAction(const std::string& action, CBaseWidget* sender)
{
    if (!sender)
        return;
    const std::string& id = sender->GetId();
    if (action == "pressed" && id == "top") {
        SetValue(mValue - 1);
    } else if (action == "pressed" && id == "bottom") {
        SetValue(mValue + 1);
    } else if (action == "down" && id == "thumb") {
        // Distance from the mouse to the thumb's top, so the drag keeps the grab point under the
        // cursor.
        mDragOffset = sender->GetAbsPos().y - float(CCursorManager::Instance().GetMousePos().y);
    }
}

bool CScrollWidget::MouseDown(int x, int y, int button, int modifiers)
{
    // The composition sees the press first; this widget returns false on every path.
    CWidgetComposition::MouseDown(x, y, button, modifiers);
    if (button == kMiddleButton || !mBack || !mThumb)
        return false;
    ParentToLocal(x, y);
    if (!mBack->Inside(float(x), float(y)) || mThumb->Inside(float(x), float(y)))
        return false;
    // Below the thumb's top pages down, above pages up: value 3 with page 2 becomes 5 or 1.
    const float step = float(y) >= mThumb->GetRect().mY ? 1.0f : -1.0f;
    SetValue(mValue + step * mPageSize);
    return false;
}

void CScrollWidget::MouseMove(int x, int y)
{
    CWidgetComposition::MouseMove(x, y);
}

void CScrollWidget::MouseDrag(int x, int y)
{
    CWidgetComposition::MouseDrag(x, y);
    if (!mThumb || !mBack || mThumb->GetState() != CButtonWidget::pressed)
        return;
    const float trackHeight = mBack->GetRect().mHeight, thumbHeight = mThumb->GetRect().mHeight;
    // A thumb that fills the track leaves no travel to divide by.
    if (std::fabs(trackHeight - thumbHeight) < 0.01f)
        return;
    ParentToLocal(x, y);
    const float thumbTop = mDragOffset + float(y);
    // Maps thumb travel to value: track 200, thumb 20, maximum 10, page 1, thumb top 90 below the
    // track gives 90 * 9 / 180 = 4.5.
    SetValue((thumbTop - mBack->GetRect().mY) * (mMaxValue - mPageSize) / (trackHeight - thumbHeight));
}

void CScrollWidget::MouseWheel(int delta)
{
    CWidgetComposition::MouseWheel(delta);
    const CIntVector mouse = CCursorManager::Instance().GetMousePos();
    const Kivo::KivoVector2 abs = GetAbsPos();
    const float mx = float(mouse.x), my = float(mouse.y);
    // Bounds are inclusive and in absolute coordinates; a positive delta lowers the value.
    if (abs.x <= mx && mx <= abs.x + GetRect().mWidth && abs.y <= my && my <= abs.y + GetRect().mHeight)
        SetValue(mValue - float(delta));
}

template <class Archive> void CScrollWidget::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CWidgetComposition>(*this);
    // Save and load go through this one list, so its order is the archive layout.
    ar& mThumb& mTop& mBottom& mBack& mDragOffset& mValue& mMaxValue& mPageSize;
    if (Archive::is_loading::value)
        for (float* v : {&mDragOffset, &mValue, &mMaxValue, &mPageSize})
            *v = Finite(*v);
}

// Only these two archive types get the serializer compiled here.
template void CScrollWidget::serialize(serialization::CSaveOArchive&, unsigned);
template void CScrollWidget::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CScrollWidget)
