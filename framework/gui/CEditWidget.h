#pragma once
// A single-line text field over a background picture (drawn as a box): text, a selection
// highlight and a blinking caret. A press inside gives it the keyboard (active), a press outside
// takes it away; while active it takes typed characters, the editing keys (arrows, Home, End,
// Backspace, Delete, with Shift to select and Ctrl for whole words) and the clipboard keys
// (Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+A). It reports "activated" and "text_changed" to its parent.
// Templates name it "edit_widget".
//
// Template: "image", "insets", "text", "max_chars", "font", "color_text",
// "color_selected_text", "color_selection", "active", "force_active", "justification", then
// the common attributes.
#include "framework/gui/CFont.h"
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CInsets.h"
#include "framework/gui/CIntVector.h"
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/Color.h"

#include <map>
#include <memory>
#include <string>

namespace zr {
namespace gui {

class CEditWidget : public CWidgetComposition {
public:
    // Colour kinds (Lua constants of the class).
    enum ColorKind : int { color_text = 0, color_selected_text = 1, color_selection = 2 };

    // The widget takes the background's width and the font's height plus its descent.
    CEditWidget(const std::string& text, const CImage& background, const CFont& font, const CInsets<float>& insets,
                const std::string& id, uint32_t layer);
    explicit CEditWidget(const CLoader::CTemplate* t);
    ~CEditWidget() override;

    void Draw(Kivo::Graphics* g) override;
    // Blinks the caret while active.
    void Update(float elapsed) override;
    const std::string& GetTypeId() const override;
    void Resize(float width, float height) override;
    void CharInput(char character, int modifiers) override;
    void KeyDown(int key, int modifiers) override;
    void MouseMove(int x, int y) override;
    void MouseDrag(int x, int y) override;
    bool MouseDown(int x, int y, int button, int modifiers) override;
    void MouseUp(int x, int y, int button) override;
    void LoadFromTemplate(const CLoader::CTemplate* t) override;

    // Keeps caret and selection inside the new text and reports "text_changed".
    void SetText(const std::string& text);
    const std::string& GetText() const { return mText; }
    // Selects [a, b) (clamped, ordered); the caret moves to b unless it is at a or b.
    void SelectText(int a, int b);
    int GetSelectionStart() const { return mSelStart; }
    int GetSelectionEnd() const { return mSelEnd; }
    // Reports "activated" on every change; does nothing to a field that is always active.
    void Activate(bool active);
    bool IsActive() const { return mActive; }
    void SetColor(int kind, const Kivo::Color& color) { mColors[kind] = color; }
    void SetJustification(int justification);
    int GetJustification() const { return mJustification; }
    void SetCaret(int position);
    int GetCaret() const { return mCaret; }
    // The caret position for a mouse x in the parent's coordinates: a character is passed once
    // the mouse is 5 pixels beyond its middle.
    int CharIndexAt(int x) const;
    // Typing stops at this length; 0 means no limit.
    void SetMaxChars(unsigned maxChars) { mMaxChars = maxChars; }
    unsigned GetMaxChars() const { return mMaxChars; }
    CIntVector GetTextPos() const { return mTextPos; }

    template <class Archive> void serialize(Archive& ar, unsigned);

protected:
    // The construction a save is read into.
    CEditWidget();

private:
    friend class boost::serialization::access;
    void SetBackground(const CImage& image);
    void ResetColors();
    Kivo::Color ColorOf(int kind) const;
    void PlaceText();
    void TextChanged();
    bool HasSelection() const { return mSelStart < mSelEnd; }
    // Erases the selection; the caret moves to its start.
    void EraseSelection();
    // Shift extends the selection from its other end; otherwise it collapses to the caret.
    void ApplySelectionRule(int oldCaret, int oldSelStart, int modifiers);
    // Inserts what the font can draw, up to the length limit.
    void Insert(const std::string& text);
    bool Clipboard(int key);
    // After a load: caret and selection inside the text.
    void ClampPositions();

    std::string mText;
    CIntVector mTextPos;
    int mJustification = -1;
    CFont mFont;
    std::shared_ptr<CImageWidget> mBackground;
    CInsets<float> mInsets;
    bool mActive = false;
    bool mForceActive = false;
    int mCaret = 0;
    float mBlinkTime = 0;
    int mSelStart = 0;
    int mSelEnd = 0;
    unsigned mMaxChars = 0;
    bool mOver = false;
    bool mSelecting = false;
    std::map<int, Kivo::Color> mColors;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CEditWidget, "zr::gui::CEditWidget")
