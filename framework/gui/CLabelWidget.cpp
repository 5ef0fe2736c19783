/*
 * Draws text as a leaf widget. SetText resolves string references through CLocalString and splits
 * the result into mLines unless wrapping. It then calls Resize, which with fit_size measures the
 * text and only ever grows the rectangle. Draw renders those lines, or the whole text when
 * wrapping, and Update reruns SetText from the source when the strings change.
 */
#include "framework/gui/CLabelWidget.h"

#include "framework/gui/TemplateValues.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/core/Saturate.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>

namespace zr {
namespace gui {
namespace {

// One switch shared by all labels, set through SetShowRect.
bool gShowRect = false;

} // namespace

CLabelWidget::CLabelWidget()
{
    // Every constructor ends up disabling the label: the template one delegates here.
    Disable(true);
}

CLabelWidget::CLabelWidget(const CFont& font, const std::string& text, int flags, const std::string& id, uint32_t layer)
    : CBaseWidget(id, layer), mFlags(flags), mFont(font)
{
    Disable(true);
    SetText(text);
}

CLabelWidget::CLabelWidget(const CLoader::CTemplate* t) : CLabelWidget()
{
    LoadFromTemplate(t);
}

CLabelWidget::~CLabelWidget() = default;

void CLabelWidget::SetShowRect(bool show)
{
    gShowRect = show;
}

const std::string& CLabelWidget::GetTypeId() const
{
    static const std::string type("CLabelWidget");
    return type;
}

void CLabelWidget::SetText(const std::string& text)
{
    mText.SetText(text);
    mLines.clear();
    // The current size is read before the lines change and passed to Resize at the end, so
    // fit_size grows from it.
    const float width = GetRect().mWidth, height = GetRect().mHeight;
    std::string resolved = mText.GetText();
    // With single_line, "a\nb" becomes "a" and mLines holds just that line.
    if (mFlags & single_line) {
        const size_t brk = resolved.find('\n');
        if (brk != std::string::npos) {
            resolved.erase(brk);
            // The label holds the first line only; a string reference is lost with the rest.
            mText.SetText(resolved);
        }
    }
    // With wrap_text, mLines stays empty and Draw and Resize use the whole text. Otherwise
    // "a\n\nb" gives three lines, the middle one empty, and empty text gives one empty line.
    if (!(mFlags & wrap_text)) {
        mLines.emplace_back();
        for (char c : resolved) {
            if (c == '\n')
                mLines.emplace_back();
            else
                mLines.back() += c;
        }
    }
    Resize(width, height);
}

void CLabelWidget::Update(float)
{
    if (mText.IsChanged()) {
        mText.SetChanged(false);
        // Set from the source, so the string references stay for the next change of the file.
        SetText(mText.GetSource());
    }
}

void CLabelWidget::Resize(float width, float height)
{
    // fit_size without a loaded font is ignored, and the asked size is used unchanged.
    if (Kivo::Font* font = mFont.GetFont(); font && (mFlags & fit_size)) {
        Kivo::Graphics measure;
        measure.SetFont(font);
        float textHeight = 0;
        if (mFlags & wrap_text) {
            // Wrapped text is measured at the asked width, so only the height can grow.
            textHeight = float(measure.MeasureWrappedTextHeight(Kivo::PixelOf(width), mText.GetText(), -1, nullptr));
        } else {
            // Unwrapped: line count times line spacing, with the width raised to the widest line.
            // Three lines at spacing 20 ask for at least 60 pixels of height.
            textHeight = float(mLines.size()) * float(font->GetLineSpacing());
            for (const std::string& line : mLines)
                width = std::max(width, float(font->StringWidth(line)));
        }
        height = std::max(height, textHeight);
    }
    CBaseWidget::Resize(width, height);
}

void CLabelWidget::Draw(Kivo::Graphics* g)
{
    Kivo::Font* font = mFont.GetFont();
    // Without a font nothing is drawn, not even the debug frame.
    if (!font)
        return;
    const Kivo::FRect& r = GetRect();
    const int x = Kivo::PixelOf(r.mX), y = Kivo::PixelOf(r.mY), w = Kivo::PixelOf(r.mWidth),
              h = Kivo::PixelOf(r.mHeight);
    g->SaveState();
    if (gShowRect) {
        g->SetColor(Kivo::Color(255, 0, 0, 255));
        g->DrawRect(x, y, w, h);
    }
    g->mWriteColoredString = false; // a caret in the text is a caret
    g->SetColor(mColor);
    g->SetFont(font);
    if (mFlags & wrap_text) {
        g->DrawWrappedText(Kivo::Rect(x, y, w, h), mText.GetText(), -1, mJustification);
    } else {
        // Justification -1 anchors at the left edge, 0 at the centre, 1 at the right. With x 10, w
        // 100 and 0, the anchor is 60.
        int anchor = x;
        if (mJustification == 0)
            anchor += w / 2;
        else if (mJustification == 1)
            anchor += w;
        // Several lines: the first baseline sits one font height below the top. For single_line, a
        // 30-high rectangle with font height 16 and descent 4 gives y + 15 + 8 - 4 = y + 19.
        int baseline = y + font->GetHeight();
        if (mFlags & single_line)
            baseline = y + h / 2 + font->GetHeight() / 2 - font->GetDescent();
        for (const std::string& line : mLines) {
            g->DrawTaggedText(line, anchor, baseline, -1, mJustification);
            if (mFlags & underline)
                g->FillRect(anchor, baseline + 3, font->StringWidth(line), 1);
            baseline += font->GetLineSpacing();
        }
    }
    g->RestoreState();
}

void CLabelWidget::LoadFromTemplate(const CLoader::CTemplate* t)
{
    if (!t)
        return;
    std::string text;
    t->GetAttribute("font", text);
    mFont.SetFont(text);
    static const struct {
        const char* name;
        int flag;
    } kFlags[] = {{"wrap_text", wrap_text}, {"fit_size", fit_size}, {"single_line", single_line}};
    for (const auto& f : kFlags) {
        bool on = false;
        // Template flags are only ever added, never cleared.
        if (t->GetAttribute(f.name, on) && on)
            mFlags |= f.flag;
    }
    Kivo::Color color(255, 255, 255, 255);
    t->GetAttribute("color", color);
    mColor = color;
    int justification = -1;
    t->GetJustification("justification", justification);
    mJustification = justification;
    // SetText reads the current rectangle, so it has to run after the common attributes are
    // loaded.
    CBaseWidget::LoadFromTemplate(t);
    text.clear();
    t->GetAttribute("text", text);
    SetText(text);
}

template <class Archive> void CLabelWidget::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CBaseWidget>(*this);
    // mLines is saved along with the text, so a loaded label can draw without calling SetText.
    ar& mText& mLines& mColor& mFlags& mFont& mJustification;
}

template void CLabelWidget::serialize(serialization::CSaveOArchive&, unsigned);
template void CLabelWidget::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CLabelWidget)
