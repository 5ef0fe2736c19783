/*
 * Runs the god panel as a small state machine: ShowGod starts a fade-in that ends in the shown
 * state, and HideGod starts a fade-out back to idle. Update advances it through Step, turning any
 * exception into a game message, then updates the children. While shown, the displayed
 * satisfaction trails the target and drives the danger pulse and the sky's slide. Draw picks the
 * colour and grey copies of the god's picture by that value; both copies are repainted when the
 * image id changes and after loading.
 */
#include "game/progression/CGodPlace.h"

#include "game/core/CConstants.h"
#include "game/progression/ProgressionServices.h"

#include "framework/gui/ResourceAccess.h"
#include "framework/serialization/ArchiveExport.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>

#include <algorithm>
#include <cmath>
#include <exception>

namespace kx {
namespace {

void ReadGodPlaceTuning(CConstants::Group& values)
{
    CGodPlace::Tuning& tuning = CGodPlace::GetTuning();
    ReadTuning(values, "dark", tuning.dark);
    ReadTuning(values, "gray", tuning.gray);
    ReadTuning(values, "flash", tuning.flash);
    ReadTuning(values, "aflashperiod", tuning.aFlashPeriod);
    ReadTuning(values, "bflashperiod", tuning.bFlashPeriod);
    ReadTuning(values, "satchangespeed", tuning.satChangeSpeed);
    const auto colour = values.find("highlight_color");
    if (colour != values.end())
        ReadConstantColor(colour->second, tuning.highlightColor);
}

// Registers the reader during static initialisation; the comma expression only gives the call a
// constant to live in.
const bool kTuningRegistered = (RegisterConstantsCallback("god_place", &ReadGodPlaceTuning), true);

} // namespace

CGodPlace::Tuning& CGodPlace::GetTuning()
{
    static Tuning tuning;
    return tuning;
}

CGodPlace::CGodPlace() : mColourGod(MakeDisplayImage()), mGreyGod(MakeDisplayImage())
{
    (void)kTuningRegistered;
    SetClip(true);
}

CGodPlace::CGodPlace(const zr::gui::CLoader::CTemplate* t) : CGodPlace()
{
    LoadFromTemplate(t);
}

CGodPlace::~CGodPlace() = default;

const std::string& CGodPlace::GetTypeId() const
{
    static const std::string type("CGodPlace");
    return type;
}

void CGodPlace::LoadFromTemplate(const zr::gui::CLoader::CTemplate* t)
{
    // The composition goes first so GetRect already has the template's size when the sky is placed
    // flush with the panel's right edge, at panel width minus sky width; a sky from an earlier
    // load is removed, and the new one starts invisible.
    CWidgetComposition::LoadFromTemplate(t);
    if (!t)
        return;
    std::string sky;
    t->GetAttribute("skyimage", sky);
    if (mSky)
        RemoveWidget(mSky.get());
    mSky = std::make_shared<zr::gui::CImageWidget>(sky, std::string(), 0);
    AddWidget(mSky);
    mSky->MoveTo(GetRect().mWidth - mSky->GetRect().mWidth, 0);
    SetSkyAlpha(0);
}

void CGodPlace::SetSkyAlpha(float alpha)
{
    if (mSky)
        mSky->GetImage().SetColor(Kivo::Color(255, 255, 255, ClampAlpha(alpha)));
}

void CGodPlace::BuildGodImages()
{
    // An empty or unknown id leaves both copies as they were. Both are painted at the picture's
    // own size, and only the second is then turned grey.
    Kivo::Image* picture = mGodImageId.empty() ? nullptr : zr::gui::FindImageById(mGodImageId);
    if (!picture)
        return;
    PaintStretched(*mColourGod, picture, picture->GetWidth(), picture->GetHeight());
    PaintStretched(*mGreyGod, picture, picture->GetWidth(), picture->GetHeight());
    MakeGrey(*mGreyGod);
}

void CGodPlace::ShowGod(const std::string& imageId, float showTime)
{
    mShowTime = showTime;
    // The copies are rebuilt only for a new picture, but the fade-in restarts from zero either
    // way, even while a god is already shown.
    if (imageId != mGodImageId) {
        mGodImageId = imageId;
        BuildGodImages();
    }
    mStateTimer = 0;
    mTargetSatisfaction = 0;
    mState = kShowing;
    try {
        if (mSky)
            mSky->MoveTo(GetRect().mWidth - mSky->GetRect().mWidth, 0);
    } catch (const std::exception& e) {
        ShowGameMessage(e.what());
    }
}

void CGodPlace::HideGod(float hideTime)
{
    if (mGodImageId.empty())
        return;
    mState = kHiding;
    mHideTime = hideTime;
    mStateTimer = 0;
}

void CGodPlace::SetSatisfaction(float value)
{
    mTargetSatisfaction = std::clamp(value, 0.0f, 100.0f);
}

// With a period of 400, a timer of 1000 drops to 200 and one of 800 to 400. Once the level has
// ended Step no longer resets the timer, so it grows past the period and Draw shows the grey
// picture at full strength.
void CGodPlace::EndLevel()
{
    // Whole periods off, leaving the timer within (0, period].
    if (mDangerPeriod > 0 && mDangerTimer > mDangerPeriod)
        mDangerTimer -= (std::ceil(mDangerTimer / mDangerPeriod) - 1) * mDangerPeriod;
    mLevelEnded = true;
}

void CGodPlace::Highlight(float duration)
{
    mHighlightDuration = duration;
    mHighlightElapsed = 0;
}

void CGodPlace::Update(float elapsed)
{
    try {
        Step(elapsed);
    } catch (const std::exception& e) {
        ShowGameMessage(e.what());
    }
    CWidgetComposition::Update(elapsed);
}

void CGodPlace::Step(float elapsed)
{
    const Tuning& tuning = GetTuning();
    // Highlight durations are in seconds while elapsed is divided by 1000 here: a 1.5 s highlight
    // ends after 1500 of elapsed.
    if (mHighlightDuration != 0) {
        mHighlightElapsed += elapsed / 1000.0f;
        if (mHighlightDuration <= mHighlightElapsed)
            mHighlightDuration = 0;
    }
    if (mState == kShowing) {
        // A show time of 0 ends the fade-in at once, at full satisfaction.
        const float fade = mShowTime > 0 ? std::clamp(mStateTimer * 100.0f / mShowTime, 0.0f, 100.0f) : 100.0f;
        // With a show time of 500 and 250 gone the target is 50 and the sky gets an alpha of
        // 127.5.
        mTargetSatisfaction = fade;
        SetSkyAlpha(fade * 255.0f / 100.0f);
        // The timer is checked before it grows, so the switch comes on the frame after it reaches
        // the show time; the displayed value jumps to the target there instead of ramping up from
        // 0.
        if (mStateTimer >= mShowTime) {
            mStateTimer = 0;
            mState = kShown;
            mDisplayedSatisfaction = mTargetSatisfaction;
        }
        if (mShowTime == 0)
            return;
        mStateTimer += elapsed;
    }
    if (mState == kHiding) {
        if (mHideTime <= 0) {
            // Nothing to fade through: gone at once (waiting here would leave the god stuck).
            SetSatisfaction(0);
            SetSkyAlpha(0);
            mStateTimer = 0;
            mState = kIdle;
            return;
        }
        mStateTimer += elapsed;
        // A hide time of 400 with 100 gone gives a target of 75; the sky fades along with it.
        SetSatisfaction((mHideTime - mStateTimer) * 100.0f / mHideTime);
        SetSkyAlpha(mTargetSatisfaction * 255.0f / 100.0f);
        if (mStateTimer >= mHideTime) {
            mStateTimer = 0;
            mState = kIdle;
        }
    }
    if (mState != kShown)
        return;
    // The step is satChangeSpeed per 1000 of elapsed: the default 20 over an elapsed of 16 gives
    // 0.32.
    mDisplayedSatisfaction =
        Approach(mDisplayedSatisfaction, mTargetSatisfaction, tuning.satChangeSpeed * elapsed / 1000.0f);
    if (mDisplayedSatisfaction >= tuning.flash) {
        mDangerTimer = 0;
    } else {
        mDangerTimer += elapsed;
        // The period starts at 0, so the first frame below the threshold plays the sound at once
        // and sets the first period. Later periods run from bFlashPeriod at 0 to aFlashPeriod at
        // the threshold: with the defaults a satisfaction of 10 gives 400 + 600 * 10 / 20 = 700.
        // The timer's whole-number remainder is scaled by the same ratio, so the pulse keeps its
        // phase.
        if (mDangerPeriod <= mDangerTimer && !mLevelEnded) {
            PlayProgressionSound("sound_danger");
            const int period = int(mDangerPeriod);
            mDangerTimer = period != 0 ? float(int(mDangerTimer) % period) : 0.0f;
            // Below the threshold the threshold is above 0, so the division is safe.
            const float next = tuning.bFlashPeriod +
                (tuning.aFlashPeriod - tuning.bFlashPeriod) * mDisplayedSatisfaction / tuning.flash;
            if (mDangerPeriod != 0)
                mDangerTimer *= next / mDangerPeriod;
            mDangerPeriod = next;
        }
    }
    if (mSky) {
        // The sky is wider than the panel by spare and slides from x 0 at satisfaction 0 to -spare
        // at dark and above: a spare of 200 at 15 with dark 30 puts it at -100.
        const float spare = mSky->GetRect().mWidth - GetRect().mWidth;
        const float x = mDisplayedSatisfaction < tuning.dark ? -spare * mDisplayedSatisfaction / tuning.dark : -spare;
        mSky->MoveTo(x, 0);
    }
}

void CGodPlace::DrawGod(Kivo::Graphics* g, Kivo::MemoryImage* image, int alpha, bool tinted) const
{
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return;
    const int x = int(GetRect().mWidth / 2 - float(image->GetWidth()) / 2);
    const int y = int(GetRect().mHeight / 2 - float(image->GetHeight()) / 2);
    g->SetTintImages(tinted);
    g->SetColor(Kivo::Color(255, 255, 255, alpha));
    g->DrawImage(image, x, y);
}

void CGodPlace::Draw(Kivo::Graphics* g)
{
    // The composition's children are drawn only outside the idle state.
    if (mState != kIdle)
        CWidgetComposition::Draw(g);
    if (mGodImageId.empty())
        return;
    const Tuning& tuning = GetTuning();
    g->SaveState();
    g->Translate(GetRect().mX, GetRect().mY);
    if (mState == kShowing || mState == kHiding) {
        DrawGod(g, mColourGod.get(), ClampAlpha(mTargetSatisfaction * 255.0f / 100.0f), true);
    } else if (mState == kShown) {
        const float v = mDisplayedSatisfaction, f = tuning.flash, gray = tuning.gray;
        // Three bands by displayed value: above gray, full colour; from flash to gray, the grey
        // picture under a colour layer whose alpha climbs from 64 to 255 (gray 70, flash 20 and a
        // value of 45 give 64 + 191 * 25 / 50 = 159.5); below flash, the grey picture pulses with
        // the danger period under colour at 64.
        if (v > gray) {
            DrawGod(g, mColourGod.get(), 255, false);
        } else if (v >= f) {
            DrawGod(g, mGreyGod.get(), 255, false);
            const float blend = gray > f ? 64.0f + 191.0f * (v - f) / (gray - f) : 255.0f;
            DrawGod(g, mColourGod.get(), ClampAlpha(blend), true);
        } else if (mDangerPeriod != 0) {
            // One danger period traces a full sine mapped to about 1..255, peaking a quarter of
            // the way in.
            int s = ClampAlpha(std::sin(mDangerTimer / mDangerPeriod * 6.283f) * 127.0f + 128.0f);
            if (mLevelEnded && mDangerTimer >= mDangerPeriod)
                s = 255;
            DrawGod(g, mGreyGod.get(), s, true);
            DrawGod(g, mColourGod.get(), 64, true);
        }
    }
    if (mState != kIdle && mHighlightDuration != 0) {
        const float half = mHighlightDuration / 2;
        // The highlight rises linearly to full strength at half its duration and falls back: a
        // duration of 1 at 0.25 gives 255 * 0.25 / 0.5 = 127.5.
        const float h = mHighlightElapsed < half ? mHighlightElapsed : mHighlightDuration - mHighlightElapsed;
        const Kivo::Color& c = tuning.highlightColor;
        g->SetDrawMode(Kivo::Graphics::DRAWMODE_ADDITIVE);
        g->SetColor(Kivo::Color(c.mRed, c.mGreen, c.mBlue, half > 0 ? ClampAlpha(255.0f * h / half) : 0));
        g->FillRect(0, 0, int(GetRect().mWidth), int(GetRect().mHeight));
        g->SetDrawMode(Kivo::Graphics::DRAWMODE_NORMAL);
    }
    g->RestoreState();
}

template <class Archive> void CGodPlace::serialize(Archive& ar, unsigned)
{
    // The colour and grey copies are not archived; they are repainted from the restored image id
    // after loading.
    ar& boost::serialization::base_object<zr::gui::CWidgetComposition>(*this);
    ar& mState;
    ar& mTargetSatisfaction& mDisplayedSatisfaction& mShowTime& mHideTime& mDangerTimer& mStateTimer;
    ar& mHighlightDuration& mHighlightElapsed;
    ar& mSky& mGodImageId& mDangerPeriod& mLevelEnded;
    if (Archive::is_loading::value)
        BuildGodImages();
}

template void CGodPlace::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CGodPlace::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CGodPlace)
