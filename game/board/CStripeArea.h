#pragma once
// The play field: the stack of stripes (front of the queue = bottom stripe). It slides the
// stripes in when play starts and out when it ends, keeps the stack packed while playing (new
// stripes rise from below, the top one rises to the top edge, gaps close), pauses and resumes
// every stripe together, flashes the free holes of one outline, starts the grey effect and
// answers the scripts' questions about free holes. Speeds come from the constants group
// "stripes".
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/Color.h"

#include <deque>
#include <memory>

namespace kx {

class CStripe;

class CStripeArea : public zr::gui::CWidgetComposition {
public:
    enum State : int32_t { kSlidingIn = 0, kSlidingOut = 1, kPlaying = 2, kPaused = 3, kIdle = 4 };
    using StripePtr = std::shared_ptr<CStripe>;

    explicit CStripeArea(const zr::gui::CLoader::CTemplate* t);
    ~CStripeArea() override;

    void UpdateFrame(float elapsed) override;
    // Passed on only when the point is inside the area.
    bool MouseDown(int x, int y, int button, int modifiers) override;
    void MouseUp(int x, int y, int button) override;

    // The new stripe becomes the bottom one, placed at or below the bottom edge.
    void InsertStripe(const StripePtr& stripe);
    void RemoveStripe(CStripe* stripe);
    void Clear();
    unsigned EnumStripes() const { return unsigned(mStripes.size()); }
    // Counted from the bottom; null past the end.
    CStripe* GetStripe(unsigned index) const;
    int GetStripeNum(const CStripe* stripe) const;
    void StartPlay();
    void EndPlay();
    // Slows the stripes to a stop over slowDown ms and resumes them (reversed) after duration
    // ms more; while already pausing or sliding only the duration is added.
    void Pause(float slowDown, float duration);
    void Unpause();
    bool IsPaused() const { return mState == kPaused; }
    bool IsPlaying() const { return mState == kPlaying || mState == kPaused; }
    bool HasFreeHoles(int id, bool visibleOnly) const;
    unsigned CountFreeHoles(int id) const;
    // Flashing is on for the duration; the holes of the id ChangeFlashID names flash.
    void FlashHoles(float duration, float period, const Kivo::Color& a, const Kivo::Color& b);
    void ChangeFlashID(int id);
    void StopFlash(bool immediately);
    void PlayGrayscaleEffect(float duration);

    State GetState() const { return mState; }
    bool IsFlashOn() const { return mFlashOn; }
    int GetFlashID() const { return mFlashId; }
    const std::deque<StripePtr>& GetStripes() const { return mStripes; }

    // The speeds of the constants group "stripes", in pixels per second.
    struct Speeds {
        float start = 0, end = 0, drop = 0, up = 0;
    };
    static Speeds& GetSpeeds();

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CStripeArea();

    void SlideIn(float elapsed);
    void SlideOut(float elapsed);
    void Pack(float elapsed);

    State mState = kIdle;
    float mPauseDuration = 0;
    float mSlowDown = 0;
    float mPauseElapsed = 0;
    float mSlideIn = 0;
    float mSlideOut = 0;
    std::deque<StripePtr> mStripes;
    bool mFlashOn = false;
    float mFlashTimeLeft = 0;
    int32_t mFlashId = -10;
    float mFlashPeriod = 0;
    Kivo::Color mFlashA, mFlashB;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CStripeArea, "kx::CStripeArea")
