/*
 * Implements a single-line text field drawn over a box-image background. Text, caret and selection
 * are byte indices into mText, kept within its length by ClampPositions and SelectText. KeyDown,
 * CharInput, Clipboard and the mouse handlers move them, and each change to the text ends in
 * TextChanged, which reports "text_changed" and recomputes the text origin with PlaceText. Draw
 * paints the children, then the text in up to three colours with a selection band and a caret that
 * Update makes blink. Input is taken only while active; presses set that state, and force_active
 * pins it.
 */
#include "framework/gui/CEditWidget.h"

#include "framework/gui/CCursorManager.h"
#include "framework/gui/TemplateValues.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/app/KivoAppBase.h"
#include "engine/core/Saturate.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "platform/window/Clipboard.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace zr {
namespace gui {
namespace {

// Key codes KeyDown tests; letter keys are their upper-case characters.
enum : int {
    kVkBack = 8,
    kVkEnd = 35,
    kVkHome = 36,
    kVkLeft = 37,
    kVkRight = 39,
    kVkDelete = 46,
    kVkA = 'A',
    kVkC = 'C',
    kVkV = 'V',
    kVkX = 'X',
};
// Bits of the modifiers mask, then the text cursor number.
constexpr int kCtrl = 1;
constexpr int kShift = 4;
constexpr int kTextCursor = 3;
// The caret shows during the first half of each blink period.
constexpr float kBlinkPeriod = 700;
// Half of kBlinkPeriod: the caret shows while the blink time is below it.
constexpr int kBlinkOn = 350;

// Where Ctrl+Backspace and Ctrl+Delete stop. Bytes above 0x7F are no index of the C tables.
bool IsWordBreak(char c)
{
    return c == ' ' || std::ispunct(static_cast<unsigned char>(c));
}

// Control characters reach CharInput for Ctrl+letter keys; they are keys, not text.
bool IsControl(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    // 0x00 to 0x1F and DEL.
    return u < 0x20 || u == 0x7F;
}

} // namespace

CEditWidget::CEditWidget() = default;

CEditWidget::CEditWidget(const std::string& text, const CImage& background, const CFont& font,
                         const CInsets<float>& insets, const std::string& id, uint32_t layer)
    : CWidgetComposition(id, layer), mText(text), mFont(font), mInsets(insets)
{
    SetBackground(background);
    ResetColors();
    Kivo::Font* f = mFont.GetFont();
    // Height is font height plus descent, e.g. 14 + 4 = 18; without a font it is the background's
    // own height.
    Resize(mBackground->GetRect().mWidth, f ? float(f->GetHeight() + f->GetDescent()) : mBackground->GetRect().mHeight);
}

CEditWidget::CEditWidget(const CLoader::CTemplate* t)
{
    ResetColors();
    LoadFromTemplate(t);
    // Places the text again after the template's common attributes are read.
    PlaceText();
}

CEditWidget::~CEditWidget()
{
    mBackground.reset();
}

const std::string& CEditWidget::GetTypeId() const
{
    static const std::string type("CEditWidget");
    return type;
}

void CEditWidget::SetBackground(const CImage& image)
{
    // A replaced background leaves the children first, so only one is drawn.
    if (mBackground)
        RemoveWidget(mBackground);
    mBackground = std::make_shared<CImageWidget>(image, std::string(), 0);
    mBackground->GetImage().AddFlags(CImage::box_image);
    AddWidget(mBackground);
}

void CEditWidget::ResetColors()
{
    mColors[color_text] = Kivo::Color(255, 255, 255, 255);
    mColors[color_selected_text] = Kivo::Color(64, 64, 64, 255);
    mColors[color_selection] = Kivo::Color(192, 192, 192, 255);
}

Kivo::Color CEditWidget::ColorOf(int kind) const
{
    auto it = mColors.find(kind);
    // A kind with no entry falls back to opaque white.
    return it == mColors.end() ? Kivo::Color(255, 255, 255, 255) : it->second;
}

void CEditWidget::Resize(float width, float height)
{
    CBaseWidget::Resize(width, height);
    if (mBackground)
        mBackground->Resize(width, height);
    PlaceText();
}

void CEditWidget::PlaceText()
{
    Kivo::Font* font = mFont.GetFont();
    if (!font)
        return;
    const float innerWidth = GetRect().mWidth - mInsets.left - mInsets.right;
    const float innerHeight = GetRect().mHeight - mInsets.top - mInsets.bottom;
    const float textWidth = float(font->StringWidth(mText));
    // -1 left, 0 centre, 1 right with 2 pixels kept for the caret; any other value keeps the old
    // x. Example: width 100, left and right insets 5, text 40 wide gives x 5, 30 or 53.
    if (mJustification == -1)
        mTextPos.x = Kivo::PixelOf(mInsets.left);
    else if (mJustification == 0)
        mTextPos.x = Kivo::PixelOf(mInsets.left + (innerWidth - textWidth) * 0.5f);
    else if (mJustification == 1)
        mTextPos.x = Kivo::PixelOf(mInsets.left + innerWidth - textWidth - 2);
    // The baseline sits descent pixels above the inner bottom.
    mTextPos.y = Kivo::PixelOf(mInsets.top + innerHeight - float(font->GetDescent()));
}

void CEditWidget::SetJustification(int justification)
{
    mJustification = justification;
    PlaceText();
}

void CEditWidget::TextChanged()
{
    if (CWidgetComposition* parent = GetParent())
        parent->OnAction("text_changed", this);
    PlaceText();
}

void CEditWidget::ClampPositions()
{
    const int length = int(mText.size());
    mCaret = std::clamp(mCaret, 0, length);
    mSelStart = std::clamp(mSelStart, 0, length);
    // The end is clamped to at least the start, so the range never inverts.
    mSelEnd = std::clamp(mSelEnd, mSelStart, length);
}

void CEditWidget::SetText(const std::string& text)
{
    mText = text;
    ClampPositions();
    TextChanged();
}

void CEditWidget::SelectText(int a, int b)
{
    const int length = int(mText.size());
    // Both ends are clamped and ordered; the caret stays on either end, else moves to the end.
    // E.g. (9, 2) on a 5-byte text gives 2..5.
    a = std::clamp(a, 0, length);
    b = std::clamp(b, 0, length);
    if (a > b)
        std::swap(a, b);
    mSelStart = a;
    mSelEnd = b;
    if (mCaret != a && mCaret != b)
        mCaret = b;
}

void CEditWidget::SetCaret(int position)
{
    mCaret = std::clamp(position, 0, int(mText.size()));
    // The blink restarts, so a moved caret is visible at once.
    mBlinkTime = 0;
}

void CEditWidget::Activate(bool active)
{
    // A force-active field ignores every change of state.
    if (mForceActive)
        return;
    // "activated" is sent on each change, on or off, while mActive still holds the old state.
    if (active != mActive)
        if (CWidgetComposition* parent = GetParent())
            parent->OnAction("activated", this);
    mActive = active;
    // Leaving drops the selection and any drag but keeps the caret.
    if (!active) {
        mSelecting = false;
        SelectText(mCaret, mCaret);
    }
}

void CEditWidget::Update(float elapsed)
{
    CWidgetComposition::Update(elapsed);
    if (mActive) {
        mBlinkTime += elapsed;
        if (mBlinkTime > kBlinkPeriod)
            mBlinkTime = float(Kivo::SaturatedInt(mBlinkTime) % int(kBlinkPeriod));
    }
}

void CEditWidget::Draw(Kivo::Graphics* g)
{
    // Children first, so the text draws over the background.
    CWidgetComposition::Draw(g);
    g->SaveState();
    g->Translate(GetRect().mX, GetRect().mY);
    g->mWriteColoredString = false; // a caret in the text is a caret
    if (Kivo::Font* font = mFont.GetFont()) {
        g->SaveState();
        g->SetFont(font);
        const float innerHeight = GetRect().mHeight - mInsets.top - mInsets.bottom;
        // The band and caret start 4 pixels below the top inset and end 4 above the inner bottom.
        const int top = Kivo::PixelOf(mInsets.top + 4);
        const int bandHeight = Kivo::PixelOf(mInsets.top + innerHeight - 8);
        const int x = mTextPos.x, y = mTextPos.y;
        // An inactive field draws its text plainly, even with a selection.
        if (mActive && HasSelection()) {
            const std::string pre = mText.substr(0, size_t(mSelStart));
            const std::string sel = mText.substr(size_t(mSelStart), size_t(mSelEnd - mSelStart));
            const std::string post = mText.substr(size_t(mSelEnd));
            const int preWidth = font->StringWidth(pre), selWidth = font->StringWidth(sel);
            // Beside a caret at the selection's start, the highlight leaves the caret free.
            const int narrow = mSelStart == mCaret ? 2 : 0;
            g->SetColor(ColorOf(color_selection));
            // The band is filled before the text so the text lies on top.
            g->FillRect(x + preWidth + narrow, top, selWidth - narrow, bandHeight);
            g->SetColor(ColorOf(color_text));
            g->DrawTaggedText(pre, x, y, -1, -1);
            g->DrawTaggedText(post, x + preWidth + selWidth, y, -1, -1);
            g->SetColor(ColorOf(color_selected_text));
            g->DrawTaggedText(sel, x + preWidth, y, -1, -1);
        } else {
            g->SetColor(ColorOf(color_text));
            g->DrawTaggedText(mText, x, y, -1, -1);
        }
        // With the 700 ms period the caret shows for the first 350 ms.
        if (mActive && Kivo::SaturatedInt(mBlinkTime) < kBlinkOn) {
            g->SetColor(ColorOf(color_selection));
            // A 2-pixel caret at the width of the text before it, in the selection colour.
            g->FillRect(x + font->StringWidth(mText.substr(0, size_t(mCaret))), top, 2, bandHeight);
        }
        g->RestoreState();
    }
    g->RestoreState();
}

void CEditWidget::EraseSelection()
{
    // A caret on the selection's end moves to its start; either way the selection collapses on the
    // caret.
    if (mSelEnd == mCaret)
        mCaret = mSelStart;
    mText.erase(size_t(mSelStart), size_t(mSelEnd - mSelStart));
    mCaret = std::min(mCaret, int(mText.size()));
    SelectText(mCaret, mCaret);
}

void CEditWidget::Insert(const std::string& text)
{
    Kivo::Font* font = mFont.GetFont();
    bool changed = false;
    for (char c : text) {
        // Control characters and characters the font gives no width are skipped; without a font
        // nothing goes in.
        if (IsControl(c) || !font || font->CharWidth(c) == 0)
            continue;
        // mMaxChars 0 means no limit; a full field drops the rest, e.g. limit 5 with "abc" and
        // "defg" pasted keeps "abcde".
        if (mMaxChars != 0 && mText.size() >= mMaxChars)
            break;
        mText.insert(size_t(mCaret), 1, c);
        ++mCaret;
        changed = true;
    }
    mBlinkTime = 0;
    SelectText(mCaret, mCaret);
    // text_changed is sent only when at least one character went in.
    if (changed)
        TextChanged();
}

void CEditWidget::CharInput(char character, int)
{
    Kivo::Font* font = mFont.GetFont();
    // The same filters as Insert, so a rejected key leaves the selection untouched.
    if (!mActive || !font || IsControl(character) || font->CharWidth(character) == 0)
        return;
    if (HasSelection()) {
        EraseSelection();
        // A full field typed over loses the selection and takes nothing.
        if (mMaxChars != 0 && mText.size() >= mMaxChars) {
            // The erase alone changed the text.
            TextChanged();
            return;
        }
    }
    Insert(std::string(1, character));
}

void CEditWidget::ApplySelectionRule(int oldCaret, int oldSelStart, int modifiers)
{
    // Without Shift the selection collapses on the caret. With Shift the end the caret was not on
    // stays fixed, e.g. selection 2..5 with caret 5 and Shift+Left gives 2..4.
    if (!(modifiers & kShift))
        SelectText(mCaret, mCaret);
    else if (oldCaret == oldSelStart)
        SelectText(mCaret, mSelEnd);
    else
        SelectText(mSelStart, mCaret);
}

bool CEditWidget::Clipboard(int key)
{
    switch (key) {
    case kVkA:
        // Select all leaves the caret at the end.
        mCaret = int(mText.size());
        SelectText(0, mCaret);
        return true;
    case kVkC:
    case kVkX:
        if (HasSelection()) {
            const std::string selected = mText.substr(size_t(mSelStart), size_t(mSelEnd - mSelStart));
            // Copies through the application when one exists, else straight to the platform
            // clipboard.
            if (Kivo::gApp)
                Kivo::gApp->CopyToClipboard(selected);
            else
                plat::SetClipboardText(selected);
            if (key == kVkX) {
                EraseSelection();
                TextChanged();
            }
        }
        // Copy and cut with nothing selected still count as handled.
        return true;
    case kVkV: {
        // One line is pasted: the field has no line breaks.
        std::string text = plat::GetClipboardText();
        const size_t lineEnd = text.find_first_of("\r\n");
        if (lineEnd != std::string::npos)
            text.erase(lineEnd);
        const bool hadSelection = HasSelection();
        if (hadSelection)
            EraseSelection();
        const std::string before = mText;
        Insert(text);
        if (hadSelection && mText == before)
            TextChanged(); // only the selection went
        return true;
    }
    // Other Ctrl keys are not clipboard keys.
    default: return false;
    }
}

void CEditWidget::KeyDown(int key, int modifiers)
{
    if (!mActive)
        return;
    // Saved for ApplySelectionRule, which needs the pre-move caret and selection start.
    const int oldCaret = mCaret, oldSelStart = mSelStart;
    const int length = int(mText.size());
    switch (key) {
    case kVkLeft:
    case kVkRight:
        // With no selection an anchor is set at the caret, so Shift extends from there.
        if (!HasSelection())
            SelectText(mCaret, mCaret);
        mCaret = std::clamp(mCaret + (key == kVkLeft ? -1 : 1), 0, length);
        mBlinkTime = 0;
        ApplySelectionRule(oldCaret, oldSelStart, modifiers);
        return;
    case kVkHome:
    case kVkEnd:
        mCaret = key == kVkHome ? 0 : length;
        mBlinkTime = 0;
        ApplySelectionRule(oldCaret, oldSelStart, modifiers);
        return;
    case kVkBack:
    case kVkDelete: break;
    default:
        // Other keys matter only with Ctrl.
        if (modifiers & kCtrl)
            Clipboard(key);
        return;
    }
    // A selection is deleted whole, whatever the key or Ctrl.
    if (HasSelection()) {
        EraseSelection();
    } else if (key == kVkBack) {
        if (mCaret == 0 || mText.empty())
            return;
        int n = mCaret - 1;
        // Ctrl walks left to a break and erases it too, e.g. "foo bar" with caret 7 leaves "foo",
        // caret 3.
        if (modifiers & kCtrl)
            while (n > 0 && !IsWordBreak(mText[size_t(n)]))
                --n;
        mText.erase(size_t(n), size_t(mCaret - n));
        mCaret = n;
        SelectText(mCaret, mCaret);
    } else {
        // Delete at the end of the text does nothing.
        if (mCaret >= length)
            return;
        // Ctrl deletes up to the next blank or punctuation after the caret's character.
        int end = mCaret + 1;
        // E.g. "foo bar" with caret 0 leaves " bar".
        if (modifiers & kCtrl)
            while (end < length && !IsWordBreak(mText[size_t(end)]))
                ++end;
        mText.erase(size_t(mCaret), size_t(end - mCaret));
        SelectText(mCaret, mCaret);
    }
    // Every path reaching here removed text.
    TextChanged();
}

int CEditWidget::CharIndexAt(int x) const
{
    Kivo::Font* font = mFont.GetFont();
    // The press offset from the text origin in screen pixels; at or left of it the index is 0.
    const int a = x - (Kivo::PixelOf(GetRect().mX) + mTextPos.x);
    if (a <= 0 || mText.empty() || !font)
        return 0;
    int result = 0, before = 0;
    for (size_t i = 1; i <= mText.size(); ++i) {
        const int upTo = font->StringWidth(mText.substr(0, i));
        // A prefix counts once the offset passes the midpoint of its last character plus 5, e.g.
        // with 10-pixel characters an offset of 12 gives index 1.
        if (a >= (before + upTo) / 2 + 5)
            result = int(i);
        before = upTo;
    }
    return result;
}

bool CEditWidget::MouseDown(int x, int y, int button, int modifiers)
{
    mOver = Inside(float(x), float(y));
    // A press inside activates and one outside deactivates; a new press ends any earlier drag.
    Activate(mOver);
    mSelecting = false;
    if (button == 0 && mActive && mOver) {
        mSelecting = true;
        if (!HasSelection())
            SelectText(mCaret, mCaret);
        const int oldCaret = mCaret, oldSelStart = mSelStart;
        SetCaret(CharIndexAt(x));
        // Shift+click extends the selection from its fixed end.
        ApplySelectionRule(oldCaret, oldSelStart, modifiers);
    }
    // The press is never claimed.
    return false;
}

void CEditWidget::MouseDrag(int x, int y)
{
    // Only drags begun by a left press inside select.
    if (!mSelecting || !mActive)
        return;
    mOver = Inside(float(x), float(y));
    const int oldCaret = mCaret;
    SetCaret(CharIndexAt(x));
    // The end the caret sat on follows it.
    if (oldCaret == mSelStart)
        SelectText(mCaret, mSelEnd);
    else
        SelectText(mSelStart, mCaret);
}

void CEditWidget::MouseUp(int x, int y, int)
{
    mOver = Inside(float(x), float(y));
    // Releasing outside, e.g. after a drag out of the field, deactivates it.
    Activate(mOver);
    mSelecting = false;
}

void CEditWidget::MouseMove(int x, int y)
{
    mOver = Inside(float(x), float(y));
    // The text cursor also stays while a selection drag leaves the field.
    if (mOver || mSelecting)
        CCursorManager::Instance().SetCursor(kTextCursor, false);
}

void CEditWidget::LoadFromTemplate(const CLoader::CTemplate* t)
{
    if (!t)
        return;
    std::string text;
    t->GetAttribute("image", text);
    SetBackground(CImage(text));
    CInsets<float> insets;
    // Insets change only when the template gives them.
    if (t->GetAttribute("insets", insets))
        mInsets = insets;
    t->GetAttribute("text", mText);
    if (t->GetAttribute("max_chars", text))
        mMaxChars = unsigned(std::llabs(static_cast<long long>(ParseLeadingInt(text))));
    text.clear();
    t->GetAttribute("font", text);
    mFont.SetFont(text);
    Kivo::Font* font = mFont.GetFont();
    Resize(mBackground->GetRect().mWidth,
           font ? float(font->GetHeight() + font->GetDescent()) : mBackground->GetRect().mHeight);
    // Colours return to defaults, then each attribute present overrides one.
    ResetColors();
    t->GetAttribute("color_text", mColors[color_text]);
    t->GetAttribute("color_selected_text", mColors[color_selected_text]);
    t->GetAttribute("color_selection", mColors[color_selection]);
    t->GetAttribute("active", mActive);
    // force_active also makes the field active.
    if (t->GetAttribute("force_active", mForceActive) && mForceActive)
        mActive = true;
    // Left justification unless the template gives one.
    int justification = -1;
    t->GetJustification("justification", justification);
    SetJustification(justification);
    // Positions from an earlier state may exceed the template's text.
    ClampPositions();
    CWidgetComposition::LoadFromTemplate(t);
}

template <class Archive> void CEditWidget::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CWidgetComposition>(*this);
    // The field order must stay the same for writing and reading saves.
    ar& mText& mTextPos& mJustification& mFont& mBackground& mActive& mCaret& mBlinkTime& mSelStart& mSelEnd& mColors&
        mOver& mMaxChars& mInsets& mForceActive& mSelecting;
    if (Archive::is_loading::value) {
        // Loaded positions are clamped to the loaded text, and a text origin that Placeable
        // rejects throws std::runtime_error and stops the read.
        ClampPositions();
        if (!(Kivo::Placeable(mTextPos.x) && Kivo::Placeable(mTextPos.y)))
            throw std::runtime_error("an edit box places its text outside any screen");
    }
}

template void CEditWidget::serialize(serialization::CSaveOArchive&, unsigned);
template void CEditWidget::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CEditWidget)
