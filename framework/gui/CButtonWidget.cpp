/*
 * Implements a push button as a composition of hidden per-state picture widgets and a caption
 * label. SetState shows the picture for one state and gives the label that state's colour. The
 * mouse handlers move the button between normal, over and pressed states, and report "over",
 * "down", "pressed" and "disabled" to the parent through OnAction. The pictures come either from
 * one strip image split into four equal columns or from separate images named in a template. Text
 * fitting can widen the button and shift it left, keep it centred, or grow it to the right.
 */
#include "framework/gui/CButtonWidget.h"

#include "framework/gui/CCursorManager.h"
#include "framework/gui/TemplateValues.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/graphics/Image.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <sstream>
#include <vector>

namespace zr {
namespace gui {
namespace {

constexpr int kHandCursor = 1;
constexpr int kCaptionFlags = CLabelWidget::fit_size | CLabelWidget::single_line;

std::shared_ptr<CLabelWidget> MakeCaption(const CFont& font, const std::string& text)
{
    auto caption = std::make_shared<CLabelWidget>(font, text, kCaptionFlags, std::string(), 0);
    caption->SetJustification(0);
    return caption;
}

} // namespace

CButtonWidget::CButtonWidget() = default;

CButtonWidget::CButtonWidget(const CImage& image, const CFont& font, const std::string& text, const std::string& id,
                             uint32_t layer)
    : CWidgetComposition(id, layer)
{
    mLabel = MakeCaption(font, text);
    // Column i of the strip is the picture for state i. For example, a 400-wide strip gives
    // columns 100 wide, and state 2 reads x 200 to 300.
    const int quarter = image.GetSize().x / 4;
    const int height = image.GetImageSize().y;
    for (int i = 0; i < state_count; ++i) {
        auto picture = std::make_shared<CImageWidget>(image, std::string(), 0);
        picture->GetImage().SetSourceRect(Kivo::Rect(i * quarter, 0, quarter, height));
        ReplacePicture(i, picture);
    }
    AddWidget(mLabel);
    Resize(float(quarter), float(image.GetSize().y));
    SetState(normal);
}

CButtonWidget::CButtonWidget(const CLoader::CTemplate* t)
{
    LoadFromTemplate(t);
}

CButtonWidget::~CButtonWidget()
{
    for (auto& picture : mStateImages)
        picture.reset();
    mLabel.reset();
}

const std::string& CButtonWidget::GetTypeId() const
{
    static const std::string type("CButtonWidget");
    return type;
}

void CButtonWidget::ReplacePicture(int state, const std::shared_ptr<CImageWidget>& picture)
{
    // The old picture is removed from the composition before its slot is overwritten.
    if (mStateImages[state])
        RemoveWidget(mStateImages[state]);
    picture->GetImage().AddFlags(CImage::box_image);
    // New pictures start hidden. Only ShowPicture or SetState reveals one.
    picture->Hide(true);
    AddWidget(picture);
    mStateImages[state] = picture;
}

void CButtonWidget::Resize(float width, float height)
{
    CBaseWidget::Resize(width, height);
    // The label fills the area inside the insets. For example, a 100-wide button with left and
    // right insets of 5 gives a 90-wide label.
    if (mLabel)
        mLabel->Resize(width - mInsets.left - mInsets.right, height - mInsets.top - mInsets.bottom);
    for (const auto& picture : mStateImages)
        if (picture)
            picture->Resize(width, height);
}

void CButtonWidget::OnHide(bool) { }

void CButtonWidget::ShowPicture(int state)
{
    for (int i = 0; i < state_count; ++i)
        if (mStateImages[i])
            mStateImages[i]->Hide(i != state);
}

void CButtonWidget::SetState(int state)
{
    // Out-of-range states are ignored, leaving the current picture and colour unchanged.
    if (state < 0 || state >= state_count)
        return;
    ShowPicture(state);
    if (mLabel)
        mLabel->SetColor(mLabelColors[state]);
    mState = state;
}

void CButtonWidget::SetLabelColor(int state, const Kivo::Color& color)
{
    if (state >= 0 && state < state_count)
        mLabelColors[state] = color;
}

void CButtonWidget::SetInsets(const CInsets<float>& insets)
{
    mInsets = insets;
    if (mLabel) {
        mLabel->MoveTo(mInsets.left, mInsets.top);
        Resize(GetRect().mWidth, GetRect().mHeight);
    }
}

void CButtonWidget::SetText(const std::string& text, int mode)
{
    if (!mLabel)
        return;
    // kNoFit clears fit_size so the label keeps the size it is given. Every other mode lets the
    // label size itself to the text.
    if (mode == kNoFit)
        mLabel->RemFlags(CLabelWidget::fit_size);
    else
        mLabel->AddFlags(CLabelWidget::fit_size);
    const float innerWidth = GetRect().mWidth - mInsets.left - mInsets.right;
    mLabel->SetText(text);
    mLabel->Resize(innerWidth, GetRect().mHeight - mInsets.top - mInsets.bottom);
    // The button only ever grows here. A label that fits inside the insets leaves both its size
    // and position unchanged.
    if (mode == kNoFit || mLabel->GetRect().mWidth <= innerWidth)
        return;
    const float oldWidth = GetRect().mWidth;
    // The height is also replaced by the label's height plus the top and bottom insets.
    Resize(mLabel->GetRect().mWidth + mInsets.left + mInsets.right,
           mLabel->GetRect().mHeight + mInsets.top + mInsets.bottom);
    const float growth = GetRect().mWidth - oldWidth;
    float x = GetRect().mX;
    // With insets of 5 and a label that fits to 120, a 100-wide button becomes 130, so growth is
    // 30. Centre shifts x left by 15, right keeps x, and any other mode shifts x left by 30.
    if (mode == kExpandCenter)
        x -= growth * 0.5f;
    else if (mode != kExpandRight)
        x -= growth;
    MoveTo(x, GetRect().mY);
}

void CButtonWidget::Notify(const char* action)
{
    if (CWidgetComposition* parent = GetParent())
        parent->OnAction(action, this);
}

bool CButtonWidget::MouseDown(int x, int y, int, int)
{
    mHover = false;
    // A press inside a disabled button only reports "disabled". Any press resets mHover first.
    if (Inside(float(x), float(y))) {
        if (mState == disabled) {
            Notify("disabled");
        } else {
            mHover = true;
            SetState(pressed);
            Notify("down");
        }
    }
    // The press is never claimed, so the composition keeps offering it to siblings.
    return false;
}

void CButtonWidget::MouseUp(int x, int y, int)
{
    if (mState == disabled)
        return;
    if (Inside(float(x), float(y))) {
        const bool wasHovering = mHover;
        // The state is captured before SetState(over), because only a release that follows a press
        // inside reports "pressed".
        const int before = mState;
        if (!wasHovering)
            Notify("over");
        mHover = true;
        SetState(over);
        if (before == pressed) {
            mHover = false;
            Notify("pressed");
        }
    } else {
        mHover = false;
        SetState(normal);
    }
}

void CButtonWidget::MouseMove(int x, int y)
{
    const bool wasHovering = mHover;
    mHover = false;
    if (mState == disabled)
        return;
    // mHover is recomputed on every move, so "over" is sent once when the pointer enters, not on
    // each move inside.
    mHover = Inside(float(x), float(y));
    if (mHover && !wasHovering)
        Notify("over");
    if (!mHover)
        SetState(normal);
    else if (mState == normal)
        SetState(over);
    if (mHover && mHandCursor)
        CCursorManager::Instance().SetCursor(kHandCursor, false);
}

void CButtonWidget::MouseDrag(int x, int y)
{
    mHover = false;
    if (mState == disabled)
        return;
    // While pressed, only the picture changes: pressed inside and over outside. mState and the
    // label colour stay on pressed, so releasing inside still clicks.
    if (mState == pressed) {
        mHover = Inside(float(x), float(y));
        ShowPicture(mHover ? pressed : over);
    } else {
        ShowPicture(normal);
    }
}

void CButtonWidget::LoadFromTemplate(const CLoader::CTemplate* t)
{
    if (!t)
        return;
    std::string image;
    t->GetAttribute("image", image);
    std::vector<std::string> parts;
    {
        std::istringstream words(image);
        for (std::string w; words >> w;)
            parts.push_back(w);
    }
    bool broken = false;
    // Exactly state_count whitespace-separated names give one image per state. Any other count
    // treats the whole attribute as a single strip.
    if (parts.size() == state_count) {
        for (int i = 0; i < state_count; ++i)
            ReplacePicture(i, std::make_shared<CImageWidget>(parts[size_t(i)], std::string(), 0));
    } else {
        const CImage strip(image);
        const int quarter = strip.GetSize().x / 4;
        const int height = strip.GetImageSize().y;
        for (int i = 0; i < state_count; ++i) {
            auto picture = std::make_shared<CImageWidget>(strip, std::string(), 0);
            picture->GetImage().SetSourceRect(Kivo::Rect(i * quarter, 0, quarter, height));
            picture->Resize(float(quarter), float(height));
            ReplacePicture(i, picture);
        }
    }
    for (const auto& picture : mStateImages) {
        const Kivo::Image* img = picture->GetImage().GetImage();
        // A missing or zero-width picture marks the button broken, and it is disabled and hidden
        // at the end.
        if (!img || img->GetWidth() == 0)
            broken = true;
    }

    std::string font, text;
    t->GetAttribute("label_font", font);
    t->GetAttribute("label_text", text);
    // The caption is rebuilt from the template, replacing any earlier label.
    if (mLabel)
        RemoveWidget(mLabel);
    mLabel = MakeCaption(CFont(font), text);
    AddWidget(mLabel);

    // The size comes from the normal picture, before insets and the generic attributes are
    // applied.
    Resize(mStateImages[normal]->GetRect().mWidth, mStateImages[normal]->GetRect().mHeight);
    CInsets<float> insets;
    if (t->GetAttribute("insets", insets))
        SetInsets(insets);
    // The base loader runs before fit_text, so the text fitting starts from the template's final
    // size and position.
    CWidgetComposition::LoadFromTemplate(t);

    std::string fit;
    if (t->GetAttribute("fit_text", fit)) {
        if (fit == "expand_left")
            SetText(text, kExpandLeft);
        else if (fit == "expand_center")
            SetText(text, kExpandCenter);
        else if (fit == "expand_right" || fit == "1")
            SetText(text, kExpandRight);
    }
    Kivo::Color color(255, 255, 255, 255);
    t->GetAttribute("label_color", color);
    for (int i = normal; i <= pressed; ++i) {
        mLabelColors[i] = color;
        SetState(mState);
    }
    // When no disabled colour is read, color still holds the one used for the other states.
    t->GetAttribute("label_color_disabled", color);
    mLabelColors[disabled] = color;
    SetState(mState);
    std::string state;
    t->GetAttribute("state", state);
    // Only "disabled" disables the button. Any other value, or none, sets normal.
    SetState(state == "disabled" ? disabled : normal);

    if (broken) {
        Disable(true);
        Hide(true);
    }
}

template <class Archive> void CButtonWidget::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CWidgetComposition>(*this);
    // The order of the fields is the archive format, read after the composition's own data.
    ar& mLabel& mStateImages& mState& mHover& mHandCursor& mInsets& mLabelColors;
}

template void CButtonWidget::serialize(serialization::CSaveOArchive&, unsigned);
template void CButtonWidget::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CButtonWidget)
