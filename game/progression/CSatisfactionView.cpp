/*
 * A gauge widget built from five image widgets that a template names. Update advances the fade,
 * flash and glow timers and works out the displayed value, moving through the states Hidden,
 * Showing, Shown, Hiding and back to Hidden. Layout turns the displayed value into the slider
 * position, the glow and red-flash alphas, and the width of the three bars. Draw paints the bars,
 * then the slider, then the glow additively. All gauges share one Tuning, which a constants
 * callback fills when it runs.
 */
#include "game/progression/CSatisfactionView.h"

#include "game/core/CConstants.h"
#include "game/progression/ProgressionServices.h"

#include "framework/serialization/ArchiveExport.h"

#include "engine/graphics/Graphics.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace kx {
namespace {

// Writes into the process-wide Tuning, so every gauge uses the new values at its next Layout.
void ReadSatisfactionTuning(CConstants::Group& values)
{
    CSatisfactionView::Tuning& tuning = CSatisfactionView::GetTuning();
    ReadTuning(values, "satchangespeed", tuning.satChangeSpeed);
    ReadTuning(values, "glowsatisfaction", tuning.glowSatisfaction);
    ReadTuning(values, "flashsatisfaction", tuning.flashSatisfaction);
    ReadTuning(values, "aflashperiod", tuning.aFlashPeriod);
    ReadTuning(values, "bflashperiod", tuning.bFlashPeriod);
    ReadTuning(values, "alphavar", tuning.alphaVar);
    ReadTuning(values, "glow_period", tuning.glowPeriod);
}

// The comma expression makes registration a side effect of initialising a namespace-scope
// constant. It therefore runs during static initialisation.
const bool kTuningRegistered = (RegisterConstantsCallback("satisfaction", &ReadSatisfactionTuning), true);

// The phase of a pulse: (timer truncated) modulo (period truncated), over the period, as a
// fraction of a turn; 0 when either truncation leaves nothing to divide by.
float PulsePhase(float timer, float period)
{
    // For example, timer 2500.7 and period 1000.5 give 2500 % 1000 = 500, and 500 / 1000.5 ≈
    // 0.4998. A period below 1 truncates to 0 and gives phase 0 instead of a modulo by zero.
    const int whole = int(period);
    if (whole == 0 || period == 0)
        return 0;
    return float(int(timer) % whole) / period;
}

void SetAlpha(zr::gui::CImageWidget* widget, int alpha)
{
    // A white tint keeps the image's own colours and changes only its opacity.
    widget->GetImage().SetColor(Kivo::Color(255, 255, 255, alpha));
}

} // namespace

CSatisfactionView::Tuning& CSatisfactionView::GetTuning()
{
    static Tuning tuning;
    return tuning;
}

CSatisfactionView::CSatisfactionView()
{
    (void)kTuningRegistered;
}

CSatisfactionView::CSatisfactionView(const zr::gui::CLoader::CTemplate* t)
{
    // LoadFromTemplate returns early without a template and creates no images, so the check below
    // throws only in that case.
    LoadFromTemplate(t);
    mTarget = 0;
    if (!mBack || !mSlider || !mGlow || !mBlue || !mRed)
        throw std::runtime_error("Cannot initialize panel or slider!");
    AddWidget(mBack);
    AddWidget(mBlue);
    AddWidget(mRed);
    AddWidget(mSlider);
    AddWidget(mGlow);
    // The red and blue stripes are placed once here; Layout only resizes them.
    mRed->MoveTo(mStripeX, mStripeY);
    mBlue->MoveTo(mStripeX, mStripeY);
}

CSatisfactionView::~CSatisfactionView() = default;

const std::string& CSatisfactionView::GetTypeId() const
{
    static const std::string type("CSatisfactionView");
    return type;
}

