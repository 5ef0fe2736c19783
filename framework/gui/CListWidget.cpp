/*
 * A scrolling list of selectable text lines over a background image. Each line is a single_line
 * CLabelWidget, stacked one line height below the last. A CScrollWidget child is shown only when
 * the lines no longer fit. The lines are not children: Draw paints them itself inside the insets,
 * clipped and shifted by mScrollOffset, over the selection fill. mSelected and mOver are indexes
 * into mLines, -1 for none, kept in step by RemoveLine and after loading.
 */
#include "framework/gui/CListWidget.h"

#include "framework/gui/CCursorManager.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/core/Saturate.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zr {
namespace gui {
namespace {

constexpr int kHandCursor = 1;
// The colour for any kind never set, and the fill for new colour slots.
const Kivo::Color kBlack(0, 0, 0, 255);

} // namespace

// Four colour slots, one per kind, ready before the template fills them.
CListWidget::CListWidget(const CLoader::CTemplate* t) : mColors(4, kBlack)
{
    LoadFromTemplate(t);
}

CListWidget::~CListWidget() = default;

const std::string& CListWidget::GetTypeId() const
{
    static const std::string type("CListWidget");
    return type;
}

int CListWidget::LineHeight() const
{
    Kivo::Font* font = mFont.GetFont();
    return font ? font->GetLineSpacing() : 0;
}

float CListWidget::ScrollWidth() const
{
    return mScroll ? mScroll->GetRect().mWidth : 0.0f;
}

float CListWidget::TextWidth() const
{
    return GetRect().mWidth - mInsets.left - mInsets.right - ScrollWidth();
}

Kivo::Color CListWidget::ColorOf(int kind) const
{
    // Out-of-range kinds, including negative ones, fall back to black instead of failing.
    return kind >= 0 && size_t(kind) < mColors.size() ? mColors[size_t(kind)] : kBlack;
}

void CListWidget::UpdateScroll()
{
    if (!mScroll)
        return;
    const int lineHeight = LineHeight();
    // Visible lines as a fraction: 200 pixels inside the insets at line spacing 20 gives 10.
    const float visible = lineHeight > 0 ? (GetRect().mHeight - mInsets.top - mInsets.bottom) / float(lineHeight) : 0;
    // Lines of no height (no font, or a font of line spacing 0) all fit: nothing to scroll.
    if (lineHeight <= 0 || float(mLines.size()) < visible) {
        mScroll->Disable(true);
        mScroll->Hide(true);
        return;
    }
    // Shown once the count reaches the visible lines: with 10 visible, 9 lines hide it and 10 show
    // it.
    mScroll->Hide(false);
    mScroll->Disable(false);
    // The maximum and the page are both counted in lines, so the scrollbar's value is a line
    // count.
    mScroll->SetMaxValue(float(mLines.size()));
    mScroll->SetPageSize(float(Kivo::PixelOf(visible)));
}

void CListWidget::LayoutLines()
{
    // Positions come only from the index, so a removed line's gap closes.
    const float lineHeight = float(LineHeight());
    for (size_t i = 0; i < mLines.size(); ++i) {
        mLines[i]->Resize(TextWidth(), lineHeight);
        mLines[i]->MoveTo(0, lineHeight * float(i));
    }
}

void CListWidget::UpdateLineColors()
{
    for (size_t i = 0; i < mLines.size(); ++i) {
        const int n = int(i);
        // Hover wins over selection: the selected line under the pointer takes the over colour.
        mLines[i]->SetColor(ColorOf(n == mOver ? text_over : n == mSelected ? text_selected : text_normal));
    }
}

void CListWidget::Resize(float width, float height)
{
    // The given width is the back's; the widget grows by the scrollbar's width, which sits to the
    // right of the back.
    CBaseWidget::Resize(width + ScrollWidth(), height);
    if (mScroll)
        mScroll->Resize(mScroll->GetRect().mWidth, height);
    if (mBack)
        mBack->Resize(width, height);
    // Placed at the back's width after its resize, or at the given width when there is no back.
    if (mScroll)
        mScroll->MoveTo(mBack ? mBack->GetRect().mWidth : width, 0);
    LayoutLines();
    UpdateScroll();
}

void CListWidget::AddLine(const std::string& text)
{
    // Without a font the text is dropped and no line is added.
    if (!mFont.GetFont())
        return;
    auto line = std::make_shared<CLabelWidget>(mFont, text, CLabelWidget::single_line, std::string(), 0);
    line->SetJustification(mJustification);
    line->Resize(TextWidth(), float(LineHeight()));
    // Stacked below the previous line; the first line goes at 0.
    const float y = mLines.empty() ? 0 : mLines.back()->GetRect().mY + mLines.back()->GetRect().mHeight;
    line->MoveTo(0, y);
    mLines.push_back(line);
    UpdateScroll();
}

void CListWidget::SetLine(unsigned index, const std::string& text)
{
    // Out-of-range indexes are ignored here, unlike GetLine, which throws.
    if (index < mLines.size())
        mLines[index]->SetText(text);
}

std::string CListWidget::GetLine(int index) const
{
    if (!IsLine(index))
        throw std::out_of_range("invalid vector<T> subscript");
    return mLines[size_t(index)]->GetText();
}

int CListWidget::FindLine(const std::string& text) const
{
    // The first match wins, so among duplicate texts the lowest index is returned.
    for (size_t i = 0; i < mLines.size(); ++i)
        if (mLines[i]->GetText() == text)
            return int(i);
    return -1;
}

void CListWidget::SelectLine(unsigned index)
{
    if (index >= mLines.size())
        return;
    mSelected = int(index);
    UpdateLineColors();
    // The parent is told even when the line was already selected.
    if (CWidgetComposition* parent = GetParent())
        parent->OnAction("line_selected", this);
}

void CListWidget::RemoveLine(unsigned index)
{
    if (index >= mLines.size())
        return;
    mLines.erase(mLines.begin() + index);
    // Removing index 1 with mSelected 3 moves the selection to 2. Removing the selected middle
    // line leaves the index on the line that moved up, with no notice. Removing the selected last
    // of 4 lines selects the new last, 2, and notifies the parent.
    const int removed = int(index), count = int(mLines.size());
    const bool wasSelected = removed == mSelected;
    if (removed < mSelected)
        --mSelected; // the selection stays on its line
    if (removed < mOver)
        --mOver;
    else if (removed == mOver)
        mOver = -1;
    if (wasSelected && mSelected >= count) {
        if (count > 0)
            SelectLine(unsigned(count - 1));
        else
            mSelected = -1;
    }
    UpdateScroll();
    LayoutLines();
    UpdateLineColors();
}

void CListWidget::ClearLines()
{
    mLines.clear();
    mSelected = -1;
    mOver = -1;
    mOverLine = false;
    UpdateScroll();
}

void CListWidget::SetJustification(int justification)
{
    mJustification = justification;
    for (const auto& line : mLines)
        line->SetJustification(justification);
}

void CListWidget::SetColor(unsigned kind, const Kivo::Color& color)
{
    // A kind past the end grows the list; kind 6 with four slots adds slots 4 to 6, and 4 and 5
    // are black.
    if (kind >= mColors.size())
        mColors.resize(size_t(kind) + 1, kBlack);
    mColors[kind] = color;
}

void CListWidget::OnAction(const std::string& action, CBaseWidget* sender)
{
    // Only the scrollbar's value changes matter. The offset is value times line height, never
    // below 0: value 3 at spacing 20 scrolls 60 pixels.
    if (action != "value_changed" || !sender || sender != mScroll.get() || !mFont.GetFont())
        return;
    mScrollOffset = std::max(0.0f, mScroll->GetValue() * float(LineHeight()));
}

int CListWidget::LineAt(int x, int y) const
{
    // Maps into the lines' own space: minus the insets, plus the scroll offset, matching the
    // translation in Draw.
    const float lx = float(x) - mInsets.left, ly = mScrollOffset + float(y) - mInsets.top;
    for (size_t i = 0; i < mLines.size(); ++i)
        if (mLines[i]->Inside(lx, ly))
            return int(i);
    return -1;
}

bool CListWidget::TrackPointer(int x, int y)
{
    int lx = x, ly = y;
    ParentToLocal(lx, ly);
    // Outside the widget or over the scrollbar strip, the hovered line returns to its own colour
    // and nothing is hovered.
    if (!Inside(float(x), float(y)) || float(lx) > GetRect().mWidth - ScrollWidth()) {
        if (IsLine(mOver))
            mLines[size_t(mOver)]->SetColor(ColorOf(mOver == mSelected ? text_selected : text_normal));
        mOver = -1;
        return false;
    }
    return true;
}

bool CListWidget::HoverAt(int x, int y)
{
    // Cleared first; MouseMove sets it again only when a line is hit.
    mOverLine = false;
    if (!TrackPointer(x, y))
        return false;
    ParentToLocal(x, y);
    mOver = LineAt(x, y);
    UpdateLineColors();
    return mOver != -1;
}

void CListWidget::MouseMove(int x, int y)
{
    // The back and the scrollbar get the move first, so the hand cursor request comes after
    // theirs.
    CWidgetComposition::MouseMove(x, y);
    if (HoverAt(x, y)) {
        mOverLine = true;
        CCursorManager::Instance().SetCursor(kHandCursor, false);
    }
}

void CListWidget::MouseDrag(int x, int y)
{
    CWidgetComposition::MouseDrag(x, y);
}

void CListWidget::MouseUp(int x, int y, int button)
{
    CWidgetComposition::MouseUp(x, y, button);
    HoverAt(x, y);
}

bool CListWidget::MouseDown(int x, int y, int button, int modifiers)
{
    // If a child takes the press, no line is selected.
    if (CWidgetComposition::MouseDown(x, y, button, modifiers))
        return true;
    mOverLine = false;
    if (!TrackPointer(x, y))
        return false;
    int lx = x, ly = y;
    ParentToLocal(lx, ly);
    const int line = LineAt(lx, ly);
    if (line != -1)
        SelectLine(unsigned(line));
    UpdateLineColors();
    // Returns false even after a selection, so the press is not reported as taken.
    return false;
}

void CListWidget::MouseWheel(int delta)
{
    CWidgetComposition::MouseWheel(delta);
    if (!mScroll)
        return;
    // The wheel call carries no position, so the cursor manager's is used. The list scrolls only
    // when the pointer is over the lines' area, not over the scrollbar.
    const CIntVector mouse = CCursorManager::Instance().GetMousePos();
    const Kivo::KivoVector2 abs = GetAbsPos();
    const float mx = float(mouse.x), my = float(mouse.y);
    if (abs.x <= mx && mx <= abs.x + GetRect().mWidth - ScrollWidth() && abs.y <= my && my <= abs.y + GetRect().mHeight)
        mScroll->SetValue(mScroll->GetValue() - float(delta));
}

void CListWidget::Draw(Kivo::Graphics* g)
{
    // Children are drawn first, so the selection and the lines lie on top of the back.
    CWidgetComposition::Draw(g);
    const Kivo::FRect& r = GetRect();
    g->SaveState();
    g->ClipToRect(Kivo::PixelOf(r.mX + mInsets.left), Kivo::PixelOf(r.mY + mInsets.top),
                  Kivo::PixelOf(r.mWidth - mInsets.left - mInsets.right),
                  Kivo::PixelOf(r.mHeight - mInsets.top - mInsets.bottom));
    g->Translate(r.mX + mInsets.left, r.mY + mInsets.top - mScrollOffset);
    // The selection fill goes down before the lines so their text stays visible on it.
    if (IsLine(mSelected)) {
        const Kivo::FRect& l = mLines[size_t(mSelected)]->GetRect();
        g->SaveState();
        g->SetColor(ColorOf(selection));
        g->FillRect(Kivo::PixelOf(l.mX), Kivo::PixelOf(l.mY), Kivo::PixelOf(l.mWidth), Kivo::PixelOf(l.mHeight));
        g->RestoreState();
    }
    for (const auto& line : mLines)
        line->Draw(g);
    g->RestoreState();
}

void CListWidget::LoadFromTemplate(const CLoader::CTemplate* t)
{
    if (!t)
        return;
    // Loading again replaces the previous back and scrollbar children.
    if (mBack)
        RemoveWidget(mBack);
    if (mScroll)
        RemoveWidget(mScroll);
    std::string text;
    t->GetAttribute("font", text);
    mFont.SetFont(text);
    t->GetAttribute("insets", mInsets);
    static const char* const kColorNames[] = {"color_text_normal", "color_text_selected", "color_text_over",
                                              "color_selection"};
    // Colours the template leaves out become white, not ColorOf's black.
    for (unsigned kind = 0; kind < 4; ++kind) {
        Kivo::Color color(255, 255, 255, 255);
        t->GetAttribute(kColorNames[kind], color);
        SetColor(kind, color);
    }
    text.clear();
    t->GetAttribute("back", text);
    mBack = std::make_shared<CImageWidget>(text, std::string(), 0);
    mBack->GetImage().AddFlags(CImage::box_image);
    std::string ids[4];
    static const char* const kScrollNames[] = {"scroll_back", "scroll_thumb", "scroll_top_button",
                                               "scroll_bottom_button"};
    for (int i = 0; i < 4; ++i)
        t->GetAttribute(kScrollNames[i], ids[i]);
    mScroll = std::make_shared<CScrollWidget>(CImage(ids[0]), CImage(ids[1]), CImage(ids[2]), CImage(ids[3]),
                                              std::string(), 0);
    int justification = -1;
    t->GetJustification("justification", justification);
    SetJustification(justification);
    if (t->GetAttribute("lines", text)) {
        // Every blank ends a line, so two blanks in a row make an empty one.
        size_t start = 0;
        // "a b" gives a and b, "a  b" gives a, an empty line and b, and a trailing blank adds an
        // empty last line.
        for (size_t blank; (blank = text.find(' ', start)) != std::string::npos; start = blank + 1)
            AddLine(text.substr(start, blank - start));
        AddLine(text.substr(start));
    }
    AddWidget(mBack);
    AddWidget(mScroll);
    // AddLine may have shown the scrollbar before it was a child; it is hidden here until the
    // Resize below decides.
    mScroll->Hide(true);
    mScroll->Disable(true);
    // Resizing to the back's size runs LayoutLines and UpdateScroll, which shows the scrollbar
    // again if the lines need it.
    Resize(mBack->GetRect().mWidth, mBack->GetRect().mHeight);
    CWidgetComposition::LoadFromTemplate(t);
}

void CListWidget::ClampIndexes()
{
    // Null lines from a save are dropped before the indexes are checked against the lines that
    // remain.
    mLines.erase(std::remove(mLines.begin(), mLines.end(), nullptr), mLines.end());
    if (!IsLine(mSelected))
        mSelected = -1;
    if (!IsLine(mOver))
        mOver = -1;
    if (!std::isfinite(mScrollOffset))
        mScrollOffset = 0;
}

template <class Archive> void CListWidget::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CWidgetComposition>(*this);
    ar& mScroll& mBack& mFont& mLines& mColors& mInsets& mOverLine& mJustification& mSelected& mOver& mScrollOffset;
    // Runs only when loading, after every field has been read.
    if (Archive::is_loading::value)
        ClampIndexes();
}

template void CListWidget::serialize(serialization::CSaveOArchive&, unsigned);
template void CListWidget::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CListWidget)
