#pragma once
// The engine's message box drawn inside the game window: a header line, word-wrapped body text,
// a footer line and up to two buttons, drawn as a framed panel or as a box cut from a component
// image. It can be dragged by any point outside its buttons, reports its buttons to the dialog
// listener with its id, and keeps the clicked button as its result.
#include "engine/widgets/ButtonListener.h"
#include "engine/widgets/Widget.h"

#include <string>

namespace Kivo {

class DialogButton;
class DialogListener;
class Font;
class Image;

class Dialog : public Widget, public ButtonListener {
public:
    enum : int { ID_YES = 1000, ID_OK = 1000, ID_NO = 1001, ID_CANCEL = 1001 };
    static constexpr int32_t kNoResult = 2147483647;

    // Button modes: 0 none, 1 "YES" and "NO", 2 "OK" and "CANCEL", 3 one button labelled with
    // the footer.
    Dialog(Image* componentImage, Image* buttonComponentImage, int dialogId, bool modal, const std::string& header,
           const std::string& lines, const std::string& footer, int buttonMode);
    ~Dialog() override;

    virtual void SetButtonFont(Font* font);
    virtual void SetHeaderFont(Font* font);
    virtual void SetLinesFont(Font* font);
    virtual int GetPreferredHeight(int forWidth);
    virtual bool IsModalDialog();
    virtual int WaitForResult(bool close);

    void OnAttachedToManager(WidgetManager* mgr) override;
    void OnDetachedFromManager(WidgetManager* mgr) override;
    void Draw(Graphics* g) override;
    void OnStackingOrderChanged() override;
    void SetColorAt(int index, const Color& color) override;
    using Widget::SetBounds;
    void SetBounds(int nx, int ny, int nw, int nh) override;
    using Widget::OnMouseDown;
    using Widget::OnMouseUp;
    void OnMouseDown(int mx, int my, int buttonIndex, int clickCount) override;
    void OnMouseUp(int mx, int my, int buttonIndex, int clickCount) override;
    void OnMouseDragged(int mx, int my) override;

    using ButtonListener::OnButtonPressed;
    void OnButtonPressed(int buttonId) override;
    void OnButtonClicked(int buttonId) override;

    // Engine-wide button labels.
    static std::string sYesText, sNoText, sOkText, sCancelText;

    DialogListener* dialogListener;
    Image* componentImage;
    DialogButton* yesButton = nullptr;
    DialogButton* noButton = nullptr;
    std::string header;
    std::string footer;
    std::string lines;
    int32_t buttonMode;
    Font* headerFont = nullptr;
    Font* linesFont = nullptr;
    int32_t textJustification = 0;
    int32_t lineSpacingOffset = 0;
    int32_t buttonHeight;
    WidgetInsets backgroundInsets;
    WidgetInsets contentInsets{24, 24, 24, 24};
    int32_t headerSpacing = 10;
    bool dragging = false;
    int32_t dragX = 0, dragY = 0;
    int32_t id;
    bool isModal;
    int32_t result = kNoResult;
    int32_t buttonGap = 8;
    int32_t buttonSideMargin = 0;

protected:
    void EnsureFonts();
    void SelectAppCursor(int kind);
};

} // namespace Kivo
