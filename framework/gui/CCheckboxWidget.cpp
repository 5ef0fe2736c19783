/*
 * Implements the two-state checkbox and its clickable caption. The box cuts one image into a left
 * (unchecked) and a right (checked) half and shows one through ShowState. The caption is held in
 * mCaption but lives as a sibling in the box's parent: OnAdd and OnRemove add and remove it there,
 * and PlaceLabel puts it around the box's rect after each move, distance or side change. A left
 * click on either the box or the caption goes through CheckAndNotify, which stores the new state
 * and reports "checked" to the box's parent. The caption acts on its raw back link only after
 * GetCheckbox finds that box among its siblings.
 */
#include "framework/gui/CCheckboxWidget.h"

#include "framework/gui/CCursorManager.h"
#include "framework/gui/TemplateValues.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>

namespace zr {
namespace gui {
namespace {

// The hand cursor number, requested without force, so a higher request made during the same mouse
// move wins.
constexpr int kHandCursor = 1;
// The caption is built with fit_size and single_line; PlaceLabel offsets it by the width and
// height of the caption's own rect.
constexpr int kCaptionFlags = CLabelWidget::fit_size | CLabelWidget::single_line;

// A caption owns nothing, so it may be taken by its box from inside its own read (a caption
// listed before its box brings the box in through its back link).
[[maybe_unused]] const bool kCaptionIsLeaf =
    (serialization::CSaveIArchive::AddLeafClass(
         &boost::serialization::type_info_implementation<CCheckboxWidget::CCheckboxLabel>::type::get_const_instance()),
     true);

} // namespace

// ---------------------------------------------------------------- CCheckboxLabel

CCheckboxWidget::CCheckboxLabel::CCheckboxLabel(CCheckboxWidget* checkbox, const CFont& font, const std::string& text,
                                                int flags)
    : CLabelWidget(font, text, flags, std::string(), 0), mCheckbox(checkbox)
{
    // The caption must be enabled to act as a click target for its box.
    Disable(false);
}

CCheckboxWidget* CCheckboxWidget::CCheckboxLabel::GetCheckbox() const
{
    // The link is only compared, never followed, until a box beside the caption claims it: a
    // caption that outlived its box, or one read from a damaged save, reaches no box that is gone.
    const CWidgetComposition* parent = GetParent();
    // A caption with no back link or no parent can reach no box.
    if (!mCheckbox || !parent)
        return nullptr;
    // The link counts only if a checkbox among the siblings is the linked one and still holds this
    // very caption in mCaption, so a caption its box has replaced fails the last test.
    for (const auto& child : parent->GetChildren()) {
        auto* box = dynamic_cast<CCheckboxWidget*>(child.get());
        if (box && box == mCheckbox && box->mCaption.get() == this)
            return box;
    }
    return nullptr;
}

bool CCheckboxWidget::CCheckboxLabel::MouseDown(int x, int y, int button, int)
{
    // Only the left button toggles.
    if (button != 0)
        return false;
    // Toggles the linked box only when the press lands on the caption.
    if (Inside(float(x), float(y)))
        if (CCheckboxWidget* box = GetCheckbox())
            box->CheckAndNotify(!box->IsChecked());
    // The press is never claimed, whether or not it toggled.
    return false;
}

void CCheckboxWidget::CCheckboxLabel::MouseMove(int x, int y)
{
    // Hover follows the pointer, and the hand cursor is requested only while hovered.
    mHover = Inside(float(x), float(y));
    if (mHover)
        CCursorManager::Instance().SetCursor(kHandCursor, false);
}

void CCheckboxWidget::CCheckboxLabel::MouseDrag(int x, int y)
{
    // Reuses MouseMove for the cursor request, then clears hover, so during a drag the caption
    // never reports itself hovered.
    MouseMove(x, y);
    mHover = false;
}

void CCheckboxWidget::CCheckboxLabel::MouseUp(int x, int y, int)
{
    // Hover is worked out again on release, since a drag cleared it.
    mHover = Inside(float(x), float(y));
}

template <class Archive> void CCheckboxWidget::CCheckboxLabel::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CLabelWidget>(*this);
    // The back link is written through SerializeReference instead of plain archiving of the
    // pointer.
    serialization::SerializeReference(ar, mCheckbox);
    ar& mHover;
}

// ---------------------------------------------------------------- CCheckboxWidget

CCheckboxWidget::CCheckboxWidget() = default;

CCheckboxWidget::CCheckboxWidget(const CImage& image, const CFont& font, const std::string& text, const std::string& id,
                                 uint32_t layer)
    : CWidgetComposition(id, layer)
{
    // The caption is only created here; OnAdd puts it into the parent once the box joins one.
    mCaption = std::make_shared<CCheckboxLabel>(this, font, text, kCaptionFlags);
    // Both pictures share one image, e.g. a 40x20 image gives a 20x20 box, picture 0 from x 0 to
    // 19 and picture 1 from x 20 to 39.
    const int half = image.GetImageSize().x / 2;
    const int height = image.GetImageSize().y;
    // Sizes the box's own rect; each picture is sized in the loop.
    CBaseWidget::Resize(float(half), float(height));
    for (int i = 0; i < 2; ++i) {
        auto picture = std::make_shared<CImageWidget>(image, std::string(), 0);
        picture->GetImage().SetSourceRect(Kivo::Rect(i * half, 0, half, height));
        picture->Resize(float(half), float(height));
        AddWidget(picture);
        mPictures[i] = picture;
    }
    // Both setters call PlaceLabel; the caption ends up right of the box, 5 pixels away.
    SetLabelDistance(5);
    SetLabelPos(pos_right);
    // mChecked starts false, so picture 0 shows.
    ShowState();
}

CCheckboxWidget::CCheckboxWidget(const CLoader::CTemplate* t)
{
    // Pictures, caption and common attributes all come from the template.
    LoadFromTemplate(t);
}

CCheckboxWidget::~CCheckboxWidget()
{
    mCaption.reset();
    for (auto& picture : mPictures)
        picture.reset();
}

const std::string& CCheckboxWidget::GetTypeId() const
{
    static const std::string type("CCheckboxWidget");
    return type;
}

void CCheckboxWidget::ShowState()
{
    // Exactly one existing picture is visible: index 1 when checked, index 0 otherwise; a missing
    // picture is skipped.
    for (int i = 0; i < 2; ++i)
        if (mPictures[i])
            mPictures[i]->Hide(i != (mChecked ? 1 : 0));
}

void CCheckboxWidget::Check(bool checked)
{
    mChecked = checked;
    ShowState();
}

void CCheckboxWidget::CheckAndNotify(bool checked)
{
    // The state is stored before the report, so the parent's handler already reads the new value
    // through IsChecked.
    Check(checked);
    if (CWidgetComposition* parent = GetParent())
        parent->OnAction("checked", this);
}

void CCheckboxWidget::SetLabelColor(const Kivo::Color& color)
{
    if (mCaption)
        mCaption->SetColor(color);
}

void CCheckboxWidget::SetLabelDistance(int distance)
{
    mCaptionDistance = distance;
    PlaceLabel();
}

void CCheckboxWidget::SetLabelPos(int position)
{
    mCaptionPos = position;
    PlaceLabel();
}

void CCheckboxWidget::PlaceLabel()
{
    if (!mCaption)
        return;
    // Worked example: box at (100, 50), 20x20, caption 60x12, distance 5; right gives (125, 54),
    // left gives (35, 54), top gives (80, 33).
    const Kivo::FRect& r = GetRect();
    const float lw = mCaption->GetRect().mWidth, lh = mCaption->GetRect().mHeight;
    const float d = float(mCaptionDistance);
    switch (mCaptionPos) {
    case pos_left:
        // On the left the caption's text is justified towards the box.
        mCaption->SetJustification(1);
        mCaption->MoveTo(r.mX - lw - d, r.mY + (r.mHeight - lh) * 0.5f);
        break;
    case pos_right:
        mCaption->SetJustification(-1);
        mCaption->MoveTo(r.mX + r.mWidth + d, r.mY + (r.mHeight - lh) * 0.5f);
        break;
    case pos_top:
        mCaption->SetJustification(0);
        mCaption->MoveTo(r.mX + (r.mWidth - lw) * 0.5f, r.mY - d - lh);
        break;
    // pos_bottom and any unknown value place the caption centred below the box.
    default:
        mCaption->SetJustification(0);
        mCaption->MoveTo(r.mX + (r.mWidth - lw) * 0.5f, r.mY + r.mHeight + d);
        break;
    }
}

void CCheckboxWidget::MoveTo(float x, float y)
{
    CBaseWidget::MoveTo(x, y);
    // Only moves carry the caption along; Resize is not overridden, so a resize leaves it where it
    // was.
    PlaceLabel();
}

void CCheckboxWidget::SetCaption(const std::shared_ptr<CCheckboxLabel>& caption)
{
    CWidgetComposition* parent = GetParent();
    // Without a parent the new caption is only stored, and OnAdd adds it later.
    if (mCaption && parent)
        parent->RemoveWidget(mCaption.get());
    mCaption = caption;
    if (parent) {
        // The caption takes the box's layer before it joins.
        mCaption->SetLayer(GetLayer());
        parent->AddWidget(mCaption);
    }
}

void CCheckboxWidget::OnAdd(CWidgetComposition* composition)
{
    // The base is told first, then the caption joins the same composition at the box's layer.
    CWidgetComposition::OnAdd(composition);
    if (mCaption) {
        mCaption->SetLayer(GetLayer());
        composition->AddWidget(mCaption);
    }
}

void CCheckboxWidget::OnRemove(CWidgetComposition* composition)
{
    CWidgetComposition::OnRemove(composition);
    // With a null composition the caption stays where it is.
    if (mCaption && composition)
        composition->RemoveWidget(mCaption.get());
}

void CCheckboxWidget::OnHide(bool hide)
{
    // The caption is not one of the box's children, so it must be hidden with it explicitly.
    if (mCaption)
        mCaption->Hide(hide);
}

void CCheckboxWidget::OnDisable(bool disable)
{
    CWidgetComposition::OnDisable(disable);
    // The caption is disabled along with the box, as it lies outside the box's children.
    if (mCaption)
        mCaption->Disable(disable);
}

bool CCheckboxWidget::MouseDown(int x, int y, int button, int modifiers)
{
    // The children see the press first; their answer is dropped and the press is never claimed.
    CWidgetComposition::MouseDown(x, y, button, modifiers);
    mHover = Inside(float(x), float(y));
    // Only a left press inside the box toggles and reports.
    if (button == 0 && mHover)
        CheckAndNotify(!mChecked);
    return false;
}

void CCheckboxWidget::MouseMove(int x, int y)
{
    CWidgetComposition::MouseMove(x, y);
    mHover = Inside(float(x), float(y));
    // The hand is requested only while the box is enabled.
    if (mHover && IsEnabled())
        CCursorManager::Instance().SetCursor(kHandCursor, false);
}

void CCheckboxWidget::MouseDrag(int x, int y)
{
    CWidgetComposition::MouseDrag(x, y);
    // A drag never leaves the box hovered.
    mHover = false;
}

void CCheckboxWidget::MouseUp(int x, int y, int button)
{
    CWidgetComposition::MouseUp(x, y, button);
    mHover = Inside(float(x), float(y));
}

void CCheckboxWidget::LoadFromTemplate(const CLoader::CTemplate* t)
{
    // A null template leaves the box as default-constructed.
    if (!t)
        return;
    std::string text;
    t->GetAttribute("image", text);
    const CImage image(text);
    const int half = image.GetImageSize().x / 2;
    const int height = image.GetImageSize().y;
    Resize(float(half), float(height));
    for (int i = 0; i < 2; ++i) {
        // Pictures from an earlier load leave first, so a reload does not stack pictures.
        if (mPictures[i])
            RemoveWidget(mPictures[i]);
        auto picture = std::make_shared<CImageWidget>(image, std::string(), 0);
        picture->GetImage().SetSourceRect(Kivo::Rect(i * half, 0, half, height));
        picture->Resize(float(half), float(height));
        AddWidget(picture);
        mPictures[i] = picture;
    }
    ShowState();

    // The caption colour is opaque white unless the template gives one.
    Kivo::Color color(255, 255, 255, 255);
    t->GetAttribute("label_color", color);
    std::string font;
    text.clear();
    t->GetAttribute("label_font", font);
    t->GetAttribute("label_text", text);
    auto caption = std::make_shared<CCheckboxLabel>(this, CFont(font), text, kCaptionFlags);
    caption->SetColor(color);
    // Replaces any earlier caption; with a parent the new caption joins it at once.
    SetCaption(caption);

    text.clear();
    // label_distance is the leading integer of its value, 5 when absent.
    mCaptionDistance = t->GetAttribute("label_distance", text) ? ParseLeadingInt(text) : 5;
    PlaceLabel();
    text.clear();
    t->GetAttribute("label_pos", text);
    // Values are compared exactly; anything else, absent included, means right.
    mCaptionPos = text == "left" ? pos_left : text == "top" ? pos_top : text == "bottom" ? pos_bottom : pos_right;
    PlaceLabel();
    // The base reads the common attributes and the child elements after the checkbox's own.
    CWidgetComposition::LoadFromTemplate(t);
}

template <class Archive> void CCheckboxWidget::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CWidgetComposition>(*this);
    // The field order must stay the same for writing and reading saves.
    ar& mChecked& mPictures& mCaption& mCaptionPos& mCaptionDistance& mHover;
}

// The two save archives this template is built for.
template void CCheckboxWidget::serialize(serialization::CSaveOArchive&, unsigned);
template void CCheckboxWidget::serialize(serialization::CSaveIArchive&, unsigned);
template void CCheckboxWidget::CCheckboxLabel::serialize(serialization::CSaveOArchive&, unsigned);
template void CCheckboxWidget::CCheckboxLabel::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CCheckboxWidget)
ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CCheckboxWidget::CCheckboxLabel)
