#pragma once
// The push button: four state pictures (normal, over, pressed, disabled), one shown at a time,
// under a centred caption. It follows the mouse, asks for the hand cursor while hovered and
// reports "down", "over", "pressed" and "disabled" to its parent. It never takes a press, so
// the widgets under it are offered the press too. Templates name it "button_widget"; the scroll
// bar builds its arrows and thumb from it.
//
// Template: "image" (one picture cut into four side by side, or four ids), "label_font",
// "label_text", "insets", the common attributes, "fit_text" ("expand_left", "expand_center",
// "expand_right"), "label_color", "label_color_disabled", "state" ("disabled").
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CInsets.h"
#include "framework/gui/CLabelWidget.h"
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/Color.h"

#include <memory>
#include <string>

namespace zr {
namespace gui {

class CButtonWidget : public CWidgetComposition {
public:
    // States (Lua constants of the class).
    enum State : int { normal = 0, over = 1, pressed = 2, disabled = 3, state_count = 4 };
    // SetText's ways of growing the button to a caption wider than it.
    enum FitMode : int { kExpandLeft = -1, kExpandCenter = 0, kExpandRight = 1, kNoFit = 2 };

    // The image holds the four pictures side by side; the button takes one quarter's size.
    CButtonWidget(const CImage& image, const CFont& font, const std::string& text, const std::string& id,
                  uint32_t layer);
    explicit CButtonWidget(const CLoader::CTemplate* t);
    ~CButtonWidget() override;

    const std::string& GetTypeId() const override;
    // The caption takes the size less the insets; the pictures the whole size.
    void Resize(float width, float height) override;
    // The children keep their own visibility.
    void OnHide(bool hide) override;
    void MouseMove(int x, int y) override;
    void MouseDrag(int x, int y) override;
    bool MouseDown(int x, int y, int button, int modifiers) override;
    void MouseUp(int x, int y, int button) override;
    void LoadFromTemplate(const CLoader::CTemplate* t) override;

    // Shows the state's picture and caption colour; states outside 0..3 are ignored.
    void SetState(int state);
    // State 3 or 0; the widget stays enabled, so a press on it reports "disabled".
    void DisableButton(bool disable) { SetState(disable ? disabled : normal); }
    int GetState() const { return mState; }
    // Sets the caption and, unless mode is kNoFit, grows the button to a wider caption.
    void SetText(const std::string& text, int mode);
    void SetInsets(const CInsets<float>& insets);
    const CInsets<float>& GetInsets() const { return mInsets; }
    void SetHandCursor(bool hand) { mHandCursor = hand; }
    bool HasHandCursor() const { return mHandCursor; }
    // The caption colour of a state (applied at the next state change).
    void SetLabelColor(int state, const Kivo::Color& color);
    const std::shared_ptr<CLabelWidget>& GetLabel() const { return mLabel; }
    const std::shared_ptr<CImageWidget>& GetStateImage(int state) const { return mStateImages[state]; }
    bool IsHovered() const { return mHover; }

    template <class Archive> void serialize(Archive& ar, unsigned);

protected:
    // The construction a save is read into.
    CButtonWidget();

private:
    friend class boost::serialization::access;
    void ShowPicture(int state);
    void ReplacePicture(int state, const std::shared_ptr<CImageWidget>& picture);
    void Notify(const char* action);

    std::shared_ptr<CLabelWidget> mLabel;
    std::shared_ptr<CImageWidget> mStateImages[state_count];
    int mState = normal;
    CInsets<float> mInsets;
    Kivo::Color mLabelColors[state_count];
    bool mHover = false;
    bool mHandCursor = true;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CButtonWidget, "zr::gui::CButtonWidget")
