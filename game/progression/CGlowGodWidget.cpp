/*
 * Drives a god button whose only visible part is one image widget sized to its picture. Each frame
 * the picture's alpha comes either from a hover glow level, which climbs while the mouse is over
 * and falls otherwise, or from a running flash, which takes precedence over the glow. Draw adds
 * the picture onto the screen, and entering or pressing inside is reported to the parent as an
 * action.
 */
#include "game/progression/CGlowGodWidget.h"

#include "framework/gui/CCursorManager.h"
#include "framework/serialization/ArchiveExport.h"

#include "engine/graphics/Graphics.h"

#include <boost/serialization/base_object.hpp>

#include <algorithm>
#include <cmath>

namespace kx {

CGlowGodWidget::CGlowGodWidget() : mGlowImage(std::string(), std::string(), 0) { }

CGlowGodWidget::CGlowGodWidget(const zr::gui::CLoader::CTemplate* t) : CGlowGodWidget()
{
    LoadFromTemplate(t);
}

CGlowGodWidget::~CGlowGodWidget() = default;

const std::string& CGlowGodWidget::GetTypeId() const
{
    static const std::string type("CGlowGodWidget");
    return type;
}

void CGlowGodWidget::LoadFromTemplate(const zr::gui::CLoader::CTemplate* t)
{
    if (t) {
        std::string image;
        t->GetAttribute("image", image);
        mGlowImage.SetImage(image);
        // The picture's size becomes the widget's before the composition reads the template, so
        // the template's own attributes can still override it.
        const zr::gui::CIntVector size = mGlowImage.GetImage().GetImageSize();
        Resize(float(size.x), float(size.y));
        t->GetAttribute("over_glow_time", mOverGlowTime);
    }
    CWidgetComposition::LoadFromTemplate(t);
}

void CGlowGodWidget::Resize(float width, float height)
{
    CWidgetComposition::Resize(width, height);
    mGlowImage.Resize(width, height);
}

void CGlowGodWidget::UpdateFrame(float elapsed)
{
    mGlowImage.UpdateFrame(elapsed);
    float alpha = 0;
    if (mFlashTime == 0) {
        const bool glowing = mOver && !mGlowDisabled;
        // The level moves by elapsed and is held within 0..over_glow_time; with the default 100
        // and a level of 48 the alpha is floor(48 * 255 / 100) = 122.
        mGlowLevel = std::clamp(mGlowLevel + (glowing ? elapsed : -elapsed), 0.0f, std::max(mOverGlowTime, 0.0f));
        // Without a glow time the glow is simply on or off.
        alpha = mOverGlowTime > 0 ? std::floor(mGlowLevel * 255.0f / mOverGlowTime) : (glowing ? 255.0f : 0.0f);
    } else {
        // A flash resets the hover glow, so the glow builds up from zero again afterwards.
        mGlowLevel = 0;
        if (!mEternalFlash) {
            mFlashValue -= elapsed;
        } else {
            // A held flash drifts to half its time and stays there, where the sine peaks: with a
            // time of 400 the value falls from 400 to 200 and the alpha stays near 255.
            const float half = mFlashTime / 2;
            mFlashValue =
                mFlashValue > half ? std::max(half, mFlashValue - elapsed) : std::min(half, mFlashValue + elapsed);
        }
        if (mFlashValue <= 0) {
            mFlashValue = 0;
            mFlashTime = 0;
        }
        // A one-off flash rises and falls over its time: with a time of 400 and 300 left, sin(0.75
        // pi) gives an alpha of about 180.
        alpha = mFlashTime != 0 ? std::floor(std::sin(mFlashValue / mFlashTime * 3.1415f) * 255.0f) : 0.0f;
    }
    mGlowImage.GetImage().SetColor(Kivo::Color(255, 255, 255, std::clamp(int(alpha), 0, 255)));
}

void CGlowGodWidget::Flash(float time, bool eternal)
{
    if (mFlashTime <= 0) {
        mFlashTime = time;
        mFlashValue = time;
        mEternalFlash = eternal;
    } else if (eternal) {
        // The running flash keeps its phase: 300 left of 400 becomes 600 left of 800.
        mFlashValue = mFlashValue / mFlashTime * time;
        mFlashTime = time;
        mEternalFlash = true;
    }
}

void CGlowGodWidget::DisableGlow(bool disable)
{
    mGlowDisabled = disable;
    if (disable)
        mFlashTime = 0;
}

void CGlowGodWidget::Draw(Kivo::Graphics* g)
{
    g->SaveState();
    PrepareGraphics(g);
    g->SetDrawMode(Kivo::Graphics::DRAWMODE_ADDITIVE);
    mGlowImage.Draw(g);
    g->RestoreState();
}

void CGlowGodWidget::MouseMove(int x, int y)
{
    CWidgetComposition::MouseMove(x, y);
    // The "over" action fires only on entering, not on each move inside.
    const bool wasOver = mOver;
    mOver = Inside(float(x), float(y));
    if (!wasOver && mOver && GetParent())
        GetParent()->OnAction("over", this);
    if (mOver)
        zr::gui::CCursorManager::Instance().SetCursor(1, false);
}

bool CGlowGodWidget::MouseDown(int x, int y, int button, int modifiers)
{
    if (Inside(float(x), float(y)) && GetParent())
        GetParent()->OnAction("pressed", this);
    return CWidgetComposition::MouseDown(x, y, button, modifiers);
}

template <class Archive> void CGlowGodWidget::serialize(Archive& ar, unsigned)
{
    // Only the picture and the composition are archived; after loading, hover, glow, glow time and
    // flash start from the private constructor's defaults.
    ar& mGlowImage;
    ar& boost::serialization::base_object<zr::gui::CWidgetComposition>(*this);
}

template void CGlowGodWidget::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CGlowGodWidget::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CGlowGodWidget)
