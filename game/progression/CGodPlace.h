#pragma once
// The god's panel on the board: a sky picture behind the god's picture. The god fades in and out
// on request; while shown the picture follows the god's satisfaction (0 to 100): full colour when
// content, fading toward grey as it falls, and below the danger threshold pulsing in grey with a
// warning sound, while the sky slides toward its dark end. The "god_place" constants set the
// thresholds and speeds; the scripts set the satisfaction and say when a level starts and ends.
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/Color.h"

#include <memory>
#include <string>

namespace Kivo {
class MemoryImage;
}

namespace kx {

class CGodPlace : public zr::gui::CWidgetComposition {
public:
    enum State : int32_t { kIdle = 0, kShowing = 1, kHiding = 2, kShown = 3 };

    // Tuning of the "god_place" constants group.
    struct Tuning {
        float dark = 30;           // below it the sky slides toward its left end
        float gray = 70;           // above it the god is drawn in full colour
        float flash = 20;          // danger threshold
        float aFlashPeriod = 1000; // danger pulse period at the threshold, ms
        float bFlashPeriod = 400;  // danger pulse period at 0, ms
        float satChangeSpeed = 20; // satisfaction units per second
        Kivo::Color highlightColor{255, 255, 255, 255};
    };
    static Tuning& GetTuning();

    // Attribute "skyimage", after the composition's.
    explicit CGodPlace(const zr::gui::CLoader::CTemplate* t);
    ~CGodPlace() override;

    void Draw(Kivo::Graphics* g) override;
    void Update(float elapsed) override;
    const std::string& GetTypeId() const override;
    void LoadFromTemplate(const zr::gui::CLoader::CTemplate* t) override;

    void ShowGod(const std::string& imageId, float showTime);
    // Needs a god: without one nothing happens. A hide time of 0 hides at once.
    void HideGod(float hideTime);
    // Clamped to 0..100.
    void SetSatisfaction(float value);
    void StartLevel() { mLevelEnded = false; }
    // Silences the danger sound; the pulse running out leaves the grey picture fully visible.
    void EndLevel();
    // Seconds.
    void Highlight(float duration);

    State GetState() const { return State(mState); }
    float GetTargetSatisfaction() const { return mTargetSatisfaction; }
    float GetDisplayedSatisfaction() const { return mDisplayedSatisfaction; }
    float GetDangerPeriod() const { return mDangerPeriod; }
    const std::string& GetGodImageId() const { return mGodImageId; }
    zr::gui::CImageWidget* GetSky() const { return mSky.get(); }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CGodPlace();
    void Step(float elapsed);
    void BuildGodImages();
    void SetSkyAlpha(float alpha);
    void DrawGod(Kivo::Graphics* g, Kivo::MemoryImage* image, int alpha, bool tinted) const;

    int32_t mState = kIdle;
    bool mLevelEnded = false;
    float mTargetSatisfaction = 0;
    float mDisplayedSatisfaction = 0;
    float mShowTime = 0;
    float mHideTime = 0;
    float mHighlightDuration = 0;
    float mHighlightElapsed = 0;
    float mDangerTimer = 0;
    float mDangerPeriod = 0;
    float mStateTimer = 0;
    std::string mGodImageId;
    std::unique_ptr<Kivo::MemoryImage> mColourGod;
    std::unique_ptr<Kivo::MemoryImage> mGreyGod;
    std::shared_ptr<zr::gui::CImageWidget> mSky;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CGodPlace, "kx::CGodPlace")
