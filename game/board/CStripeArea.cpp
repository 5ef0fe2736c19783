/*
 * Runs the stack of stripes, a deque whose front is the bottom stripe, with each stripe also added
 * as a child widget. StartPlay, EndPlay and Pause only set the state and counters that UpdateFrame
 * then acts on. By state, UpdateFrame slides the stack in (ending in kPlaying with every stripe at
 * constant speed), slides it out (ending in kIdle), or packs it while playing or paused. A pause
 * returns to play by itself. Elapsed times arrive in milliseconds and the shared speeds, filled
 * from the constants group "stripes", are pixels per second.
 */
#include "game/board/CStripeArea.h"

#include "game/core/CConstants.h"
#include "game/board/BoardServices.h"
#include "game/board/CStripe.h"

#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/deque.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>

namespace kx {
namespace {

void ReadSpeeds(CConstants::Group& values)
{
    // Missing names and text that atof cannot read both give 0; the values go into the one Speeds
    // every area reads.
    CStripeArea::Speeds& s = CStripeArea::GetSpeeds();
    auto number = [&](const char* name) {
        auto it = values.find(name);
        return it == values.end() ? 0.0f : float(std::atof(it->second.c_str()));
    };
    s.start = number("start_speed");
    s.end = number("end_speed");
    s.drop = number("drop_speed");
    s.up = number("up_speed");
}

// Registers ReadSpeeds during static initialisation; the comma expression only turns the call into
// a bool constant.
const bool kSpeedsRegistered = (RegisterConstantsCallback("stripes", &ReadSpeeds), true);

} // namespace

CStripeArea::Speeds& CStripeArea::GetSpeeds()
{
    // Built on first call, so it exists whenever ReadSpeeds or an area first touches it.
    static Speeds speeds;
    return speeds;
}

CStripeArea::CStripeArea() = default;

CStripeArea::CStripeArea(const zr::gui::CLoader::CTemplate* t)
{
    (void)kSpeedsRegistered;
    LoadFromTemplate(t);
    SetClip(true);
}

CStripeArea::~CStripeArea() = default;

bool CStripeArea::MouseDown(int x, int y, int button, int modifiers)
{
    // A point outside the area reaches no stripe and is reported unhandled.
    if (Inside(float(x), float(y)))
        return CWidgetComposition::MouseDown(x, y, button, modifiers);
    return false;
}

void CStripeArea::MouseUp(int x, int y, int button)
{
    if (Inside(float(x), float(y)))
        CWidgetComposition::MouseUp(x, y, button);
}

void CStripeArea::InsertStripe(const StripePtr& stripe)
{
    try {
        if (!stripe)
            throw std::logic_error("null stripe");
        // With no stripes the new one starts just below the bottom edge; otherwise it goes under
        // the bottom stripe but never above that edge. E.g. area height 600 and bottom stripe at y
        // 590.7, height 80, give 670; a bottom stripe at y 400 gives 600. Pack later lifts it into
        // the stack.
        float y = GetRect().mHeight;
        if (!mStripes.empty()) {
            const CStripe& bottom = *mStripes.front();
            y = std::max(std::trunc(bottom.GetRect().mY) + bottom.GetRect().mHeight, GetRect().mHeight);
        }
        // Added as a child first, so a refused stripe leaves the queue as it was.
        stripe->MoveTo(stripe->GetRect().mX, y);
        AddWidget(stripe);
        mStripes.push_front(stripe);
        if (mState == kPlaying)
            stripe->SetConstantSpeed();
    } catch (const std::exception& e) {
        // Failures, a null stripe included, become a game message instead of reaching the caller.
        ShowGameMessage(std::string("Error in InsertStripe: ") + e.what());
    }
}

void CStripeArea::RemoveStripe(CStripe* stripe)
{
    auto it = std::find_if(mStripes.begin(), mStripes.end(), [&](const StripePtr& s) { return s.get() == stripe; });
    if (it == mStripes.end())
        return;
    try {
        RemoveWidget(stripe);
    } catch (const std::exception& e) {
        ShowGameMessage(std::string("Error in RemoveStripe: ") + e.what());
    }
    // The stripe leaves the queue even when RemoveWidget threw.
    mStripes.erase(it);
}

void CStripeArea::Clear()
{
    for (const StripePtr& s : mStripes)
        RemoveWidget(s.get());
    mStripes.clear();
    // The queue is already empty here, so this only clears the flash state and sets the id to -1.
    StopFlash(true);
}

CStripe* CStripeArea::GetStripe(unsigned index) const
{
    return index < mStripes.size() ? mStripes[index].get() : nullptr;
}

int CStripeArea::GetStripeNum(const CStripe* stripe) const
{
    for (size_t i = 0; i < mStripes.size(); ++i)
        if (mStripes[i].get() == stripe)
            return int(i);
    // 0 is the bottom stripe.
    return -1;
}

void CStripeArea::StartPlay()
{
    // The arrival sound plays only from idle; the slide restarts from 0 in any state.
    if (mState == kIdle)
        PlayGameSound("sound_stripe_arrive");
    mState = kSlidingIn;
    mSlideIn = 0;
}

void CStripeArea::EndPlay()
{
    if (mState == kIdle || mState == kSlidingOut)
        return;
    // Pause never resets mPauseElapsed, so clearing it here keeps an interrupted pause from
    // shortening the next one.
    mPauseDuration = mSlowDown = mPauseElapsed = 0;
    PlayGameSound("sound_stripe_deploy");
    mState = kSlidingOut;
    mSlideOut = 0;
}

void CStripeArea::Pause(float slowDown, float duration)
{
    // Example: Pause(500, 2000) from play resumes after 2500 ms; a Pause(500, 1000) meanwhile only
    // raises that to 3500 ms.
    if (mState == kSlidingIn || mState == kSlidingOut || mState == kPaused) {
        mPauseDuration += duration;
        return;
    }
    mSlowDown = slowDown;
    mPauseDuration = duration;
    mState = kPaused;
    for (const StripePtr& s : mStripes)
        s->Decelerate(slowDown);
}

void CStripeArea::Unpause()
{
    mState = kPlaying;
    // Each stripe reverses and reaches full speed over the same time its slow-down took.
    for (const StripePtr& s : mStripes)
        s->Accelerate(mSlowDown);
}

bool CStripeArea::HasFreeHoles(int id, bool visibleOnly) const
{
    return std::any_of(mStripes.begin(), mStripes.end(),
                       [&](const StripePtr& s) { return s->HasFreeHole(id, visibleOnly); });
}

unsigned CStripeArea::CountFreeHoles(int id) const
{
    unsigned n = 0;
    for (const StripePtr& s : mStripes)
        n += unsigned(s->CountFreeHoles(id));
    return n;
}

void CStripeArea::FlashHoles(float duration, float period, const Kivo::Color& a, const Kivo::Color& b)
{
    mFlashOn = true;
    // Time adds up over repeated calls; nothing flashes until ChangeFlashID picks an id.
    mFlashTimeLeft += duration;
    mFlashPeriod = period;
    mFlashA = a;
    mFlashB = b;
}

void CStripeArea::ChangeFlashID(int id)
{
    if (!mFlashOn)
        return;
    // The old id stops at once on every stripe before the new one starts.
    for (const StripePtr& s : mStripes)
        s->StopFlashOfID(mFlashId, true);
    mFlashId = id;
    for (const StripePtr& s : mStripes)
        s->FlashHolesOfID(id, mFlashPeriod, mFlashA, mFlashB);
}

void CStripeArea::StopFlash(bool immediately)
{
    for (const StripePtr& s : mStripes)
        s->StopFlashOfID(mFlashId, immediately);
    mFlashTimeLeft = 0;
    mFlashOn = false;
    mFlashId = -1;
}

void CStripeArea::PlayGrayscaleEffect(float duration)
{
    PlayGameSound("sound_stripe_gray");
    for (const StripePtr& s : mStripes)
        s->StartGrayscale(duration);
}

void CStripeArea::UpdateFrame(float elapsed)
{
    CWidgetComposition::UpdateFrame(elapsed);
    if (mFlashOn) {
        // Flashing ends on the first frame its remaining time drops below zero.
        mFlashTimeLeft -= elapsed;
        if (mFlashTimeLeft < 0)
            StopFlash(true);
    }
    // Without stripes nothing moves and the state stays as it is.
    if (mStripes.empty())
        return;
    switch (mState) {
    case kSlidingIn: SlideIn(elapsed); break;
    case kSlidingOut: SlideOut(elapsed); break;
    case kPlaying: Pack(elapsed); break;
    case kPaused:
        Pack(elapsed);
        mPauseElapsed += elapsed;
        if (mPauseElapsed > mSlowDown + mPauseDuration) {
            mPauseElapsed = 0;
            mState = kPlaying;
            Unpause();
        }
        break;
    default: break;
    }
}

void CStripeArea::SlideIn(float elapsed)
{
    const float w = GetRect().mWidth, h = GetRect().mHeight;
    const CStripe& top = *mStripes.back();
    const float s = float(std::abs(top.GetSpeed()));
    // Example: width 800, start speed 1200, stripe speed 200 give k 1000; v is 1200 px/s at first,
    // 700 halfway, 200 at the far edge, and a 16 ms first frame moves 19.2 px.
    const float k = std::fabs(GetSpeeds().start - s);
    // Eases from the start speed down to the stripes' own; an area of width 0 has no easing.
    const float v = s + (w > 0 ? (w - mSlideIn) / w * k : 0.0f);
    mSlideIn += v * elapsed / 1000.0f;
    const float topHeight = top.GetRect().mHeight;
    int m = 1;
    // Copied: a stripe's constant speed is set while the queue is walked.
    const std::deque<StripePtr> stripes = mStripes;
    for (const StripePtr& stripe : stripes) {
        // Leftward stripes come in from the right edge, the others from the left; all reach x 0
        // when mSlideIn equals the area width.
        const float x = stripe->GetSpeed() < 0 ? w - mSlideIn : mSlideIn - w;
        // Stacked up from the bottom edge in queue order, each row spaced by the top stripe's
        // height.
        stripe->MoveTo(x, h - topHeight * float(m));
        ++m;
        // The slide ends once any stripe is fully in.
        if (mSlideIn >= stripe->GetRect().mWidth) {
            mState = kPlaying;
            for (const StripePtr& each : stripes)
                each->SetConstantSpeed();
        }
    }
}

void CStripeArea::SlideOut(float elapsed)
{
    const float w = GetRect().mWidth;
    // Scrolling stops only on the first frame of the slide-out.
    if (mSlideOut == 0)
        for (const StripePtr& stripe : mStripes)
            stripe->Freeze();
    const float s = float(std::abs(mStripes.back()->GetSpeed()));
    const float k = std::fabs(GetSpeeds().end - s);
    // Speeds up toward the edge; at the edge (or in an area of width 0) the slide is over.
    const float left = w - mSlideOut;
    // Example: width 800 with 100 px left adds eight times k.
    const float v = s + (left > 0 ? w / left * k : 0.0f);
    mSlideOut += v * elapsed / 1000.0f;
    int j = 0;
    for (const StripePtr& stripe : mStripes) {
        // Alternate stripes leave in opposite directions, the bottom one to the right.
        stripe->MoveTo(j % 2 == 0 ? mSlideOut : -mSlideOut, stripe->GetRect().mY);
        ++j;
    }
    if (mSlideOut >= w)
        mState = kIdle;
}

void CStripeArea::Pack(float elapsed)
{
    const Speeds& speeds = GetSpeeds();
    const float drop = speeds.drop * elapsed / 1000.0f;
    const float rise = speeds.up * elapsed / 1000.0f;
    const size_t count = mStripes.size();
    auto y = [](const StripePtr& s) { return s->GetRect().mY; };
    auto height = [](const StripePtr& s) { return s->GetRect().mHeight; };
    // Stripes above a gap drop onto the one below.
    for (size_t i = 0; i + 1 < count; ++i) {
        const StripePtr& a = mStripes[i];
        const StripePtr& b = mStripes[i + 1];
        float by = y(b);
        // y grows downward, so a gap means the lower stripe's top lies below the upper one's
        // bottom. Example: drop 300 px/s over 20 ms moves the upper stripe 6 px; if that would
        // overshoot, it goes to the lower stripe's y minus the lower stripe's height.
        if (y(a) > by + height(b))
            by = by + height(b) + drop > y(a) ? y(a) - height(a) : by + drop;
        b->MoveTo(b->GetRect().mX, by);
    }
    // The top stripe rises to the top edge.
    const StripePtr& top = mStripes.back();
    // Never above the top edge at 0.
    top->MoveTo(top->GetRect().mX, std::max(y(top) - rise, 0.0f));
    // Stripes below a gap rise to the one above.
    for (size_t k = count - 1; k >= 1; --k) {
        // Walks top down, so each stripe follows an upper neighbour already moved this frame;
        // count is at least 1 because UpdateFrame returns early without stripes.
        const StripePtr& b = mStripes[k];
        const StripePtr& a = mStripes[k - 1];
        if (y(a) > y(b) + height(b)) {
            // Rises by the step but stops flush under the upper stripe.
            const float ay = y(a) - rise < y(b) + height(b) ? y(b) + height(b) : y(a) - rise;
            a->MoveTo(a->GetRect().mX, ay);
        }
    }
}

template <class Archive> void CStripeArea::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<zr::gui::CWidgetComposition>(*this);
    // This field order is the saved format; saving and loading must keep it.
    ar& mState& mPauseDuration& mSlowDown& mPauseElapsed& mSlideIn& mSlideOut& mStripes& mFlashOn& mFlashTimeLeft&
        mFlashId& mFlashPeriod& mFlashA& mFlashB;
    if (Archive::is_loading::value)
        mStripes.erase(std::remove(mStripes.begin(), mStripes.end(), nullptr), mStripes.end());
}

template void CStripeArea::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CStripeArea::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

// Pairs with the export key in the header so a CStripeArea saved through a base pointer loads
// back.
ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CStripeArea)