void CSatisfactionView::LoadFromTemplate(const zr::gui::CLoader::CTemplate* t)
{
    CWidgetComposition::LoadFromTemplate(t);
    if (!t)
        return;
    std::string text;
    if (t->GetAttribute("left", text))
        mLeft = std::atoi(text.c_str());
    if (t->GetAttribute("right", text))
        mRight = std::atoi(text.c_str());
    const struct {
        const char* name;
        std::shared_ptr<zr::gui::CImageWidget>* member;
    } images[] = {{"back_image", &mBack},
                  {"slider_image", &mSlider},
                  {"glow_image", &mGlow},
                  {"blue_image", &mBlue},
                  {"red_image", &mRed}};
    // Every image widget is created even when its attribute is missing; its id then stays empty.
    for (const auto& image : images) {
        std::string id;
        t->GetAttribute(image.name, id);
        *image.member = std::make_shared<zr::gui::CImageWidget>(id, std::string(), 0);
    }
    // The red layer starts fully transparent until the first Layout.
    mRed->GetImage().SetColor(Kivo::Color(0, 0, 0, 0));
    t->GetAttribute("stripex", mStripeX);
    t->GetAttribute("stripey", mStripeY);
}

void CSatisfactionView::ShowSatisfaction(float showTime, float value)
{
    mState = kShowing;
    mShowTime = showTime;
    mFadeTimer = 0;
    // mFadeValue is the value the fade ends at.
    mFadeValue = value;
}

void CSatisfactionView::HideSatisfaction(float hideTime)
{
    mState = kHiding;
    mHideTime = hideTime;
    mFadeTimer = 0;
    // A hide starts from the value currently shown, not from the target.
    mFadeValue = mDisplayed;
}

void CSatisfactionView::SetSatisfaction(float value, bool instant)
{
    mTarget = value;
    if (instant) {
        mDisplayed = value;
        Layout();
    }
    // In the shown state, Update moves the displayed value toward this clamped target, so an
    // unclamped instant value drifts back into range.
    mTarget = std::clamp(mTarget, 0.0f, 100.0f);
}

void CSatisfactionView::Update(float elapsed)
{
    CWidgetComposition::Update(elapsed);
    // The timers run in every state; Layout resets them while the value is outside their range.
    mFlashTimer += elapsed;
    mGlowTimer += elapsed;
    if (mState == kShowing || mState == kHiding) {
        // The fade overwrites mTarget on every frame, so a SetSatisfaction call during a fade is
        // lost. For example, showTime 500 and value 80 give a target of 40 after 250 ms.
        mFadeTimer += elapsed;
        // A fade of no time ends where it goes.
        if (mState == kShowing)
            mTarget = mShowTime != 0 ? mFadeTimer * mFadeValue / mShowTime : mFadeValue;
        else
            mTarget = mHideTime != 0 ? (mHideTime - mFadeTimer) * mFadeValue / mHideTime : 0.0f;
        mDisplayed = mTarget;
        // The state changes on the first frame whose timer has passed the fade time. The shown
        // state then carries on from where the fade left the value.
        if (mState == kShowing && mFadeTimer > mShowTime) {
            mFadeTimer = 0;
            mState = kShown;
        } else if (mState == kHiding && mFadeTimer > mHideTime) {
            mFadeTimer = 0;
            mState = kHidden;
        }
    } else if (mState == kShown) {
        // satChangeSpeed is in units per second and elapsed is in milliseconds. With the default
        // of 20 and a 16 ms frame, step is 0.32.
        const float step = GetTuning().satChangeSpeed * elapsed / 1000.0f;
        mDisplayed = Approach(mDisplayed, mTarget, step);
    }
    Layout();
}

