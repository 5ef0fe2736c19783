/*
 * Draws the amulet slot as a picture that charges from the bottom up: grey above the charge line,
 * in colour below it, with a fade-in after a new amulet and an optional additive flash. AddScore
 * and ClearScore change mTargetScore at once and set the rates at which Update moves mShownScore
 * toward it. Those rates come from the shared Tuning, which a constants callback for group
 * "amulet_place" fills. The most recently constructed place is kept in gCurrentPlace for the
 * amulet target provider. The four pictures are rebuilt from the sizes and image ids rather than
 * saved.
 */
#include "game/progression/CAmuletPlace.h"

#include "game/core/CConstants.h"
#include "game/progression/ProgressionServices.h"

#include "framework/gui/ResourceAccess.h"
#include "framework/particles/ParticleGameHooks.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/string.hpp>

#include <algorithm>

namespace kx {
namespace {

// Set by each constructor and cleared only by the destructor of that same place, so destroying an
// older place leaves a newer one current.
CAmuletPlace* gCurrentPlace = nullptr;

void ReadAmuletPlaceTuning(CConstants::Group& values)
{
    CAmuletPlace::Tuning& tuning = CAmuletPlace::GetTuning();
    ReadTuning(values, "score_up_speed", tuning.scoreUpSpeed);
    ReadTuning(values, "score_down_speed", tuning.scoreDownSpeed);
    ReadTuning(values, "show_time", tuning.showTime);
}

const bool kTuningRegistered = (RegisterConstantsCallback("amulet_place", &ReadAmuletPlaceTuning), true);

// Shapes flying to the amulet place aim at the top of its charged part, in root coordinates.
bool AmuletBarTop(float& y)
{
    const CAmuletPlace* place = CAmuletPlace::GetCurrent();
    if (!place)
        return false;
    // Example: a place at absolute y 300 with amuletY 20, height 100 and a quarter charged gives
    // 300 + 20 + 75 = 395.
    y = place->GetAbsPos().y + place->GetAmuletBarRect().mY;
    return true;
}

void DrawPart(Kivo::Graphics* g, Kivo::MemoryImage* image, float x, float y, const Kivo::Rect& source)
{
    // Skips a missing or empty image and an empty source rect, such as the lower part of height -1
    // drawn when nothing is charged.
    if (image && image->GetWidth() > 0 && image->GetHeight() > 0 && source.mWidth > 0 && source.mHeight > 0)
        g->DrawImage(image, int(x), int(y), source);
}

void DrawWhole(Kivo::Graphics* g, Kivo::MemoryImage* image, float x, float y)
{
    if (image)
        DrawPart(g, image, x, y, Kivo::Rect(0, 0, image->GetWidth(), image->GetHeight()));
}

} // namespace

CAmuletPlace::Tuning& CAmuletPlace::GetTuning()
{
    static Tuning tuning;
    return tuning;
}

CAmuletPlace* CAmuletPlace::GetCurrent()
{
    return gCurrentPlace;
}

CAmuletPlace::CAmuletPlace()
    : mGreyAmulet(MakeDisplayImage()), mGreyBack(MakeDisplayImage()), mColourAmulet(MakeDisplayImage()),
      mColourBack(MakeDisplayImage())
{
    (void)kTuningRegistered;
    static const bool targetInstalled = (zr::graphics::SetAmuletTargetProvider(&AmuletBarTop), true);
    (void)targetInstalled;
    gCurrentPlace = this;
}

CAmuletPlace::CAmuletPlace(const zr::gui::CLoader::CTemplate* t) : CAmuletPlace()
{
    LoadFromTemplate(t);
}

CAmuletPlace::~CAmuletPlace()
{
    if (gCurrentPlace == this)
        gCurrentPlace = nullptr;
}

const std::string& CAmuletPlace::GetTypeId() const
{
    static const std::string type("CAmuletPlace");
    return type;
}

void CAmuletPlace::LoadFromTemplate(const zr::gui::CLoader::CTemplate* t)
{
    // Cleared first, so a reloaded template starts with no amulet. A null template returns after
    // the base class load, leaving geometry and pictures unchanged.
    mHasAmulet = false;
    CWidgetComposition::LoadFromTemplate(t);
    if (!t)
        return;
    t->GetAttribute("amuletx", mAmuletX);
    t->GetAttribute("amulety", mAmuletY);
    t->GetAttribute("amuletwidth", mAmuletWidth);
    t->GetAttribute("amuletheight", mAmuletHeight);
    t->GetAttribute("backimage", mBackImageId);
    ResetAmuletImages();
    BuildBackImages();
}

void CAmuletPlace::ResetAmuletImages()
{
    PaintStretched(*mGreyAmulet, nullptr, int(mAmuletWidth), int(mAmuletHeight));
    PaintStretched(*mColourAmulet, nullptr, int(mAmuletWidth), int(mAmuletHeight));
}

void CAmuletPlace::BuildBackImages()
{
    const int w = int(mAmuletWidth), h = int(mAmuletHeight);
    Kivo::Image* back = mBackImageId.empty() ? nullptr : zr::gui::FindImageById(mBackImageId);
    PaintStretched(*mGreyBack, back, w, h);
    PaintStretched(*mColourBack, back, w, h);
    // MakeGrey runs only when a back image was found.
    if (back)
        MakeGrey(*mGreyBack);
}

void CAmuletPlace::BuildAmuletImages()
{
    Kivo::Image* image = mAmulet.GetImage().empty() ? nullptr : zr::gui::FindImageById(mAmulet.GetImage());
    if (!image)
        return; // the previous pictures stay
    const int w = int(mAmuletWidth), h = int(mAmuletHeight);
    PaintStretched(*mGreyAmulet, image, w, h);
    PaintStretched(*mColourAmulet, image, w, h);
    MakeGrey(*mGreyAmulet);
}

void CAmuletPlace::SetAmulet(const CAmulet& amulet)
{
    mAmulet = amulet;
    mHasAmulet = true;
    // A new amulet restarts the fade-in from alpha 0.
    mShowTimer = 0;
    mShowing = true;
    BuildAmuletImages();
}

void CAmuletPlace::AddScore(float amount)
{
    if (mShownScore > mTargetScore)
        mShownScore = mTargetScore; // the bar was falling: start from the new base
    mTargetScore += amount;
    const float seconds = GetTuning().scoreUpSpeed;
    if (seconds > 0) {
        // Example: shown 0, target 50 and scoreUpSpeed 2 give 25 points per second, so Update
        // (elapsed in milliseconds) reaches 50 after 2000 ms.
        mUpSpeed = (mTargetScore - mShownScore) / seconds;
    } else {
        // A rise that takes no time.
        mUpSpeed = 0;
        mShownScore = std::max(mShownScore, mTargetScore);
    }
}

void CAmuletPlace::ClearScore(bool instant)
{
    mTargetScore = 0;
    const float seconds = GetTuning().scoreDownSpeed;
    if (instant || seconds <= 0) {
        mDownSpeed = 0;
        mShownScore = 0;
    } else {
        // The fall takes scoreDownSpeed seconds from the current shown score: shown 80 with 4
        // seconds falls 20 per second.
        mDownSpeed = mShownScore / seconds;
    }
}

bool CAmuletPlace::IsCompleted() const
{
    // Uses the shown score, so completion waits until the animated bar reaches the amulet's value,
    // which can lag behind AddScore.
    return mHasAmulet && mShownScore >= float(mAmulet.GetScoreValue());
}

float CAmuletPlace::GetCompletePercent() const
{
    const float value = float(mAmulet.GetScoreValue());
    // With a score value of 0, any positive target counts as full. Otherwise it is the target's
    // fraction: 50 of 200 gives 0.25.
    if (value == 0)
        return mTargetScore > 0 ? 1.0f : 0.0f;
    return std::clamp(mTargetScore / value, 0.0f, 1.0f);
}

Kivo::FRect CAmuletPlace::GetAmuletBarRect() const
{
    const float value = float(mAmulet.GetScoreValue());
    const float b = value == 0 ? (mShownScore > 0 ? 1.0f : 0.0f) : std::clamp(mShownScore / value, 0.0f, 1.0f);
    // The rect covers the charged bottom part in place coordinates: amuletY 10, height 100 and a
    // quarter charged give y 85 and height 25.
    return Kivo::FRect(mAmuletX, mAmuletY + (1 - b) * mAmuletHeight, mAmuletWidth, b * mAmuletHeight);
}

void CAmuletPlace::Flash(float duration)
{
    mFlashing = true;
    mFlashDuration = duration;
    mFlashElapsed = 0;
}

float CAmuletPlace::FlashAlpha() const
{
    if (!mFlashing || mFlashDuration <= 0)
        return 0;
    // v rises until half the duration and then falls back, so alpha peaks at 63.75 halfway.
    // Duration 400 with 100 ms elapsed gives 100 * 255 / 400 * 0.5 = 31.875.
    const float v = mFlashElapsed < mFlashDuration / 2 ? mFlashElapsed : mFlashDuration - mFlashElapsed;
    return v * 255.0f / mFlashDuration * 0.5f;
}

void CAmuletPlace::Update(float elapsed)
{
    const Tuning& tuning = GetTuning();
    if (mShowing) {
        // The timer gains showTime per 1000 ms of elapsed time, so showing ends after 1000 ms
        // whatever showTime is; with showTime 0 it ends on the first update.
        mShowTimer += tuning.showTime * elapsed / 1000.0f;
        if (mShowTimer >= tuning.showTime)
            mShowing = false;
    }
    if (mTargetScore > mShownScore)
        mShownScore = std::min(mTargetScore, mShownScore + mUpSpeed * elapsed / 1000.0f);
    else if (mTargetScore < mShownScore)
        mShownScore = std::max(mTargetScore, mShownScore - mDownSpeed * elapsed / 1000.0f);
    if (mFlashing) {
        mFlashElapsed += elapsed;
        if (mFlashElapsed >= mFlashDuration) {
            mFlashing = false;
            mFlashElapsed = 0;
        }
    }
    CWidgetComposition::Update(elapsed);
}

void CAmuletPlace::Draw(Kivo::Graphics* g)
{
    CWidgetComposition::Draw(g);
    g->SaveState();
    g->Translate(GetRect().mX, GetRect().mY);
    const float value = float(mAmulet.GetScoreValue());
    // d is the shown score's charged fraction, 0 when the amulet's score value is 0.
    const float d = value == 0 ? 0.0f : mShownScore / value;
    // Without an amulet the whole back is drawn: grey while nothing is charged, in colour
    // otherwise.
    if (!mHasAmulet)
        DrawWhole(g, d == 0 ? mGreyBack.get() : mColourBack.get(), mAmuletX, mAmuletY);
    // The split parts, the charge line and the flash are drawn only for 0 <= d < 1.
    if (d >= 0 && d < 1) {
        const int w = int(mAmuletWidth), h = int(mAmuletHeight);
        const int top = int((1 - d) * float(h));
        const Kivo::Rect filled(0, 0, w, top);
        // Example: h 100 and d 0.3 give top 70. The grey part covers rows 0 to 69 at amuletY, and
        // the colour part of 29 rows is drawn at amuletY + 70.
        const Kivo::Rect rest(0, top, w, int(d * float(h) - 1));
        const float restY = mAmuletY + (1 - d) * mAmuletHeight;
        const Kivo::Color opaque(255, 255, 255, 255);
        if (mHasAmulet) {
            const float showTime = GetTuning().showTime;
            // The amulet layers fade in from alpha 0 to 255 over the show timer and are opaque
            // once showing ends.
            const int fade = !mShowing || showTime <= 0 ? 255 : std::clamp(int(mShowTimer * 255.0f / showTime), 0, 255);
            const Kivo::Color faded(255, 255, 255, fade);
            g->SetTintImages(mShowing);
            g->SetColor(opaque);
            DrawPart(g, mGreyBack.get(), mAmuletX, mAmuletY, filled);
            g->SetColor(faded);
            DrawPart(g, mGreyAmulet.get(), mAmuletX, mAmuletY, filled);
            g->SetColor(opaque);
            DrawPart(g, mColourBack.get(), mAmuletX, restY, rest);
            g->SetColor(faded);
            DrawPart(g, mColourAmulet.get(), mAmuletX, restY, rest);
        } else {
            DrawPart(g, mGreyBack.get(), mAmuletX, mAmuletY, filled);
            DrawPart(g, mColourBack.get(), mAmuletX, restY, rest);
        }
        const int y0 = int(mAmuletY + (1 - d) * mAmuletHeight);
        g->SetColor(opaque);
        g->DrawLine(int(mAmuletX), y0, int(mAmuletX + mAmuletWidth), y0);
        g->SetTintImages(false);
        if (mHasAmulet && mFlashing && mFlashDuration > 0) {
            g->SetTintImages(true);
            g->SetDrawMode(Kivo::Graphics::DRAWMODE_ADDITIVE);
            g->SetColor(Kivo::Color(255, 255, 255, int(FlashAlpha())));
            // Both colour layers are added twice, so the flash's light adds up twice.
            for (int twice = 0; twice < 2; ++twice) {
                DrawWhole(g, mColourBack.get(), mAmuletX, mAmuletY);
                DrawWhole(g, mColourAmulet.get(), mAmuletX, mAmuletY);
            }
        }
    }
    g->RestoreState();
}

template <class Archive> void CAmuletPlace::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<zr::gui::CWidgetComposition>(*this);
    ar& mAmulet;
    ar& mTargetScore& mShownScore;
    ar& mAmuletX& mAmuletY& mAmuletWidth& mAmuletHeight;
    ar& mHasAmulet& mBackImageId;
    ar& mFlashing& mFlashDuration& mFlashElapsed& mShowTimer;
    ar& mShowing& mReservedText;
    ar& mUpSpeed& mDownSpeed;
    // The pictures are not in the archive, so they are rebuilt from the loaded sizes and image
    // ids, with the amulet's picture painted over a blank of the new size.
    if (Archive::is_loading::value) {
        ResetAmuletImages();
        BuildAmuletImages();
        BuildBackImages();
    }
}

template void CAmuletPlace::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CAmuletPlace::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CAmuletPlace)
