#pragma once
// The board's amulet panel: the amulet being charged drawn over a background, grey where it is not
// charged yet and in colour from the bottom up to the shown score, with a white line at the fill
// level, a one-second fade-in when an amulet is set and a short additive flash on request. The
// shown score follows the target at speeds set by the "amulet_place" constants. The scripts say
// which amulet is charged and how much each action adds. The most recently built place is the
// current one, where flying shapes aim (GetCurrent).
#include "game/progression/CAmulet.h"

#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/TRect.h"

#include <memory>
#include <string>

namespace Kivo {
class MemoryImage;
}

namespace kx {

class CAmuletPlace : public zr::gui::CWidgetComposition {
public:
    // Tuning of the "amulet_place" constants group.
    struct Tuning {
        float scoreUpSpeed = 0.5f;   // seconds the shown score takes to rise to a new target
        float scoreDownSpeed = 1.0f; // seconds a gradual ClearScore takes to empty the bar
        float showTime = 1.0f;       // scale of the fade-in timer
    };
    static Tuning& GetTuning();

    // Attributes "amuletx", "amulety", "amuletwidth", "amuletheight", "backimage", then the
    // composition's.
    explicit CAmuletPlace(const zr::gui::CLoader::CTemplate* t);
    ~CAmuletPlace() override;

    void Draw(Kivo::Graphics* g) override;
    void Update(float elapsed) override;
    const std::string& GetTypeId() const override;
    void LoadFromTemplate(const zr::gui::CLoader::CTemplate* t) override;

    void SetAmulet(const CAmulet& amulet);
    // The picture and the copy stay; only the flag goes.
    void ClearAmulet() { mHasAmulet = false; }
    // The place's own copy, or null without amulet.
    const CAmulet* GetAmulet() const { return mHasAmulet ? &mAmulet : nullptr; }
    bool IsValidAmulet() const { return mHasAmulet; }
    std::string GetAmuletImage() const { return mHasAmulet ? mAmulet.GetImage() : std::string(); }
    void AddScore(float amount);
    void ClearScore(bool instant);
    // The shown score, not the target.
    float GetScore() const { return mShownScore; }
    float GetTargetScore() const { return mTargetScore; }
    bool IsCompleted() const;
    // Target over score value, within 0..1; 0 when both are 0.
    float GetCompletePercent() const;
    // The coloured part of the picture, relative to the place.
    Kivo::FRect GetAmuletBarRect() const;
    void Flash(float duration);
    bool IsFlashing() const { return mFlashing; }
    bool IsShowing() const { return mShowing; }
    // The strength of the flash now, 0 to about 64.
    float FlashAlpha() const;

    // The place built last and still alive, or null.
    static CAmuletPlace* GetCurrent();

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CAmuletPlace();
    void BuildBackImages();
    void BuildAmuletImages();
    void ResetAmuletImages();

    bool mFlashing = false;
    float mFlashDuration = 0;
    float mFlashElapsed = 0;
    float mUpSpeed = 0;
    float mDownSpeed = 0;
    float mShowTimer = 0;
    bool mShowing = false;
    CAmulet mAmulet;
    float mTargetScore = 0;
    float mShownScore = 0;
    std::string mReservedText;
    float mAmuletX = 0;
    float mAmuletY = 0;
    float mAmuletWidth = 0;
    float mAmuletHeight = 0;
    bool mHasAmulet = false;
    std::string mBackImageId;
    std::unique_ptr<Kivo::MemoryImage> mGreyAmulet;
    std::unique_ptr<Kivo::MemoryImage> mGreyBack;
    std::unique_ptr<Kivo::MemoryImage> mColourAmulet;
    std::unique_ptr<Kivo::MemoryImage> mColourBack;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CAmuletPlace, "kx::CAmuletPlace")
