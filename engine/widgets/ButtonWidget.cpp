/*
 * The push button. Draw chooses between a frame drawn from colour-table slots and image faces,
 * which may be cut from sheets. Update reports holding and moves the hover fade forward. The mouse
 * handlers pass events to the listener by button id. overAlpha carries the fade across
 * OnMouseEntered, OnMouseLeft, Update and Draw.
 */
#include "engine/widgets/ButtonWidget.h"

#include "engine/graphics/FontHost.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/SysFont.h"
#include "engine/widgets/ButtonListener.h"
#include "engine/widgets/WidgetManager.h"

#include <algorithm>

namespace Kivo {

namespace {
// Slots read by Draw: 0 and 1 are the label colours, plain and hovered; 2 and 3 are the two bevel
// edge colours, swapped when pressed; 4 is the inner edge line; 5 is the face fill.
const int32_t kButtonColors[6][3] = {
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}, {132, 132, 132}, {212, 212, 212},
};
} // namespace

ButtonWidget::ButtonWidget(int buttonId, ButtonListener* buttonListener) : id(buttonId), listener(buttonListener)
{
    seeThrough = true;
    SetColorTableRgb(kButtonColors, 6);
}

ButtonWidget::~ButtonWidget()
{
    delete font;
}

void ButtonWidget::EnsureFont(int pointSize, int charSet)
{
    // A font is made only when the label has text and there is no font yet. A label set after an
    // earlier Draw still gets its font on the next Draw.
    if (!font && !label.empty())
        font = new SysFont(FontHost::GetGlobal(), "Arial Unicode MS", pointSize, charSet);
}

void ButtonWidget::DrawFace(Graphics* g, Image* image, const Rect& rect, int fx, int fy)
{
    // A non-zero rect width means a face cut from buttonImage at that rect, whatever image was
    // passed. Otherwise the passed image is drawn whole, or nothing when it is null.
    if (rect.mWidth != 0) {
        // Face rectangles are cut from the button sheet; without a sheet there is nothing to cut.
        if (buttonImage)
            g->DrawImage(buttonImage, fx, fy, rect);
    } else if (image) {
        g->DrawImage(image, fx, fy);
    }
}

void ButtonWidget::SetFont(Font* newFont)
{
    // Null clears the font. EnsureFont then makes the default one again at the next Draw if the
    // label has text.
    Font* copy = newFont ? newFont->Clone() : nullptr;
    delete font;
    font = copy;
}

bool ButtonWidget::IsPressedDown()
{
    // The pressed look needs the mouse held, the pointer over the button and input enabled.
    return buttonHeld && hovered && !disabled;
}

void ButtonWidget::OnMouseDown(int, int, int, int clickCount)
{
    if (listener)
        listener->OnButtonPressed(id, clickCount);
    Invalidate();
}

void ButtonWidget::OnMouseUp(int, int, int, int)
{
    // A release the user did not make (focus loss, a system window) is never a click.
    if (hovered && manager && manager->appHasFocus && !manager->releasingHeldButtons && listener)
        listener->OnButtonClicked(id);
    Invalidate();
}

void ButtonWidget::Update()
{
    Widget::Update();
    // OnButtonHeld is reported on every update while the mouse is held over the button.
    if (buttonHeld && hovered && listener)
        listener->OnButtonHeld(id);
    // Hovering raises overAlpha by fadeInSpeed up to 1, e.g. 0.9 + 0.25 gives 1. Off the button,
    // the alpha falls by fadeOutSpeed, or straight to 0 when no fade-out speed is set. While the
    // mouse is still held, the fade-out waits.
    if (hovered) {
        if (fadeInSpeed > 0 && overAlpha < 1) {
            overAlpha = std::min(1.0, overAlpha + fadeInSpeed);
            Invalidate();
        }
    } else if (!buttonHeld && overAlpha > 0) {
        overAlpha = fadeOutSpeed > 0 ? std::max(0.0, overAlpha - fadeOutSpeed) : 0.0;
        Invalidate();
    }
}

void ButtonWidget::OnMouseMoved(int mx, int my)
{
    if (listener)
        listener->OnButtonHoverMove(id, mx, my);
}

void ButtonWidget::InvalidateForHover()
{
    // Skips the redraw when hover changes nothing visible: the mouse is not held, there is no over
    // face, and both label colours are equal.
    if (buttonHeld || HasOverFace() || GetColorAt(1) != GetColorAt(0))
        Invalidate();
}

void ButtonWidget::OnMouseEntered()
{
    // With no fade-in, Draw's hovered branch shows the over face, so any leftover alpha is
    // cleared.
    if (fadeInSpeed == 0 && overAlpha > 0)
        overAlpha = 0;
    InvalidateForHover();
    if (listener)
        listener->OnButtonHoverBegin(id);
}

