/*
 * Clickable text built from one child label: construction or a template makes the label, the
 * widget takes at least its size and PlaceLabel positions it by the justification. Mouse calls
 * move mState between normal, over and pressed, and every state change goes through SetState and
 * ShowColor so the label's colour follows. A release on the text of a press begun on it calls the
 * parent's OnAction with "pressed". The colour list, label, state, justification and hover flag
 * are saved after the composition base.
 */
#include "framework/gui/CHyperlinkWidget.h"

#include "framework/gui/CCursorManager.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/core/Saturate.h"
#include "engine/graphics/Graphics.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>

namespace zr {
namespace gui {
namespace {

// Shared by every hyperlink and switched only through SetShowRect.
bool gShowRect = false;
constexpr int kHandCursor = 1;
// The label sizes itself to its text on one underlined line.
constexpr int kTextFlags = CLabelWidget::fit_size | CLabelWidget::single_line | CLabelWidget::underline;

std::shared_ptr<CLabelWidget> MakeText(const CFont& font, const std::string& text)
{
    auto label = std::make_shared<CLabelWidget>(font, text, kTextFlags, std::string(), 0);
    label->SetJustification(-1);
    return label;
}

} // namespace

CHyperlinkWidget::CHyperlinkWidget() = default;

// Each of the three states starts opaque black. Resize here leaves the widget exactly the label's
// size, and SetState(normal) gives the text its first colour.
CHyperlinkWidget::CHyperlinkWidget(const CFont& font, const std::string& text, const std::string& id, uint32_t layer)
    : CWidgetComposition(id, layer), mColors(3, Kivo::Color(0, 0, 0, 255)), mLabel(MakeText(font, text))
{
    AddWidget(mLabel);
    Resize(mLabel->GetRect().mWidth, mLabel->GetRect().mHeight);
    SetState(normal);
}

// mLabel stays null until LoadFromTemplate builds it, so the mouse methods and PlaceLabel check
// for it.
CHyperlinkWidget::CHyperlinkWidget(const CLoader::CTemplate* t) : mColors(3, Kivo::Color(0, 0, 0, 255))
{
    LoadFromTemplate(t);
}

CHyperlinkWidget::~CHyperlinkWidget()
{
    mLabel.reset();
}

void CHyperlinkWidget::SetShowRect(bool show)
{
    gShowRect = show;
}

const std::string& CHyperlinkWidget::GetTypeId() const
{
    static const std::string type("CHyperlinkWidget");
    return type;
}

void CHyperlinkWidget::Draw(Kivo::Graphics* g)
{
    CWidgetComposition::Draw(g);
    if (gShowRect) {
        const Kivo::FRect& r = GetRect();
        g->SaveState();
        g->SetColor(Kivo::Color(0, 255, 0, 255));
        g->DrawRect(Kivo::PixelOf(r.mX), Kivo::PixelOf(r.mY), Kivo::PixelOf(r.mWidth), Kivo::PixelOf(r.mHeight));
        g->RestoreState();
    }
}

void CHyperlinkWidget::Resize(float width, float height)
{
    if (mLabel) {
        // The widget never gets smaller than the text; for a label of 80x20, Resize(50, 30) gives
        // 80x30 and PlaceLabel puts the label at y = 5.
        width = std::max(width, mLabel->GetRect().mWidth);
        height = std::max(height, mLabel->GetRect().mHeight);
    }
    CBaseWidget::Resize(width, height);
    PlaceLabel();
}

void CHyperlinkWidget::PlaceLabel()
{
    if (!mLabel)
        return;
    const float w = GetRect().mWidth, h = GetRect().mHeight;
    const float lw = mLabel->GetRect().mWidth, lh = mLabel->GetRect().mHeight;
    // 0 centres, 1 aligns right and any other value aligns left; with w = 100 and lw = 60, centred
    // gives x = 20 and right gives x = 40.
    const float x = mJustification == 0 ? (w - lw) * 0.5f : mJustification == 1 ? w - lw : 0;
    mLabel->MoveTo(x, (h - lh) * 0.5f);
}

void CHyperlinkWidget::SetJustification(int justification)
{
    mJustification = justification;
    PlaceLabel();
}

void CHyperlinkWidget::ShowColor(int state)
{
    // Any index below the list's size is accepted, so colours added by SetColor beyond the three
    // states can be shown.
    if (mLabel && state >= 0 && size_t(state) < mColors.size())
        mLabel->SetColor(mColors[size_t(state)]);
}

void CHyperlinkWidget::SetState(int state)
{
    if (state < normal || state > pressed)
        return;
    mState = state;
    ShowColor(state);
}

void CHyperlinkWidget::SetColor(int state, const Kivo::Color& color)
{
    if (state < 0)
        return;
    // For SetColor(4, c) on a three-entry list, entries 3 and 4 are added as opaque black and
    // entry 4 then becomes c.
    if (size_t(state) >= mColors.size())
        mColors.resize(size_t(state) + 1, Kivo::Color(0, 0, 0, 255));
    mColors[size_t(state)] = color;
}

bool CHyperlinkWidget::OnText(int x, int y) const
{
    // The point is shifted by the widget's corner before the label, which PlaceLabel moved within
    // the widget, tests it.
    return mLabel && mLabel->Inside(float(x) - GetRect().mX, float(y) - GetRect().mY);
}

bool CHyperlinkWidget::MouseDown(int x, int y, int, int)
{
    if (OnText(x, y)) {
        mHover = true;
        SetState(pressed);
    }
    // Reports false whether or not the text was hit.
    return false;
}

void CHyperlinkWidget::MouseUp(int x, int y, int)
{
    if (!mLabel)
        return;
    mHover = false;
    if (!OnText(x, y)) {
        SetState(normal);
        return;
    }
    // Read before SetState(over) overwrites it; only a release ending a press that began on the
    // text reaches the parent.
    const int before = mState;
    SetState(over);
    if (before != pressed)
        return;
    if (CWidgetComposition* parent = GetParent())
        parent->OnAction("pressed", this);
}

void CHyperlinkWidget::MouseMove(int x, int y)
{
    if (!mLabel)
        return;
    // Leaving the text drops any state to normal; entering it raises only normal to over, so a
    // pressed state survives a move.
    mHover = OnText(x, y);
    if (!mHover)
        SetState(normal);
    else if (mState == normal)
        SetState(over);
    if (mHover)
        CCursorManager::Instance().SetCursor(kHandCursor, false);
}

void CHyperlinkWidget::MouseDrag(int x, int y)
{
    if (!mLabel)
        return;
    // A drag changes only the shown colour; mState stays pressed, so a release back on the text
    // still fires the action.
    if (mState == pressed) {
        mHover = OnText(x, y);
        ShowColor(mHover ? pressed : over);
    } else {
        ShowColor(normal);
    }
}

void CHyperlinkWidget::LoadFromTemplate(const CLoader::CTemplate* t)
{
    if (!t)
        return;
    std::string font, text;
    t->GetAttribute("font", font);
    t->GetAttribute("text", text);
    // The old label is taken out of the composition before it is replaced, so the composition
    // never holds two.
    if (mLabel)
        RemoveWidget(mLabel);
    mLabel = MakeText(CFont(font), text);
    AddWidget(mLabel);
    static const char* const kColorNames[] = {"color_normal", "color_over", "color_pressed"};
    for (int i = 0; i < 3; ++i) {
        // Each state's colour starts as opaque white before its attribute is read.
        Kivo::Color color(255, 255, 255, 255);
        t->GetAttribute(kColorNames[i], color);
        SetColor(i, color);
    }
    int justification = -1;
    t->GetJustification("justification", justification);
    SetJustification(justification);
    // Shrinks the widget to the new label and places it before the common attributes are applied,
    // which can then only enlarge it.
    Resize(0, 0);
    CWidgetComposition::LoadFromTemplate(t);
    // Gives the text the normal colour now that the template's colours are set.
    SetState(normal);
}

template <class Archive> void CHyperlinkWidget::serialize(Archive& ar, unsigned version)
{
    // Written as version 0. Saves of an earlier build are version 1, with a web address after
    // these members that the widget no longer opens itself: read and dropped.
    if (version > 1)
        throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version);
    ar& boost::serialization::base_object<CWidgetComposition>(*this);
    // This order is the save format; reading depends on it matching what was written.
    ar& mColors& mLabel& mState& mJustification& mHover;
    if constexpr (Archive::is_loading::value)
        if (version == 1) {
            std::string url;
            ar& url;
        }
}

// The two archive types saves are written and read with.
template void CHyperlinkWidget::serialize(serialization::CSaveOArchive&, unsigned);
template void CHyperlinkWidget::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CHyperlinkWidget)
