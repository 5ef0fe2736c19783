/*
 * Builds a Lua window that shows a flash movie inside insets, together with an up arrow and a down
 * arrow, and places the window so that one arrow points at a spot. Resize ignores its arguments:
 * it shifts the children other than the movie by the change in ChildOffset, sizes the window to
 * the insets plus the movie, then calls PlaceHint. Each setter stores its value and then reruns
 * Resize or PlaceHint. Serialization restores the children and recomputes the stored offset, so
 * the next Resize does not shift them a second time.
 */
#include "framework/lua/CFlashHintWidget.h"

#include "framework/gui/TemplateValues.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <cstdlib>

namespace zr {
namespace gui {

// Builds only the movie widget here; serialize overwrites mFlash and reads the arrows.
CFlashHintWidget::CFlashHintWidget() : mFlash(std::make_shared<CFlashWidget>(std::string(), std::string(), 0)) { }

CFlashHintWidget::CFlashHintWidget(const CImage& background, const CImage& upArrow, const CImage& downArrow,
                                   const std::string& movie, lua::CLua* lua, const std::string& id, uint32_t layer)
    : CLuaWindow(lua, background, id, layer), mFlash(std::make_shared<CFlashWidget>(std::string(), std::string(), 0)),
      mUpArrow(std::make_shared<CImageWidget>(upArrow, std::string(), 0)),
      mDownArrow(std::make_shared<CImageWidget>(downArrow, std::string(), 0))
{
    AddWidget(mUpArrow);
    AddWidget(mDownArrow);
    AddWidget(mFlash);
    // The movie is started before Resize, so Resize can read the movie's size.
    mFlash->PlayFlash(movie, true);
    Resize(0, 0);
}

CFlashHintWidget::CFlashHintWidget(const CLoader::CTemplate* t)
    : mFlash(std::make_shared<CFlashWidget>(std::string(), std::string(), 0)),
      mUpArrow(std::make_shared<CImageWidget>(CImage(), std::string(), 0)),
      mDownArrow(std::make_shared<CImageWidget>(CImage(), std::string(), 0))
{
    // A null template returns early, so the children are never added.
    LoadFromTemplate(t);
}

CFlashHintWidget::~CFlashHintWidget() = default;

const std::string& CFlashHintWidget::GetTypeId() const
{
    static const std::string type("CFlashHintWidget");
    return type;
}

Kivo::KivoVector2 CFlashHintWidget::ChildOffset() const
{
    // The offset is half the movie's width and its full height, measured from the top-left inset;
    // with insets left 4 and top 6 and a 100x40 movie it is (54, 46). It is zero while the movie
    // has no size.
    const float width = mFlash ? mFlash->GetRect().mWidth : 0, height = mFlash ? mFlash->GetRect().mHeight : 0;
    if (width == 0 || height == 0)
        return Kivo::KivoVector2(0, 0);
    return Kivo::KivoVector2(float(mInsets.left) + width * 0.5f, float(mInsets.top) + height);
}

void CFlashHintWidget::Resize(float, float)
{
    // Placed from their template places each time, not moved again on every call.
    const Kivo::KivoVector2 offset = ChildOffset();
    // If the movie grows from 100x40 to 120x40 with a left inset of 4, the offset's x goes from 54
    // to 64, and every child except the movie moves 10 to the right.
    const float dx = offset.x - mChildOffset.x, dy = offset.y - mChildOffset.y;
    mChildOffset = offset;
    if (dx != 0 || dy != 0)
        for (const WidgetPtr& child : GetChildren())
            if (child && child != mFlash)
                child->MoveTo(child->GetRect().mX + dx, child->GetRect().mY + dy);
    const float width = mFlash ? mFlash->GetRect().mWidth : 0, height = mFlash ? mFlash->GetRect().mHeight : 0;
    // Insets of 4, 6, 4, 6 around a 100x40 movie give a window of 108x52.
    CBaseWindow::Resize(float(mInsets.left) + width + float(mInsets.right),
                        float(mInsets.top) + height + float(mInsets.bottom));
    // Runs after the size is set because the arrow places depend on w and h.
    PlaceHint();
}

void CFlashHintWidget::PlaceHint()
{
    if (!mUpArrow || !mDownArrow)
        return;
    const Kivo::FRect& r = GetRect();
    const float w = r.mWidth, h = r.mHeight;
    const Kivo::KivoVector2 abs = GetAbsPos();
    // The point is shifted by the difference between the window's absolute position and its local
    // position, so that it can be compared with the window's size.
    const float targetX = mPointTo.x + abs.x - r.mX, targetY = mPointTo.y + abs.y - r.mY;
    const float upWidth = mUpArrow->GetRect().mWidth, upHeight = mUpArrow->GetRect().mHeight;
    const float downWidth = mDownArrow->GetRect().mWidth, downHeight = mDownArrow->GetRect().mHeight;
    float x;
    // With w 108 and targetX 300 the window sits left of the point at mPointTo.x - 108, and its
    // arrows stay unmirrored at the right edge. Otherwise the window starts at the point and the
    // arrows are mirrored at the left edge.
    if (w <= targetX) { // room left of the spot
        mUpArrow->MoveTo(w - upWidth, mArrowOffset - upHeight);
        mDownArrow->MoveTo(w - downWidth, h - mArrowOffset);
        mUpArrow->GetImage().RemFlags(CImage::mirrored);
        mDownArrow->GetImage().RemFlags(CImage::mirrored);
        x = mPointTo.x - w;
    } else {
        mUpArrow->MoveTo(0, mArrowOffset - upHeight);
        mDownArrow->MoveTo(0, h - mArrowOffset);
        mUpArrow->GetImage().AddFlags(CImage::mirrored);
        mDownArrow->GetImage().AddFlags(CImage::mirrored);
        x = mPointTo.x;
    }
    float y;
    // When the window plus the down arrow do not fit above the point, only the up arrow is shown.
    // With mArrowOffset 10 and an up arrow 16 high, that arrow sits at y -6, so y becomes
    // mPointTo.y + 6 and the arrow's top lands on the point.
    if (downHeight + h > targetY) { // no room above: hang below the spot
        mUpArrow->Hide(false);
        mDownArrow->Hide(true);
        y = mPointTo.y - mUpArrow->GetRect().mY;
    } else {
        mDownArrow->Hide(false);
        mUpArrow->Hide(true);
        y = mPointTo.y - mDownArrow->GetRect().mY - downHeight + mArrowOffset;
    }
    // The result is in the same coordinates as mPointTo.
    MoveTo(x, y);
}

void CFlashHintWidget::PlayFlash(const std::string& movie)
{
    mFlash->PlayFlash(movie, true);
    Resize(0, 0);
}

void CFlashHintWidget::SetInsets(const CInsets<int>& insets)
{
    mInsets = insets;
    // The movie sits at the insets' top-left corner, and Resize then sizes the window with the new
    // insets.
    mFlash->MoveTo(float(insets.left), float(insets.top));
    Resize(0, 0);
}

void CFlashHintWidget::PointHintTo(float x, float y)
{
    mPointTo = Kivo::KivoVector2(x, y);
    // Only the window's position changes here; its size stays the same.
    PlaceHint();
}

void CFlashHintWidget::SetArrowOffset(float offset)
{
    mArrowOffset = offset;
    PlaceHint();
}

void CFlashHintWidget::LoadFromTemplate(const CLoader::CTemplate* t)
{
    if (!t)
        return;
    CLuaWindow::LoadFromTemplate(t);
    // With the offset reset to zero, the Resize at the end moves these children by the whole
    // ChildOffset.
    mChildOffset = Kivo::KivoVector2(0, 0); // the children stand at their template places
    AddWidget(mUpArrow);
    AddWidget(mDownArrow);
    AddWidget(mFlash);
    std::string text;
    if (t->GetAttribute("up_arrow", text)) {
        mUpArrow->SetImage(text);
        const CIntVector size = mUpArrow->GetImage().GetImageSize();
        mUpArrow->Resize(float(size.x), float(size.y));
    }
    if (t->GetAttribute("down_arrow", text)) {
        mDownArrow->SetImage(text);
        const CIntVector size = mDownArrow->GetImage().GetImageSize();
        mDownArrow->Resize(float(size.x), float(size.y));
    }
    if (t->GetAttribute("insets", text)) {
        int v[4] = {0, 0, 0, 0};
        // Any value the text lacks stays 0.
        ScanInts(text, v, 4);
        SetInsets(CInsets<int>(v[0], v[1], v[2], v[3]));
    }
    float value = 0;
    if (t->GetAttribute("arrow_offset", value)) {
        mArrowOffset = value;
        PlaceHint();
    }
    if (t->GetAttribute("point_to", text)) {
        const char* p = text.c_str();
        char* end = nullptr;
        // "120 45" gives (120, 45). A missing first number leaves end at p, so both values read 0.
        const float x = std::strtof(p, &end);
        const float y = std::strtof(end, nullptr);
        mPointTo = Kivo::KivoVector2(x, y);
        PlaceHint();
    }
    if (t->GetAttribute("flash", text))
        mFlash->PlayFlash(text, true);
    // Sizes the window to the movie, moves the children from their template places and places the
    // hint.
    Resize(0, 0);
}

template <class Archive> void CFlashHintWidget::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CLuaWindow>(*this);
    // The order of these reads and writes is the save format, so changing it breaks the reading of
    // existing saves.
    ar& mFlash& mInsets& mPointTo& mUpArrow& mDownArrow& mArrowOffset;
    if (Archive::is_loading::value) {
        if (!mFlash) // a damaged save: a movie area the window does not show
            mFlash = std::make_shared<CFlashWidget>(std::string(), std::string(), 0);
        mChildOffset = ChildOffset(); // the children were saved where the last Resize put them
    }
}

// Only these two archive types are instantiated, so serialize can be used with no other archive.
template void CFlashHintWidget::serialize(serialization::CSaveOArchive&, unsigned);
template void CFlashHintWidget::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CFlashHintWidget)
