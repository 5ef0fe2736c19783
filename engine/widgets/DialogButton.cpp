/*
 * Draws a dialog push button either through the base button or, without that, as a tiled box cut
 * from the component image with the label centred over it. The button's state picks which source
 * rectangle to use. A press shifts the drawing by the press offsets, and Draw undoes that shift
 * before returning.
 */
#include "engine/widgets/DialogButton.h"

#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"

namespace Kivo {

namespace {
const int32_t kDialogButtonColors[6][3] = {
    {255, 255, 255}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {132, 132, 132}, {212, 212, 212},
};
} // namespace

DialogButton::DialogButton(Image* buttonComponentImage, int buttonId, ButtonListener* buttonListener)
    : ButtonWidget(buttonId, buttonListener), componentImage(buttonComponentImage)
{
    handCursor = true;
    // Draw takes the label colour from entry 0 of this table, and from entry 1 while the button is
    // hovered.
    SetColorTableRgb(kDialogButtonColors, 6);
}

void DialogButton::Draw(Graphics* g)
{
    if (noDraw)
        return;
    if (!componentImage) {
        ButtonWidget::Draw(g);
        return;
    }
    EnsureFont(12, 1);
    bool pressed = IsPressedDown();
    Rect dest(0, 0, width, height);
    bool translated = false;
    // An empty normal rectangle means the whole image is the box, so a press moves the box along
    // with the label.
    if (normalRect.mWidth == 0) {
        if (pressed) {
            g->Translate(pressOffsetX, pressOffsetY);
            translated = true;
        }
        g->DrawTiledBox(dest, componentImage);
    } else {
        if (disabled && disabledRect.mWidth > 0 && disabledRect.mHeight > 0) {
            g->DrawTiledBox(disabledRect, dest, componentImage);
        } else if (pressed) {
            g->DrawTiledBox(downRect, dest, componentImage);
        } else if (overAlpha > 0) {
            // A partial hover alpha fades the over image in above the normal one: at 0.5 the
            // colour's alpha is 127.
            if (overAlpha < 1)
                g->DrawTiledBox(normalRect, dest, componentImage);
            Color saved = g->GetColor();
            bool savedTint = g->GetTintImages();
            g->SetColor(Color(255, 255, 255, int(overAlpha * 255)));
            g->SetTintImages(true);
            g->DrawTiledBox(overRect, dest, componentImage);
            g->SetTintImages(savedTint);
            g->SetColor(saved);
        } else {
            g->DrawTiledBox(hovered ? overRect : normalRect, dest, componentImage);
        }
        // The shift comes only after the box is drawn, so the label moves while the box stays put.
        if (pressed) {
            g->Translate(pressOffsetX, pressOffsetY);
            translated = true;
        }
    }
    if (font) {
        g->SetFont(font);
        g->SetColor(GetColorAt(hovered ? 1 : 0));
        int a = font->GetAscent();
        int p = font->GetAscentPadding();
        int tx = (width - font->StringWidth(label)) / 2 + textOffsetX;
        // With ascent 18, padding 2 and height 30, ty is textOffsetY + (30 - 3 - 2 - 1 + 18) / 2,
        // which is textOffsetY + 21.
        int ty = textOffsetY + (height - a / 6 - p - 1 + a) / 2;
        g->DrawText(label, tx, ty);
    }
    if (translated)
        g->Translate(-pressOffsetX, -pressOffsetY);
}

} // namespace Kivo