void ButtonWidget::OnMouseLeft()
{
    // Without a fade-out the alpha is dropped at once. With a fade-out and no alpha yet (as when
    // fade-in is off), the fade starts at 1 so that Update can bring it down.
    if (fadeOutSpeed == 0 && overAlpha > 0)
        overAlpha = 0;
    else if (fadeOutSpeed > 0 && overAlpha == 0)
        overAlpha = 1; // a fade-out always starts from full
    InvalidateForHover();
    if (listener)
        listener->OnButtonHoverEnd(id);
}

void ButtonWidget::SetInputDisabled(bool disable)
{
    Widget::SetInputDisabled(disable);
    // Redraws only when there is a disabled face to switch to or from.
    if (HasDisabledFace())
        Invalidate();
}

void ButtonWidget::DrawOuterEdges(Graphics* g, const Color& topLeft, const Color& bottomRight)
{
    g->SetColor(topLeft);
    // Edges are one pixel wide. The top and left edges stop one pixel short, so the bottom-right
    // colour owns those corners.
    g->FillRect(0, 0, width - 1, 1);
    g->FillRect(0, 0, 1, height - 1);
    g->SetColor(bottomRight);
    g->FillRect(0, height - 1, width, 1);
    g->FillRect(width - 1, 0, 1, height);
}

void ButtonWidget::Draw(Graphics* g)
{
    if (noDraw)
        return;
    EnsureFont(10, 0);
    // inverted swaps the look: the button draws pressed while idle and raised while pressed.
    bool pressed = IsPressedDown() != inverted;
    int textX = 0, textY = 0;
    if (font) {
        int w = font->StringWidth(label);
        // labelJustify 0 centres the label, 1 right-aligns it and any other value left-aligns it.
        // Example: width 100 and text width 40 give x = 30 when centred.
        textX = labelJustify == 0 ? (width - w) / 2 : labelJustify == 1 ? width - w : 0;
        int ascent = font->GetAscent();
        // Example: height 24 and ascent 12 give (24 - 2 - 1 + 12) / 2 = 16.
        textY = (height - ascent / 6 - 1 + ascent) / 2;
    }
    g->SetFont(font);
    const Color& labelColor = GetColorAt(hovered ? 1 : 0);

    // With neither a button image nor a down image, the frame comes from the colour table, and
    // noFrame leaves only the label. A pressed button swaps the edge colours, moves the inner line
    // to the top-left and shifts the label one pixel right and down.
    if (!buttonImage && !downImage) {
        if (!noFrame) {
            g->SetColor(GetColorAt(5));
            g->FillRect(0, 0, width, height);
        }
        if (pressed) {
            if (!noFrame) {
                DrawOuterEdges(g, GetColorAt(2), GetColorAt(3));
                g->SetColor(GetColorAt(4));
                g->FillRect(1, 1, width - 3, 1);
                g->FillRect(1, 1, 1, height - 3);
            }
            g->SetColor(labelColor);
            g->DrawText(label, textX + 1, textY + 1);
        } else {
            if (!noFrame) {
                DrawOuterEdges(g, GetColorAt(3), GetColorAt(2));
                g->SetColor(GetColorAt(4));
                g->FillRect(1, height - 2, width - 2, 1);
                g->FillRect(width - 2, 1, 1, height - 2);
            }
            g->SetColor(labelColor);
            g->DrawText(label, textX, textY);
        }
        return;
    }

    // Pressed with images: the down face is drawn in place; otherwise the over face or the normal
    // face is drawn shifted by one pixel. The label then uses colour 1 with the same shift.
    if (pressed) {
        if (HasDownFace())
            DrawFace(g, downImage, downRect, 0, 0);
        else if (HasOverFace())
            DrawFace(g, overImage, overRect, 1, 1);
        else if (HasNormalFace())
            DrawFace(g, buttonImage, normalRect, 1, 1);
        g->SetColor(GetColorAt(1));
        g->DrawText(label, textX + 1, textY + 1);
        return;
    }
    // Faces are tried in order: the disabled face, then an over face fading in over the normal
    // face, then a plain over face while hovered or held, then the normal face.
    if (disabled && HasDisabledFace()) {
        DrawFace(g, disabledImage, disabledRect, 0, 0);
    } else if (overAlpha > 0 && HasOverFace()) {
        if (HasNormalFace() && overAlpha < 1)
            DrawFace(g, buttonImage, normalRect, 0, 0);
        // The alpha travels in the colour, and tinting applies it to the over face; overAlpha 0.5
        // gives alpha 127.
        g->SetColor(Color(255, 255, 255, int(overAlpha * 255)));
        g->SetTintImages(true);
        DrawFace(g, overImage, overRect, 0, 0);
        g->SetTintImages(false);
    } else if ((hovered || buttonHeld) && HasOverFace()) {
        DrawFace(g, overImage, overRect, 0, 0);
    } else if (HasNormalFace()) {
        DrawFace(g, buttonImage, normalRect, 0, 0);
    }
    g->SetColor(labelColor);
    g->DrawText(label, textX, textY);
}

} // namespace Kivo
