#pragma once
// The gauge of the gods' satisfaction during a level: a bar filled up to a slider that moves
// between a left and a right position with the value (0 to 100), a glow on the slider that pulses
// when satisfaction is high, and a red layer over the bar that flashes when it is low. It fades
// in and out on request and follows changes smoothly; the "satisfaction" constants set the
// thresholds, periods and speed. The scripts set the value.
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CWidgetComposition.h"

#include <memory>
#include <string>

namespace kx {

class CSatisfactionView : public zr::gui::CWidgetComposition {
public:
    enum State : int32_t { kHidden = 0, kShowing = 1, kHiding = 2, kShown = 3 };

    // Tuning of the "satisfaction" constants group.
    struct Tuning {
        float satChangeSpeed = 20;
        float glowSatisfaction = 80;
        float flashSatisfaction = 20;
        float aFlashPeriod = 1000;
        float bFlashPeriod = 300;
        float alphaVar = 40;
        float glowPeriod = 1000;
    };
    static Tuning& GetTuning();

    // Attributes "left", "right", the five images "back_image", "slider_image", "glow_image",
    // "blue_image", "red_image", "stripex", "stripey", after the composition's. Without a
    // template raises std::runtime_error "Cannot initialize panel or slider!".
    explicit CSatisfactionView(const zr::gui::CLoader::CTemplate* t);
    ~CSatisfactionView() override;

    void Draw(Kivo::Graphics* g) override;
    void Update(float elapsed) override;
    const std::string& GetTypeId() const override;
    void LoadFromTemplate(const zr::gui::CLoader::CTemplate* t) override;

    // The value grows from 0 to value over showTime milliseconds.
    void ShowSatisfaction(float showTime, float value);
    // The value falls from where it is to 0 over hideTime milliseconds.
    void HideSatisfaction(float hideTime);
    // The target is clamped to 0..100; an instant change shows the value unclamped at once.
    void SetSatisfaction(float value, bool instant);

    State GetState() const { return State(mState); }
    float GetTarget() const { return mTarget; }
    float GetDisplayed() const { return mDisplayed; }
    zr::gui::CImageWidget* GetSlider() const { return mSlider.get(); }
    zr::gui::CImageWidget* GetGlow() const { return mGlow.get(); }
    zr::gui::CImageWidget* GetRed() const { return mRed.get(); }
    zr::gui::CImageWidget* GetBlue() const { return mBlue.get(); }
    zr::gui::CImageWidget* GetBack() const { return mBack.get(); }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CSatisfactionView();
    void Layout();

    float mShowTime = 0;
    float mHideTime = 0;
    float mFadeTimer = 0;
    int32_t mState = kHidden;
    float mTarget = 0;
    float mFadeValue = 0;
    float mDisplayed = 0;
    int32_t mLeft = 0;
    int32_t mRight = 0;
    float mStripeX = 0;
    float mStripeY = 0;
    float mFlashTimer = 0;
    float mFlashPeriod = 0;
    float mGlowTimer = 0;
    std::shared_ptr<zr::gui::CImageWidget> mBack;
    std::shared_ptr<zr::gui::CImageWidget> mSlider;
    std::shared_ptr<zr::gui::CImageWidget> mGlow;
    std::shared_ptr<zr::gui::CImageWidget> mBlue;
    std::shared_ptr<zr::gui::CImageWidget> mRed;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CSatisfactionView, "kx::CSatisfactionView")
