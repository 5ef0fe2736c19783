#pragma once
// The clickable god button of the selection screens: a picture drawn additively that lights up
// while the mouse is over it, can be flashed once (a half sine over the flash time) or held at
// full glow, and reports "over" when the mouse enters and "pressed" on a press inside.
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CWidgetComposition.h"

#include <string>

namespace kx {

class CGlowGodWidget : public zr::gui::CWidgetComposition {
public:
    // Attributes "image" (the widget takes its size) and "over_glow_time", then the
    // composition's, which may still place and size it.
    explicit CGlowGodWidget(const zr::gui::CLoader::CTemplate* t);
    ~CGlowGodWidget() override;

    void Draw(Kivo::Graphics* g) override;
    void UpdateFrame(float elapsed) override;
    const std::string& GetTypeId() const override;
    void Resize(float width, float height) override;
    void MouseMove(int x, int y) override;
    bool MouseDown(int x, int y, int button, int modifiers) override;
    void LoadFromTemplate(const zr::gui::CLoader::CTemplate* t) override;

    // Starts a flash of that many milliseconds; while one runs only an eternal request counts,
    // and it turns the running flash into a held one.
    void Flash(float time, bool eternal);
    void RemoveEternalFlash() { mEternalFlash = false; }
    // Disabling stops any flash at once and lets the hover glow fade out.
    void DisableGlow(bool disable);
    bool IsGlowDisabled() const { return mGlowDisabled; }

    bool IsOver() const { return mOver; }
    // The glow's alpha as last set.
    int GetGlowAlpha() const { return mGlowImage.GetImage().GetColor().mAlpha; }
    const zr::gui::CImageWidget& GetGlowImage() const { return mGlowImage; }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CGlowGodWidget();

    zr::gui::CImageWidget mGlowImage;
    bool mOver = false;
    float mGlowLevel = 0;
    float mOverGlowTime = 100;
    float mFlashValue = 0;
    float mFlashTime = 0;
    bool mEternalFlash = false;
    bool mGlowDisabled = false;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CGlowGodWidget, "kx::CGlowGodWidget")
