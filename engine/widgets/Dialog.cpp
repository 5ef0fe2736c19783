/*
 * A movable dialog box with a header, wrapped body lines, an optional footer line and up to two
 * buttons. buttonMode 1 gives YES/NO, 2 gives OK/CANCEL and 3 gives one button labelled with the
 * footer. The buttons are separate widgets: they join the same manager as the dialog, are kept in
 * front of it and are placed by SetBounds. Their clicks come back through OnButtonClicked and set
 * result, which WaitForResult waits for by pumping the host.
 */
#include "engine/widgets/Dialog.h"

#include "engine/graphics/Font.h"
#include "engine/graphics/FontHost.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/SysFont.h"
#include "engine/widgets/DialogButton.h"
#include "engine/widgets/DialogListener.h"
#include "engine/widgets/WidgetHost.h"
#include "engine/widgets/WidgetManager.h"

namespace Kivo {

// Shared default labels, read only when a dialog makes its buttons, so a change affects only
// dialogs built afterwards.
std::string Dialog::sYesText = "YES";
std::string Dialog::sNoText = "NO";
std::string Dialog::sOkText = "OK";
std::string Dialog::sCancelText = "CANCEL";

namespace {
// Slots: 0 is the header, 1 the lines and 2 the footer. 3 and 4 are passed on as the buttons'
// slots 0 and 1. 5 is the box fill and 6 its outline, both used when there is no component image.
const int32_t kDialogColors[7][3] = {
    {255, 255, 255}, {255, 255, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {80, 80, 80}, {255, 255, 255},
};
} // namespace

Dialog::Dialog(Image* component, Image* buttonComponent, int dialogId, bool modal, const std::string& headerText,
               const std::string& linesText, const std::string& footerText, int mode)
    : dialogListener(WidgetHost::GetGlobal() ? WidgetHost::GetGlobal()->GetDialogListener() : nullptr),
      componentImage(component), header(headerText), footer(footerText), lines(linesText), buttonMode(mode),
      buttonHeight(buttonComponent ? buttonComponent->GetHeight() : 24), id(dialogId), isModal(modal)
{
    seeThrough = true;
    blendsBehind = true;
    // Any other mode makes no buttons, so GetPreferredHeight and SetBounds leave out the button
    // row.
    if (mode == 1 || mode == 2) {
        yesButton = new DialogButton(buttonComponent, ID_YES, this);
        noButton = new DialogButton(buttonComponent, ID_NO, this);
        yesButton->label = mode == 1 ? sYesText : sOkText;
        noButton->label = mode == 1 ? sNoText : sCancelText;
    } else if (mode == 3) {
        yesButton = new DialogButton(buttonComponent, ID_YES, this);
        yesButton->label = footer;
    }
    SetColorTableRgb(kDialogColors, 7);
    // Inside the constructor this calls Dialog's own SetColorAt, so the buttons' first two colours
    // also become black.
    if (!buttonComponent) {
        SetColorAt(3, Color(0, 0, 0));
        SetColorAt(4, Color(0, 0, 0));
    }
}

Dialog::~Dialog()
{
    // Detach while this is still a dialog, so that its buttons leave the tree with it.
    if (parent)
        parent->DetachChild(this);
    delete yesButton;
    delete noButton;
    delete headerFont;
    delete linesFont;
}

// Fonts are made on first need, 14 point for the header and footer and 12 point for the lines.
void Dialog::EnsureFonts()
{
    if (!headerFont)
        headerFont = new SysFont(FontHost::GetGlobal(), "Arial Unicode MS", 14, 0);
    if (!linesFont)
        linesFont = new SysFont(FontHost::GetGlobal(), "Arial Unicode MS", 12, 0);
}

void Dialog::SetButtonFont(Font* font)
{
    if (yesButton)
        yesButton->SetFont(font);
    if (noButton)
        noButton->SetFont(font);
}

void Dialog::SetHeaderFont(Font* font)
{
    // Clones first and then frees the old font, so the dialog's own font can be passed in. Null
    // makes EnsureFonts build the default again.
    Font* copy = font ? font->Clone() : nullptr;
    delete headerFont;
    headerFont = copy;
}

void Dialog::SetLinesFont(Font* font)
{
    Font* copy = font ? font->Clone() : nullptr;
    delete linesFont;
    linesFont = copy;
}

int Dialog::GetPreferredHeight(int forWidth)
{
    EnsureFonts();
    int h = contentInsets.top + contentInsets.bottom + backgroundInsets.top + backgroundInsets.bottom;
    bool any = false;
    if (!header.empty()) {
        h += headerFont->GetHeight() - headerFont->GetAscentPadding();
        any = true;
    }
    if (!lines.empty()) {
        if (any)
            h += headerSpacing;
        Graphics g;
        g.SetFont(linesFont);
        int textWidth =
            forWidth - contentInsets.left - contentInsets.right - backgroundInsets.left - backgroundInsets.right - 4;
        h += MeasureWrappedTextHeight(&g, textWidth, lines, linesFont->GetLineSpacing() + lineSpacingOffset);
        any = true;
    }
    // In mode 3 the footer is the button label, so it takes no line of its own.
    if (!footer.empty() && buttonMode != 3) {
        if (any)
            h += 8;
        h += headerFont->GetLineSpacing();
        any = true;
    }
    if (yesButton) {
        if (any)
            h += 8;
        return h + buttonHeight + 8;
    }
    return h;
}

bool Dialog::IsModalDialog()
{
    return isModal;
}

// Pumps the host until a pump fails, the dialog leaves its manager or a button click sets result.
// With close set, it then asks the host to close this dialog's id. With no host, result is
// returned at once.
int Dialog::WaitForResult(bool close)
{
    WidgetHost* host = WidgetHost::GetGlobal();
    if (host) {
        while (host->PumpOnce() && manager && result == kNoResult) { }
        if (close)
            host->CloseDialog(id);
    }
    return result;
}

void Dialog::OnAttachedToManager(WidgetManager* mgr)
{
    Widget::OnAttachedToManager(mgr);
    // The buttons join the manager as siblings of the dialog, not as its children.
    if (yesButton)
        mgr->AttachChild(yesButton);
    if (noButton)
        mgr->AttachChild(noButton);
}

void Dialog::OnDetachedFromManager(WidgetManager* mgr)
{
    Widget::OnDetachedFromManager(mgr);
    if (yesButton)
        mgr->DetachChild(yesButton);
    if (noButton)
        mgr->DetachChild(noButton);
}

void Dialog::OnStackingOrderChanged()
{
    if (!manager)
        return;
    // Puts the buttons back in front of the dialog whenever the dialog's place in the stack
    // changes.
    if (yesButton)
        manager->PlaceChildInFront(yesButton, this);
    if (noButton)
        manager->PlaceChildInFront(noButton, this);
}

void Dialog::SetColorAt(int index, const Color& color)
{
    Widget::SetColorAt(index, color);
    // Dialog slots 3 and 4 become button slots 0 and 1.
    if (index == 3 || index == 4) {
        // Only the buttons this dialog has.
        if (yesButton)
            yesButton->SetColorAt(index - 3, color);
        if (noButton)
            noButton->SetColorAt(index - 3, color);
    }
}

void Dialog::SetBounds(int nx, int ny, int nw, int nh)
{
    Widget::SetBounds(nx, ny, nw, nh);
    // The buttons sit on the inner bottom edge, in the manager's coordinates, hence the added x
    // and y. Two buttons share the inner width: inner 300, margin 10 and gap 20 give (300 - 20 -
    // 20) / 2 = 130 each. A single button takes the whole inner width with no margins.
    int by = y + height - contentInsets.bottom - backgroundInsets.bottom - buttonHeight;
    int inner = width - contentInsets.right - backgroundInsets.right - backgroundInsets.left - contentInsets.left;
    if (yesButton && noButton) {
        int bw = (inner - 2 * buttonSideMargin - buttonGap) / 2;
        yesButton->SetBounds(x + backgroundInsets.left + contentInsets.left + buttonSideMargin, by, bw, buttonHeight);
        noButton->SetBounds(yesButton->x + bw + buttonGap, yesButton->y, bw, buttonHeight);
    } else if (yesButton) {
        yesButton->SetBounds(x + backgroundInsets.left + contentInsets.left, by, inner, buttonHeight);
    }
}

void Dialog::Draw(Graphics* g)
{
    EnsureFonts();
    Rect box(backgroundInsets.left, backgroundInsets.top, width - backgroundInsets.left - backgroundInsets.right,
             height - backgroundInsets.top - backgroundInsets.bottom);
    if (componentImage) {
        g->DrawTiledBox(box, componentImage);
    } else {
        g->SetColor(GetColorAt(6, Color(255, 255, 255)));
        g->DrawRect(12, 12, width - 25, height - 25);
        g->SetColor(GetColorAt(5, Color(80, 80, 80)));
        g->FillRect(13, 13, width - 26, height - 26);
        g->SetColor(Color(0, 0, 0, 128));
        g->FillRect(width - 12, 24, 12, height - 36);
        g->FillRect(24, height - 12, width - 24, 12);
    }
    int ty = contentInsets.top + backgroundInsets.top;
    if (!header.empty()) {
        // ty becomes the header baseline, then moves past the header height and headerSpacing to
        // the top of the body.
        ty = ty - headerFont->GetAscentPadding() + headerFont->GetAscent();
        g->SetFont(headerFont);
        g->SetColor(GetColorAt(0));
        DrawCenteredLine(g, ty, header);
        ty = ty - headerFont->GetAscent() + headerFont->GetHeight() + headerSpacing;
    }
    g->SetFont(linesFont);
    g->SetColor(GetColorAt(1));
    Rect body(backgroundInsets.left + contentInsets.left + 2, ty,
              width - contentInsets.right - backgroundInsets.left - contentInsets.left - backgroundInsets.right - 4, 0);
    // DrawWrappedText returns the height it used, which brings ty to the footer. The footer
    // baseline then lies one header line spacing plus 8 pixels lower.
    ty += DrawWrappedText(g, body, lines, linesFont->GetLineSpacing() + lineSpacingOffset, textJustification);
    if (!footer.empty() && buttonMode != 3) {
        ty = ty + headerFont->GetLineSpacing() + 8;
        g->SetFont(headerFont);
        g->SetColor(GetColorAt(2));
        DrawCenteredLine(g, ty, footer);
    }
}

void Dialog::SelectAppCursor(int kind)
{
    if (WidgetHost* host = WidgetHost::GetGlobal())
        host->SelectCursor(kind);
}

void Dialog::OnMouseDown(int mx, int my, int, int clickCount)
{
    // Only a single click starts a drag. The grab point is kept relative to the dialog, and the
    // cursor becomes kind 2, the dragging hand.
    if (clickCount != 1)
        return;
    SelectAppCursor(2);
    dragging = true;
    dragX = mx;
    dragY = my;
}

void Dialog::OnMouseDragged(int mx, int my)
{
    if (!dragging)
        return;
    int areaW = manager ? manager->width : width;
    int areaH = manager ? manager->height : height;
    // The dialog follows the pointer but may stick out no more than 8 pixels past the area; e.g.
    // area width 800 and dialog width 300 cap nx at 508. After a clamped move the grab point is
    // reset to where the pointer now is on the dialog, kept between 8 and width - 9.
    int nx = x + mx - dragX;
    if (nx < -8)
        nx = -8;
    else if (nx + width > areaW + 8)
        nx = areaW - width + 8;
    int ny = y + my - dragY;
    if (ny < -8)
        ny = -8;
    else if (ny + height > areaH + 8)
        ny = areaH - height + 8;
    dragX = std::min(std::max(x - nx + mx, 8), width - 9);
    dragY = std::min(std::max(y - ny + my, 8), height - 9);
    MoveTo(nx, ny);
}

void Dialog::OnMouseUp(int, int, int, int)
{
    if (!dragging)
        return;
    // Kind 0 restores the arrow.
    SelectAppCursor(0);
    dragging = false;
}

void Dialog::OnButtonPressed(int buttonId)
{
    // Only the two dialog button ids are passed on, and a press does not set result.
    if ((buttonId == ID_YES || buttonId == ID_NO) && dialogListener)
        dialogListener->OnDialogButtonPressed(id, buttonId);
}

void Dialog::OnButtonClicked(int buttonId)
{
    if (buttonId != ID_YES && buttonId != ID_NO)
        return;
    // The click sets result before the listener hears of it, which ends WaitForResult's loop on
    // the next check.
    result = buttonId;
    if (dialogListener)
        dialogListener->OnDialogButtonClicked(id, buttonId);
}

} // namespace Kivo
