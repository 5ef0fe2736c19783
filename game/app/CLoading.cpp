/*
 * A loading screen that first shows its queued splash pictures one at a time, each fading in and
 * out. Once no splash is left, it draws its own window and starts the engine's loading thread
 * once.
 */
#include "game/app/CLoading.h"

#include "engine/app/KivoAppBase.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "framework/gui/ResourceAccess.h"

namespace kx {

CLoading::CLoading(const zr::gui::CLoader::CTemplate* t, zr::lua::CLua* lua, float fadeTime, float splashTime)
    : CLuaWindow(t, lua), mFadeTime(fadeTime), mSplashTime(splashTime)
{
}

CLoading::~CLoading() = default;

void CLoading::Update(float elapsed)
{
    CLuaWindow::Update(elapsed);
    mTimer += elapsed;
    // A splash that has had its time is dropped, and the timer restarts for the next one.
    if (mTimer >= mSplashTime) {
        mSplash = nullptr;
        mTimer = 0;
    }
    // Ids whose lookup gives no picture are passed over in the same update.
    while (!mSplash && !mSplashes.empty()) {
        const std::string id = mSplashes.front();
        mSplashes.pop_front();
        mSplash = zr::gui::FindImageById(id);
    }
    if (!mStarted && mSplashes.empty() && !mSplash) {
        mStarted = true;
        if (Kivo::gApp)
            Kivo::gApp->LaunchLoadingThread();
    }
}

int CLoading::SplashAlpha() const
{
    float alpha = 255;
    // With fadeTime 1 and splashTime 4: at 0.5 s alpha is 127, at 2 s 255, at 3.5 s 127.
    if (mFadeTime > mTimer)
        alpha = mTimer / mFadeTime * 255;
    else if (mSplashTime - mFadeTime < mTimer)
        alpha = (mSplashTime - mTimer) / mFadeTime * 255;
    return static_cast<int>(alpha);
}

void CLoading::Draw(Kivo::Graphics* g)
{
    // While ids are still queued but none is picked yet, nothing is drawn.
    if (!mSplash) {
        if (mSplashes.empty())
            CLuaWindow::Draw(g);
        return;
    }
    // The saved state is restored below, so the colour and tint set here do not reach later
    // drawing.
    g->SaveState();
    g->SetColor(Kivo::Color(255, 255, 255, SplashAlpha()));
    g->SetTintImages(true);
    // A picture of the screen's size is drawn as it is: the same pixels, and the software
    // stretch does not tint, so only this way does it fade.
    if (mSplash->GetWidth() == 800 && mSplash->GetHeight() == 600)
        g->DrawImage(mSplash, 0, 0);
    else
        g->DrawImage(mSplash, 0, 0, 800, 600);
    g->RestoreState();
}

} // namespace kx
