/*
 * Drives one shop button through its states and fades its article picture. LoadFromTemplate builds
 * five state picture widgets and two front widgets: index 0 holds the grey copy and index 1 the
 * coloured copy. The mouse handlers move mState among normal, over and down, and report to the
 * parent through OnAction. UpdateFrame turns mFadeValue into the alpha of the coloured copy.
 * SetFrontImage paints both copies into the two memory pictures. It needs the front widgets that
 * LoadFromTemplate makes, and until they exist it only records the id.
 */
#include "game/progression/CShopButton.h"

#include "game/progression/ProgressionServices.h"

#include "framework/gui/CCursorManager.h"
#include "framework/gui/ResourceAccess.h"
#include "framework/serialization/ArchiveExport.h"

#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"

#include <boost/serialization/array.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

namespace kx {
namespace {

// Called on each move, press and release over the button and on each Draw while mOver is set, so
// the cursor request is renewed every frame.
void RequestHandCursor()
{
    zr::gui::CCursorManager::Instance().SetCursor(1, false);
}

} // namespace

// Both memory pictures exist from construction on, because SetFrontImage paints into them without
// checking. Serialization uses this constructor directly.
CShopButton::CShopButton() : mColourFront(MakeDisplayImage()), mGreyFront(MakeDisplayImage()) { }

// Delegates first so that the memory pictures exist before the template is read.
CShopButton::CShopButton(const zr::gui::CLoader::CTemplate* t) : CShopButton()
{
    LoadFromTemplate(t);
}

CShopButton::~CShopButton() = default;

const std::string& CShopButton::GetTypeId() const
{
    static const std::string type("CShopButton");
    return type;
}

zr::gui::CImageWidget* CShopButton::GetStateImage(int state) const
{
    // Any index outside 0..4, kNone (5) included, gives null.
    return state >= 0 && state < kStates ? mStateImages[state].get() : nullptr;
}

zr::gui::CImageWidget* CShopButton::GetFrontImage(int index) const
{
    return index >= 0 && index < 2 ? mFrontImages[index].get() : nullptr;
}

void CShopButton::TellParent(const char* action)
{
    if (GetParent())
        GetParent()->OnAction(action, this);
}

// With kNone or any other out-of-range value, every state picture is hidden.
void CShopButton::ShowPicture(int32_t state)
{
    for (int i = 0; i < kStates; ++i)
        if (mStateImages[i])
            mStateImages[i]->Hide(i != state);
}

// The early return skips redundant work. Because mState starts at kNone, the first change to
// kNormal still shows a picture.
void CShopButton::SetState(int32_t state)
{
    if (state == mState)
        return;
    ShowPicture(state);
    mState = state;
}

// The words of "image" are split on whitespace. Exactly five words give one widget per state.
// Anything else treats the first word as a strip of five cels: a 500x40 picture gives 100-wide
// cels, and state 2 takes source rect (200, 0, 100, 40). An unknown or empty id gives zero-size
// cels.
void CShopButton::LoadFromTemplate(const zr::gui::CLoader::CTemplate* t)
{
    if (t) {
        std::string text;
        t->GetAttribute("image", text);
        std::vector<std::string> names;
        std::istringstream words(text);
        for (std::string word; words >> word;)
            names.push_back(word);
        // Old state widgets leave the composition before they are replaced, so a second load does
        // not stack children.
        for (auto& image : mStateImages) {
            if (image)
                RemoveWidget(image.get());
            image.reset();
        }
        if (names.size() == kStates) {
            for (int i = 0; i < kStates; ++i)
                mStateImages[i] = std::make_shared<zr::gui::CImageWidget>(names[size_t(i)], std::string(), 0);
        } else {
            const std::string id = names.empty() ? std::string() : names.front();
            Kivo::Image* picture = id.empty() ? nullptr : zr::gui::FindImageById(id);
            const int celWidth = picture ? picture->GetWidth() / kStates : 0;
            const int height = picture ? picture->GetHeight() : 0;
            for (int i = 0; i < kStates; ++i) {
                auto image = std::make_shared<zr::gui::CImageWidget>(id, std::string(), 0);
                image->GetImage().SetSourceRect(Kivo::Rect(i * celWidth, 0, celWidth, height));
                image->Resize(float(celWidth), float(height));
                mStateImages[i] = image;
            }
        }
        for (auto& image : mStateImages) {
            image->GetImage().AddFlags(zr::gui::CImage::box_image);
            image->Hide(true);
            AddWidget(image);
        }
        // The button takes the size of the normal picture. The Resize override then gives every
        // state picture that same size.
        Resize(mStateImages[0]->GetRect().mWidth, mStateImages[0]->GetRect().mHeight);

        // By default the front rectangle is the button's own position and size. When
        // "front_image_rect" is given, all four values are zeroed first, so any number missing
        // from the text becomes 0. %i also accepts 0x hex and leading-zero octal.
        const Kivo::FRect& own = GetRect();
        int rect[4] = {int(own.mX), int(own.mY), int(own.mWidth), int(own.mHeight)};
        if (t->GetAttribute("front_image_rect", text)) {
            rect[0] = rect[1] = rect[2] = rect[3] = 0;
            std::sscanf(text.c_str(), "%i %i %i %i", &rect[0], &rect[1], &rect[2], &rect[3]);
        }
        for (auto& front : mFrontImages) {
            if (front)
                RemoveWidget(front.get());
            front = std::make_shared<zr::gui::CImageWidget>(std::string(), std::string(), 0);
            AddWidget(front);
            front->Resize(float(rect[2]), float(rect[3]));
            front->MoveTo(float(rect[0]), float(rect[1]));
        }
        // The coloured copy starts fully transparent. UpdateFrame raises its alpha from then on.
        mFrontImages[1]->GetImage().SetColor(Kivo::Color(255, 255, 255, 0));
        t->GetAttribute("fade_time", mFadeTime);
    }
    CWidgetComposition::LoadFromTemplate(t);
    // This forces the normal picture visible after a first load, when mState is still kNone.
    if (mState != kNormal) {
        ShowPicture(kNormal);
        mState = kNormal;
    }
}

void CShopButton::SetFrontImage(const std::string& imageId)
{
    // The id is kept even when the front widgets do not exist yet, so that serialize can apply it
    // later.
    mFrontImageId = imageId;
    if (!mFrontImages[0] || !mFrontImages[1])
        return;
    // Both copies are painted at the size of the grey widget. With no picture found, both end up
    // cleared and need no greying.
    const int w = int(mFrontImages[0]->GetRect().mWidth), h = int(mFrontImages[0]->GetRect().mHeight);
    Kivo::Image* picture = imageId.empty() ? nullptr : zr::gui::FindImageById(imageId);
    PaintStretched(*mGreyFront, picture, w, h);
    PaintStretched(*mColourFront, picture, w, h);
    if (picture)
        MakeGrey(*mGreyFront);
    mFrontImages[0]->GetImage().SetImage(mGreyFront.get());
    mFrontImages[1]->GetImage().SetImage(mColourFront.get());
    for (auto& front : mFrontImages) {
        front->GetImage().SetSourceRect(Kivo::Rect(0, 0, w, h));
        front->GetImage().Resize(w, h);
    }
}

void CShopButton::UpdateFrame(float elapsed)
{
    CWidgetComposition::UpdateFrame(elapsed);
    // Bought pins the fade at full and disabled pins it at zero. Otherwise the fade grows while
    // over and shrinks while not, within 0..mFadeTime. With a fade time of 0.5, a value of 0.2 and
    // 0.1 elapsed while over, the value becomes 0.3 and the alpha int(0.3*255/0.5) = 153.
    if (mState == kBought)
        mFadeValue = mFadeTime;
    else if (mState == kDisabled)
        mFadeValue = 0;
    else
        mFadeValue = std::clamp(mFadeValue + (mOver ? elapsed : -elapsed), 0.0f, std::max(mFadeTime, 0.0f));
    int alpha = 0;
    if (mFadeTime > 0)
        alpha = std::clamp(int(mFadeValue * 255.0f / mFadeTime), 0, 255);
    else // without a fade the coloured picture simply shows or not
        alpha = mState == kBought || (mOver && mState != kDisabled) ? 255 : 0;
    if (mFrontImages[1])
        mFrontImages[1]->GetImage().SetColor(Kivo::Color(255, 255, 255, alpha));
}

void CShopButton::MouseMove(int x, int y)
{
    // mOver is cleared first, so a disabled or bought button never counts as over. "over" is sent
    // only on entering, not on every move inside.
    const bool wasOver = mOver;
    mOver = false;
    if (mState == kDisabled || mState == kBought)
        return;
    mOver = Inside(float(x), float(y));
    if (!wasOver && mOver)
        TellParent("over");
    if (!mOver) {
        SetState(kNormal);
        return;
    }
    // Only a normal button turns over. A pressed button stays down while the mouse moves inside
    // it, and leaving resets it to normal.
    if (mState == kNormal)
        SetState(kOver);
    RequestHandCursor();
}

// Dragging changes only the picture, never mState. A pressed button shows down inside and over
// outside, and MouseUp decides what follows.
void CShopButton::MouseDrag(int x, int y)
{
    mOver = false;
    if (mState == kDisabled || mState == kBought)
        return;
    if (mState == kDown) {
        mOver = Inside(float(x), float(y));
        if (mOver) {
            ShowPicture(kDown);
            RequestHandCursor();
        } else {
            ShowPicture(kOver);
        }
    } else {
        ShowPicture(kNormal);
    }
}

bool CShopButton::MouseDown(int x, int y, int, int)
{
    mOver = false;
    if (!Inside(float(x), float(y)))
        return false;
    // A press on a disabled or bought button is still reported, as "disabled", so the scripts can
    // react to it.
    if (mState == kDisabled || mState == kBought) {
        TellParent("disabled");
        return false;
    }
    // Inside an active button the parent hears "over" and then "down", in that order.
    TellParent("over");
    mOver = true;
    RequestHandCursor();
    SetState(kDown);
    TellParent("down");
    return false;
}

void CShopButton::MouseUp(int x, int y, int)
{
    mOver = false;
    if (mState == kDisabled || mState == kBought)
        return;
    if (!Inside(float(x), float(y))) {
        SetState(kNormal);
        return;
    }
    TellParent("over");
    RequestHandCursor();
    mOver = true;
    // "pressed" is sent only when the state was down before, so only a press that began on this
    // button and ended inside it counts as a purchase attempt. A release outside resets to normal
    // without it.
    const int32_t before = mState;
    SetState(kOver);
    if (before == kDown)
        TellParent("pressed");
}

void CShopButton::Draw(Kivo::Graphics* g)
{
    if (mOver)
        RequestHandCursor();
    CWidgetComposition::Draw(g);
}

void CShopButton::Resize(float width, float height)
{
    // Only the state pictures follow the new size. The front widgets keep the front rectangle.
    CBaseWidget::Resize(width, height);
    for (auto& image : mStateImages)
        if (image)
            image->Resize(width, height);
}

template <class Archive> void CShopButton::serialize(Archive& ar, unsigned)
{
    // Both archives must see this same order. The memory pictures are not archived, so on load
    // SetFrontImage repaints them from the saved id.
    ar& boost::serialization::base_object<zr::gui::CWidgetComposition>(*this);
    ar& mStateImages& mFrontImages;
    ar& mState& mOver& mFadeValue& mFadeTime& mFrontImageId;
    if (Archive::is_loading::value)
        SetFrontImage(mFrontImageId);
}

// The template body lives in this file, so it is instantiated here for the two save archives.
template void CShopButton::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CShopButton::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

// Pairs with the export key in the header so that the class can be saved and loaded through base
// pointers.
ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CShopButton)
