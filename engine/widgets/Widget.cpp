/*
 * Gives the base widget its default behaviour. Bounds and visibility changes invalidate the widget
 * and make the manager recheck the mouse. It also keeps a colour table grown on demand, handles
 * focus and tab navigation, splits mouse click codes into button and click count, and provides
 * text and number drawing helpers. Most handlers are empty, for subclasses to override.
 */
#include "engine/widgets/Widget.h"

#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/widgets/CursorKind.h"
#include "engine/widgets/WidgetHost.h"
#include "engine/widgets/WidgetManager.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace Kivo {

namespace {
const Color kBlack(0, 0, 0, 255);

// Switches the colour tags of text drawing on for one call.
class ColorTagsOn {
public:
    // Restores the previous flag when the helper goes out of scope, so a nested use keeps the
    // outer setting.
    explicit ColorTagsOn(Graphics* g) : mG(g), mSaved(g->mWriteColoredString) { g->mWriteColoredString = true; }
    ~ColorTagsOn() { mG->mWriteColoredString = mSaved; }

private:
    Graphics* mG;
    bool mSaved;
};
} // namespace

Widget::Widget() = default;

Widget::~Widget()
{
    // Detaches from the parent so that the parent keeps no pointer to a destroyed child.
    if (parent)
        parent->DetachChild(this);
    colors.clear();
}

void Widget::OnStackingOrderChanged() { }

void Widget::SetShown(bool show)
{
    if (visible == show)
        return;
    visible = show;
    if (show)
        Invalidate();
    else
        InvalidateFully();
    // The shown area has changed, so the widget under the mouse may now be a different one.
    if (manager)
        manager->RecheckMouse();
}

void Widget::SetColorTable(const int32_t (*rgba)[4], int count)
{
    colors.clear();
    for (int i = 0; i < count; ++i)
        SetColorAt(i, Color(rgba[i][0], rgba[i][1], rgba[i][2], rgba[i][3]));
    Invalidate();
}

void Widget::SetColorTableRgb(const int32_t (*rgb)[3], int count)
{
    colors.clear();
    for (int i = 0; i < count; ++i)
        SetColorAt(i, Color(rgb[i][0], rgb[i][1], rgb[i][2], 255));
    Invalidate();
}

void Widget::SetColorAt(int index, const Color& color)
{
    if (index < 0)
        return;
    // Growing pads the table with black: setting index 4 on an empty table makes entries 0 to 3
    // black.
    if (size_t(index) >= colors.size())
        colors.resize(size_t(index) + 1, kBlack);
    colors[size_t(index)] = color;
    Invalidate();
}

const Color& Widget::GetColorAt(int index, const Color& fallback)
{
    if (index >= 0 && size_t(index) < colors.size())
        return colors[size_t(index)];
    // The fallback is returned by reference, so the caller's argument must outlive any use of the
    // result.
    return fallback;
}

const Color& Widget::GetColorAt(int index)
{
    return GetColorAt(index, kBlack);
}

void Widget::SetInputDisabled(bool disable)
{
    if (disabled == disable)
        return;
    disabled = disable;
    // A disabled widget is dropped from the manager's tracking, and enabling one that lies under
    // the mouse tracks it again at once.
    if (disable && manager)
        manager->ForgetWidget(this);
    Invalidate();
    if (!disable && manager && ContainsPoint(manager->mouseX, manager->mouseY))
        manager->TrackMousePosition(manager->mouseX, manager->mouseY);
}

void Widget::ShowHandCursor(bool show)
{
    if (manager && manager->host)
        manager->host->SelectCursor(int(show ? CursorKind::Hand : CursorKind::Arrow));
}

void Widget::SetBounds(const Rect& r)
{
    SetBounds(r.mX, r.mY, r.mWidth, r.mHeight);
}

void Widget::SetBounds(int nx, int ny, int nw, int nh)
{
    // Unchanged bounds cause no redraw. Otherwise the old area is invalidated, then the new one.
    if (nx == x && ny == y && nw == width && nh == height)
        return;
    InvalidateFully();
    x = nx;
    y = ny;
    width = nw;
    height = nh;
    Invalidate();
    if (manager)
        manager->RecheckMouse();
}

void Widget::MoveTo(int nx, int ny)
{
    SetBounds(nx, ny, width, height);
}

bool Widget::AcceptsFocus()
{
    return wantsFocus;
}

void Widget::DrawOverlay(Graphics* g, int)
{
    DrawOverlay(g);
}

void Widget::DrawOverlay(Graphics*) { }

void Widget::OnFocusGained()
{
    hasFocus = true;
}

void Widget::OnFocusLost()
{
    hasFocus = false;
}

void Widget::OnCharTyped(char) { }

void Widget::OnKeyPressed(int key)
{
    if (key != 9 || !manager)
        return;
    // Key 9 moves focus along the tab chain, backwards while key 16 is held; a missing neighbour
    // leaves focus where it is.
    Widget* target = manager->keyDown[16] ? tabPrev : tabNext;
    if (target)
        manager->SetFocusedWidget(target);
}

void Widget::OnKeyReleased(int) { }
void Widget::OnMouseEntered() { }
void Widget::OnMouseLeft() { }
void Widget::OnMouseMoved(int, int) { }
void Widget::OnMouseDown(int, int, int, int) { }

