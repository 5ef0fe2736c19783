#pragma once
// The button of one article in the amulet shop: one of five state pictures (normal, over, down,
// disabled, bought) and, on top, the article's picture twice: a grey copy always visible and a
// coloured copy that fades in while the mouse is over the button, stays once the article is
// bought and stays hidden while the button is disabled. It reports "over", "down", "pressed" and
// "disabled" to its parent; the scripts decide what a purchase does and show the outcome with
// Buy and DisableButton.
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CWidgetComposition.h"

#include <memory>
#include <string>

namespace Kivo {
class MemoryImage;
}

namespace kx {

class CShopButton : public zr::gui::CWidgetComposition {
public:
    enum State : int32_t { kNormal = 0, kOver = 1, kDown = 2, kDisabled = 3, kBought = 4, kNone = 5 };
    static constexpr int kStates = 5;

    // Attributes "image" (five names, or one picture of five cels side by side),
    // "front_image_rect" ("x y w h"), "fade_time", then the composition's.
    explicit CShopButton(const zr::gui::CLoader::CTemplate* t);
    ~CShopButton() override;

    void Draw(Kivo::Graphics* g) override;
    void UpdateFrame(float elapsed) override;
    const std::string& GetTypeId() const override;
    void Resize(float width, float height) override;
    void MouseMove(int x, int y) override;
    void MouseDrag(int x, int y) override;
    // Never takes the press.
    bool MouseDown(int x, int y, int button, int modifiers) override;
    void MouseUp(int x, int y, int button) override;
    void LoadFromTemplate(const zr::gui::CLoader::CTemplate* t) override;

    void Buy(bool bought) { SetState(bought ? kBought : kNormal); }
    void DisableButton(bool disable) { SetState(disable ? kDisabled : kNormal); }
    // The article's picture, stretched over the front rectangle; an unknown id leaves both front
    // pictures empty.
    void SetFrontImage(const std::string& imageId);

    State GetState() const { return State(mState); }
    bool IsOver() const { return mOver; }
    float GetFadeValue() const { return mFadeValue; }
    zr::gui::CImageWidget* GetStateImage(int state) const;
    zr::gui::CImageWidget* GetFrontImage(int index) const;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CShopButton();
    void SetState(int32_t state);
    // Shows only that state's picture, leaving the state as it is.
    void ShowPicture(int32_t state);
    void TellParent(const char* action);

    std::shared_ptr<zr::gui::CImageWidget> mStateImages[kStates];
    std::shared_ptr<zr::gui::CImageWidget> mFrontImages[2];
    int32_t mState = kNone;
    bool mOver = false;
    float mFadeValue = 0;
    float mFadeTime = 0;
    std::string mFrontImageId;
    std::unique_ptr<Kivo::MemoryImage> mColourFront;
    std::unique_ptr<Kivo::MemoryImage> mGreyFront;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CShopButton, "kx::CShopButton")