void CSatisfactionView::Layout()
{
    // Without images, for example in an object not yet loaded, Layout does nothing.
    if (!mBack || !mSlider || !mGlow || !mBlue || !mRed)
        return;
    const Tuning& tuning = GetTuning();
    int glowAlpha = 0;
    if (mDisplayed < tuning.glowSatisfaction) {
        // Resetting the timer makes the pulse start at phase 0 each time the value rises past the
        // threshold.
        mGlowTimer = 0;
    } else {
        // With the defaults (threshold 80, alphaVar 40) and a displayed value of 90, span is 20
        // and base is 40 + 175 × 10 / 20 = 127.5. The pulse then swings the alpha between 87.5 and
        // 167.5. The constant 6.283 turns the phase into one sine period.
        const float span = 100 - tuning.glowSatisfaction;
        // A glow threshold of 100 leaves no span: the glow is then at its strongest.
        const float base = span > 0
            ? tuning.alphaVar + (255 - 2 * tuning.alphaVar) * (mDisplayed - tuning.glowSatisfaction) / span
            : 255 - tuning.alphaVar;
        glowAlpha = ClampAlpha(base - std::sin(PulsePhase(mGlowTimer, tuning.glowPeriod) * 6.283f) * tuning.alphaVar);
    }
    SetAlpha(mGlow.get(), glowAlpha);

    const Kivo::FRect& slider = mSlider->GetRect();
    // At 0 the slider's right edge sits at mLeft, and at 100 at mRight. For example, left 10,
    // right 210, width 20 and value 50 give x = 10 − 20 + 100 = 90.
    mSlider->MoveTo(float(mLeft) - slider.mWidth + float(mRight - mLeft) * mDisplayed / 100.0f, slider.mY);
    const Kivo::FRect& glow = mGlow->GetRect();
    mGlow->MoveTo(slider.mX + slider.mWidth / 2 - glow.mWidth / 2, slider.mY + slider.mHeight / 2 - glow.mHeight / 2);

    int redAlpha = 0;
    if (mState == kShown) {
        // The red layer flashes only in the shown state and only at or below the threshold;
        // otherwise its timer resets and it stays transparent.
        if (mDisplayed > tuning.flashSatisfaction) {
            mFlashTimer = 0;
        } else {
            // The period is recomputed only when a period ends, or when none is set yet. With the
            // defaults and a displayed value of 10, share is 0.5 and next = 300 + 700 × 0.5 = 650,
            // so lower satisfaction flashes faster.
            if (mFlashPeriod == 0 || mFlashPeriod <= mFlashTimer) {
                const int whole = int(mFlashPeriod);
                mFlashTimer = whole != 0 ? float(int(mFlashTimer) % whole) : 0.0f;
                // A flash threshold of 0 means the value sits at 0: the period at 0 holds.
                const float share = tuning.flashSatisfaction != 0 ? mDisplayed / tuning.flashSatisfaction : 0.0f;
                const float next = tuning.bFlashPeriod + (tuning.aFlashPeriod - tuning.bFlashPeriod) * share;
                if (mFlashPeriod != 0)
                    mFlashTimer *= next / mFlashPeriod;
                mFlashPeriod = next;
            }
            // The alpha swings between 1 and 255 around 128.
            redAlpha = ClampAlpha(std::sin(PulsePhase(mFlashTimer, mFlashPeriod) * 6.283f) * 127.0f + 128.0f);
        }
    }
    SetAlpha(mRed.get(), redAlpha);

    // The bars end under the slider's centre. All three get the same crop, taken from the back
    // image's own rectangle, and a truncated size.
    const float c = std::max(0.0f, slider.mX + slider.mWidth / 2);
    const Kivo::FRect& back = mBack->GetRect();
    const Kivo::Rect source(int(back.mX), int(back.mY), int(c), int(back.mHeight));
    for (zr::gui::CImageWidget* bar : {mBack.get(), mRed.get(), mBlue.get()}) {
        bar->GetImage().SetSourceRect(source);
        bar->Resize(float(int(c)), float(int(back.mHeight)));
    }
}

void CSatisfactionView::Draw(Kivo::Graphics* g)
{
    if (!mBack || !mSlider || !mGlow || !mBlue || !mRed)
        return;
    // Children are positioned relative to the view, so drawing is shifted to its origin. The
    // normal draw mode is restored before the saved state is.
    g->SaveState();
    g->Translate(GetRect().mX, GetRect().mY);
    mBack->Draw(g);
    mRed->Draw(g);
    mBlue->Draw(g);
    mSlider->Draw(g);
    g->SetDrawMode(Kivo::Graphics::DRAWMODE_ADDITIVE);
    mGlow->Draw(g);
    g->SetDrawMode(Kivo::Graphics::DRAWMODE_NORMAL);
    g->RestoreState();
}

template <class Archive> void CSatisfactionView::serialize(Archive& ar, unsigned)
{
    // The field order is the save format.
    ar& boost::serialization::base_object<zr::gui::CWidgetComposition>(*this);
    ar& mTarget& mDisplayed& mFadeValue;
    ar& mLeft& mRight;
    ar& mStripeX& mStripeY& mFlashTimer& mFlashPeriod& mGlowTimer;
    ar& mBack& mSlider& mGlow& mBlue& mRed;
    ar& mShowTime& mHideTime& mFadeTimer& mState;
}

// Explicit instantiations for the two archive types the state file uses.
template void CSatisfactionView::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CSatisfactionView::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CSatisfactionView)
