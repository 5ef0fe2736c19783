#pragma once
// Clickable underlined text: one label whose colour follows the mouse (normal, over, pressed).
// A press on the text released on the text reports "pressed" to the parent; what it leads to
// (opening a web page, say) is up to the script handling the action. Only the text reacts, not
// the rest of the widget. Templates name it "hyperlink_widget".
//
// Template: "font", "text", "color_normal", "color_over", "color_pressed", "justification",
// then the common attributes ("width" and "height" can only make it larger than its text).
#include "framework/gui/CLabelWidget.h"
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/Color.h"

#include <memory>
#include <string>
#include <vector>

namespace zr {
namespace gui {

class CHyperlinkWidget : public CWidgetComposition {
public:
    enum State : int { normal = 0, over = 1, pressed = 2 };

    CHyperlinkWidget(const CFont& font, const std::string& text, const std::string& id, uint32_t layer);
    explicit CHyperlinkWidget(const CLoader::CTemplate* t);
    ~CHyperlinkWidget() override;

    // Draws a green frame round the widget while SetShowRect is on.
    void Draw(Kivo::Graphics* g) override;
    const std::string& GetTypeId() const override;
    // Never smaller than the text; the text is placed by the justification, centred vertically.
    void Resize(float width, float height) override;
    void MouseMove(int x, int y) override;
    void MouseDrag(int x, int y) override;
    bool MouseDown(int x, int y, int button, int modifiers) override;
    void MouseUp(int x, int y, int button) override;
    void LoadFromTemplate(const CLoader::CTemplate* t) override;

    // Stores the state and gives the text its colour; states outside 0..2 are ignored.
    void SetState(int state);
    int GetState() const { return mState; }
    // The colour of a state (the list grows as needed); the text takes it at the next change.
    void SetColor(int state, const Kivo::Color& color);
    void SetJustification(int justification);
    int GetJustification() const { return mJustification; }
    const std::shared_ptr<CLabelWidget>& GetLabel() const { return mLabel; }
    bool IsHovered() const { return mHover; }

    // Every hyperlink draws a green frame round its rectangle while this is on.
    static void SetShowRect(bool show);

    template <class Archive> void serialize(Archive& ar, unsigned version);

protected:
    // The construction a save is read into.
    CHyperlinkWidget();

private:
    friend class boost::serialization::access;
    void PlaceLabel();
    // Whether a point in the parent's coordinates lies on the text.
    bool OnText(int x, int y) const;
    void ShowColor(int state);

    std::vector<Kivo::Color> mColors;
    std::shared_ptr<CLabelWidget> mLabel;
    int mState = normal;
    int mJustification = -1;
    bool mHover = false;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CHyperlinkWidget, "zr::gui::CHyperlinkWidget")
