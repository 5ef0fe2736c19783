#pragma once
// The loading screen: a script window that first shows a queue of full-screen splash pictures,
// each fading in and out, and then starts the engine's loading thread (once) and shows its own
// children, the loading screen of its template, until the scripts replace it. It is not an
// application state: scripts add it to the root themselves.
#include "framework/lua/CLuaWindow.h"

#include <deque>
#include <string>

namespace Kivo {
class Image;
}

namespace kx {

class CLoading : public zr::gui::CLuaWindow {
public:
    // Times in milliseconds: each splash stays splashTime, fading in and out over fadeTime.
    CLoading(const zr::gui::CLoader::CTemplate* t, zr::lua::CLua* lua, float fadeTime, float splashTime);
    ~CLoading() override;

    // A splash shows the picture stretched over the screen; otherwise the children are drawn once
    // no splash waits.
    void Draw(Kivo::Graphics* g) override;
    // Moves the splash queue on; when it has run out, starts the loading thread.
    void Update(float elapsed) override;

    // Queues an image resource; an id that names no loaded image is skipped when its turn comes.
    void AddSplash(const std::string& imageId) { mSplashes.push_back(imageId); }

    bool IsLoadingStarted() const { return mStarted; }
    // The opacity (0 to 255) the current splash is drawn with.
    int SplashAlpha() const;

private:
    std::deque<std::string> mSplashes;
    // Owned by the resource manager.
    Kivo::Image* mSplash = nullptr;
    float mTimer = 0;
    bool mStarted = false;
    float mFadeTime;
    float mSplashTime;
};

} // namespace kx