void Widget::OnMouseDown(int mx, int my, int clickCode)
{
    // Code 3 becomes button 2 with one click. Zero or positive codes become button 0 with that
    // count, and negative codes become button 1: -2 gives button 1 with two clicks.
    if (clickCode == 3)
        OnMouseDown(mx, my, 2, 1);
    else if (clickCode >= 0)
        OnMouseDown(mx, my, 0, clickCode);
    else
        OnMouseDown(mx, my, 1, -clickCode);
}

void Widget::OnMouseUp(int, int, int, int) { }

void Widget::OnMouseUp(int mx, int my, int clickCode)
{
    // The two-argument handler hears every release before the per-button one does.
    OnMouseUp(mx, my);
    if (clickCode == 3)
        OnMouseUp(mx, my, 2, 1);
    else if (clickCode >= 0)
        OnMouseUp(mx, my, 0, clickCode);
    else
        OnMouseUp(mx, my, 1, -clickCode);
}

void Widget::OnMouseUp(int, int) { }
void Widget::OnMouseDragged(int, int) { }
void Widget::OnMouseWheel(int) { }

bool Widget::IsPointSolid(int, int)
{
    return true;
}

Rect Widget::DrawCenteredLine(Graphics* g, int baseline, const std::string& text, const Color& color,
                              const Color& shadowColor, WidgetPoint offset)
{
    Font* font = g->GetFont();
    int w = font ? font->StringWidth(text) : 0;
    int tx = (width - w) / 2;
    // The shadow is drawn first so the text covers it. The returned rectangle spans both: an
    // offset of (2,-1) widens it by 2 and raises its top and adds to its height by 1.
    g->SetColor(shadowColor);
    g->DrawText(text, tx + offset.x, baseline + offset.y);
    g->SetColor(color);
    g->DrawText(text, tx, baseline);
    int ascent = font ? font->GetAscent() : 0;
    int h = font ? font->GetHeight() : 0;
    return Rect(tx + std::min(offset.x, 0), baseline + std::min(offset.y, 0) - ascent, w + std::abs(offset.x),
                h + std::abs(offset.y));
}

Rect Widget::DrawCenteredLine(Graphics* g, int baseline, const std::string& text)
{
    Font* font = g->GetFont();
    int w = font ? font->StringWidth(text) : 0;
    int tx = (width - w) / 2;
    g->DrawText(text, tx, baseline);
    return Rect(tx, baseline - (font ? font->GetAscent() : 0), w, font ? font->GetHeight() : 0);
}

int Widget::DrawJustifiedText(Graphics* g, const std::string& text, int tx, int ty, int tw, int justification,
                              bool draw, int start, int length)
{
    ColorTagsOn tags(g);
    return g->DrawTaggedText(text, tx, ty, tw, justification, draw, start, length, int(g->GetColor().ToInt()));
}

int Widget::DrawWrappedText(Graphics* g, const Rect& r, const std::string& text, int lineSpacing, int justification)
{
    ColorTagsOn tags(g);
    return g->DrawWrappedText(r, text, lineSpacing, justification, nullptr, -1, nullptr);
}

int Widget::MeasureWrappedTextHeight(Graphics* g, int textWidth, const std::string& text, int lineSpacing)
{
    return g->MeasureWrappedTextHeight(textWidth, text, lineSpacing, nullptr);
}

int Widget::CountDigits(int32_t number)
{
    // 64-bit powers: 10^10 does not fit in 32 bits.
    int count = 1;
    // For 12345 the loop passes 10, 100, 1000 and 10000, giving 5. Numbers below 10, negatives
    // included, give 1.
    for (int64_t p = 10; p <= int64_t(number); p *= 10)
        ++count;
    return count;
}

void Widget::DrawNumberFromStrip(Graphics* g, int32_t number, int nx, int ny, Image* strip, int spacing)
{
    if (!strip)
        return;
    int count = CountDigits(number);
    int64_t p = 1;
    for (int i = 0; i < count; ++i)
        p *= 10;
    // The strip holds ten equal cells in digit order. Each digit is cut out by clipping to one
    // cell and shifting the strip left by the digit times the cell width. For 407, p runs 100, 10
    // and 1, giving 4, 0 and 7.
    int cell = strip->GetWidth() / 10;
    for (int i = 0; i < count; ++i) {
        p /= 10;
        int digit = int((int64_t(number) / p) % 10);
        // A clone takes the clip so that g keeps its own.
        std::unique_ptr<Graphics> clip(g->Clone());
        int cx = nx + i * (cell + spacing);
        clip->ClipToRect(cx, ny, cell, strip->GetHeight());
        clip->DrawImage(strip, cx - digit * cell, ny);
    }
}

bool Widget::ContainsPoint(int px, int py)
{
    // The ranges are half-open, in the same coordinates as x and y: a widget at x 10 with width 5
    // holds 10 to 14.
    return px >= x && px < x + width && py >= y && py < y + height;
}

Rect Widget::GetInnerRect()
{
    return Rect(x + insets.left, y + insets.top, width - insets.left - insets.right,
                height - insets.top - insets.bottom);
}

} // namespace Kivo
