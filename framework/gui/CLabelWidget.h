#pragma once
// Text in one font, colour and justification: one or more lines, optionally word-wrapped into
// the rectangle, grown to fit the text, cut to one vertically centred line, or underlined. A
// leaf widget that takes no input. Templates name it "label_widget"; buttons, checkboxes,
// hyperlinks, lists and sliders build their captions from it.
//
// Template: "font", "wrap_text", "fit_size", "single_line", "color", "justification", the common
// attributes, then "text" (which may refer to numbered strings, "$12").
#include "framework/gui/CBaseWidget.h"
#include "framework/gui/CFont.h"
#include "framework/gui/CLocalString.h"

#include "engine/graphics/Color.h"

#include <string>
#include <vector>

namespace zr {
namespace gui {

class CLabelWidget : public CBaseWidget {
public:
    // Flags (the first three are Lua constants of the class).
    enum Flags : int {
        wrap_text = 1,   // word-wrapped into the rectangle
        fit_size = 2,    // the rectangle grows (never shrinks) to fit the text
        single_line = 4, // only the first line, centred vertically
        underline = 8,   // each line underlined (hyperlinks)
    };

    CLabelWidget();
    CLabelWidget(const CFont& font, const std::string& text, int flags, const std::string& id, uint32_t layer);
    explicit CLabelWidget(const CLoader::CTemplate* t);
    ~CLabelWidget() override;

    void Draw(Kivo::Graphics* g) override;
    // Takes up a change of the strings file.
    void Update(float elapsed) override;
    const std::string& GetTypeId() const override;
    // With fit_size, grows the asked size to the text's.
    void Resize(float width, float height) override;
    void LoadFromTemplate(const CLoader::CTemplate* t) override;

    // Splits the text into lines (or keeps it whole for wrapping) and fits the size again.
    void SetText(const std::string& text);
    // The text with its string references resolved.
    const std::string& GetText() const { return mText.GetText(); }
    const std::string& GetSourceText() const { return mText.GetSource(); }
    const std::vector<std::string>& GetLines() const { return mLines; }
    void SetJustification(int justification) { mJustification = justification; }
    int GetJustification() const { return mJustification; }
    void SetColor(const Kivo::Color& color) { mColor = color; }
    const Kivo::Color& GetColor() const { return mColor; }
    // Flag changes reach the lines and size at the next SetText or Resize.
    void SetFlags(int flags) { mFlags = flags; }
    void AddFlags(int flags) { mFlags |= flags; }
    void RemFlags(int flags) { mFlags &= ~flags; }
    int GetFlags() const { return mFlags; }
    const CFont& GetFont() const { return mFont; }
    void SetFont(const CFont& font) { mFont = font; }

    // Every label draws a red frame round its rectangle while this is on (a debugging aid).
    static void SetShowRect(bool show);

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    CLocalString mText;
    std::vector<std::string> mLines;
    Kivo::Color mColor{255, 255, 255, 255};
    int mFlags = 0;
    CFont mFont;
    int mJustification = -1;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CLabelWidget, "zr::gui::CLabelWidget")
