#pragma once
// A god's world on the board, cut into horizontal strips (floors). ShowScene slides the previous
// world's strips out sideways and the new world's lifeless strips in, alternately from the left
// and the right; each Melt then reveals the next strip's living version from the top down, wiped
// in from alternating sides. The scene can darken and lighten again and can draw from a cached
// picture of itself. Speeds and times come from the "life_scene" constants group; the scripts
// decide when worlds change and strips melt.
#include "game/progression/CSceneLoader.h"

#include "framework/gui/CImageWidget.h"
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/Color.h"

#include <memory>
#include <string>
#include <vector>

namespace Kivo {
class MemoryImage;
}

namespace kx {

class CLifeScene : public zr::gui::CWidgetComposition {
public:
    enum State : int32_t { kIdle = 0, kSlidingIn = 1, kSlidingOut = 2, kMelting = 3, kDarkening = 4 };
    // A save holding more melts than this is refused.
    static constexpr uint32_t kMaxMeltCount = 4096;

    // Tuning of the "life_scene" constants group.
    struct Tuning {
        float fromSpeed = 0;   // px/s while a strip is a full width away from its place
        float toSpeed = 0;     // px/s at its place
        float darkAlpha = 128; // alpha of a fully dark scene
        float darkenTime = 1000;
        float meltTime = 1000;
    };
    static Tuning& GetTuning();

    // No attributes of its own.
    explicit CLifeScene(const zr::gui::CLoader::CTemplate* t);
    ~CLifeScene() override;

    void Draw(Kivo::Graphics* g) override;
    void Update(float elapsed) override;
    const std::string& GetTypeId() const override;

    // Changes nothing when the definition is the one shown, unless forced.
    void ShowScene(CSceneDefinition* scene, bool force);
    void Melt();
    void InstantMelt();
    int GetState() const { return mState; }
    unsigned GetMeltCount() const { return mMeltCount; }
    // 1 when the next wipe runs from the left, -1 from the right.
    int GetMeltDirection() const { return mMeltCount % 2 == 0 ? 1 : -1; }
    bool IsAllMelted() const;
    // The next strip to melt in root coordinates; (0, 0, 1, 1) when there is none.
    Kivo::FRect GetMeltRect() const;
    // Starts darkening (or lightening, when dark), interrupting whatever runs.
    void ChangeDark();
    bool IsDark() const { return mDark; }
    // On: the scene is drawn once into a picture that is then drawn instead.
    void CacheImage(bool on);
    bool IsCached() const { return mCached; }

    const CSceneDefinition* GetScene() const { return mScene; }
    const std::vector<std::shared_ptr<zr::gui::CImageWidget>>& GetStrips() const { return mStrips; }
    const zr::gui::CImageWidget* GetMeltingStrip() const { return mMeltingStrip.get(); }
    int GetDarkeningAlpha() const { return mDarkening.mAlpha; }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CLifeScene();
    size_t StripCount() const; // half the floors of the scene
    float HeightAbove(size_t index) const;
    void BuildScene();
    void SlideIn(float elapsed);
    void SlideOut(float elapsed);
    void StepMelt(float elapsed);
    void FinishMelt();
    void DrawScene(Kivo::Graphics* g);
    std::shared_ptr<zr::gui::CImageWidget> AddStrip(const std::string& imageId);

    CSceneDefinition* mScene = nullptr;
    std::vector<std::shared_ptr<zr::gui::CImageWidget>> mStrips;
    bool mCached = false;
    std::unique_ptr<Kivo::MemoryImage> mCache;
    std::shared_ptr<zr::gui::CImageWidget> mMeltingStrip;
    uint32_t mMeltCount = 0;
    int32_t mState = kIdle;
    float mStateTimer = 0;
    bool mDark = false;
    Kivo::Color mDarkening{0, 0, 0, 0};
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CLifeScene, "kx::CLifeScene")
