#include "engine/widgets/FlashWidget.h"

#include "engine/app/KivoAppBase.h"
#include "engine/app/KivoCommon.h"
#include "engine/widgets/ControlSite.h"
#include "engine/widgets/FlashControl.h"
#include "engine/widgets/FlashListener.h"
#include "engine/widgets/FlashSink.h"
#include "engine/widgets/WidgetManager.h"

#include <algorithm>

namespace Kivo {
namespace {

FlashCursorHook* gCursorHook = nullptr;
FlashWidget::ControlFactory& Factory()
{
    static FlashWidget::ControlFactory factory;
    return factory;
}

// Without an application object (a widget used on its own) there is no focus to lose.
bool AppHasFocus()
{
    return gApp ? gApp->mHasFocus : true;
}

} // namespace

void FlashWidget::SetCursorHook(FlashCursorHook* hook)
{
    gCursorHook = hook;
}

void FlashWidget::SetControlFactory(ControlFactory factory)
{
    Factory() = std::move(factory);
}

FlashWidget::FlashWidget(int widgetId, FlashListener* flashListener) : id(widgetId), listener(flashListener)
{
    autoPaused = !AppHasFocus();
    pauseCount = autoPaused ? 1 : 0;
    site = std::make_shared<ControlSite>(this);
    flash = Factory() ? Factory()() : FlashControl::CreateSystem();
    sink = std::make_shared<FlashSink>(this);
    if (flash) {
        flash->SetClientSite(site);
        flash->PutWMode("Transparent");
        flash->ActivateInPlace();
        flash->Advise(sink);
    }
}

FlashWidget::~FlashWidget()
{
    renderImage.clear();
    // The control may hold the site and the sink beyond this point; they must reach no widget.
    site->Detach();
    sink->Detach();
    if (flash) {
        flash->Unadvise();
        flash->Close();
        flash.reset();
    }
}

bool FlashWidget::StartMovie(const std::string& path)
{
    if (!flash)
        return false;
    flash->PutMovie(AbsolutePath(path));
    if (pauseCount == 0 && flash->Play() != 0)
        return false;
    if (mManager && mHovered)
        OnMouseMoved(mManager->mouseX - mX, mManager->mouseY - mY);
    playState = 1;
    return true;
}

std::string FlashWidget::GetMovieVariable(const std::string& name)
{
    std::string value;
    if (!flash || !flash->GetVariable(name, value))
        return std::string();
    return value;
}

void FlashWidget::Pause()
{
    int before = pauseCount++;
    if (playState != 2)
        playState = 0;
    if (before == 0 && flash && playState != 2)
        flash->StopPlay();
}

void FlashWidget::Resume()
{
    int before = pauseCount--;
    if (before == 1 && flash && playState != 2) {
        playState = 1;
        flash->Play();
    }
}

void FlashWidget::Update()
{
    if (pauseWhenInactive) {
        if (!AppHasFocus()) {
            if (!autoPaused) {
                Pause();
                autoPaused = true;
            }
            return;
        }
        if (autoPaused) {
            Resume();
            autoPaused = false;
        }
    } else if (autoPaused) {
        // Pausing on inactivity was switched off: the pause taken without focus goes too.
        Resume();
        autoPaused = false;
    }
    // While a pause is held a movie is not playing on purpose: it has not finished.
    if (playState == 1 && pauseCount == 0) {
        bool playing = false;
        if (!flash || !flash->IsPlaying(playing))
            playing = false;
        if (!playing) {
            playState = 2;
            if (listener)
                listener->OnMovieFinished(id);
        }
    }
    if (needsRender)
        Invalidate();
}

void FlashWidget::Draw()
{
    if (!mHasRenderImage || !needsRender)
        return;
    DrawFrameImage(renderImage);
    if (flash) {
        TRect<int> p = GetAbsolutePosition();
        TRect<int> clip(dirtyRect.mX - p.mX, dirtyRect.mY - p.mY, dirtyRect.mWidth, dirtyRect.mHeight);
        flash->Draw(renderImage.data(), mWidth, mHeight, clip);
    }
    needsRender = false;
}

void FlashWidget::DrawFrameImage(std::vector<uint32_t>& pixels)
{
    if ((backgroundColor >> 24) != 0)
        std::fill(pixels.begin(), pixels.end(), backgroundColor);
}

void FlashWidget::SetBounds(int x, int y, int width, int height)
{
    mX = x;
    mY = y;
    mWidth = std::max(0, width);
    mHeight = std::max(0, height);
    dirtyRect = TRect<int>(x, y, width, height);
    // Remade even when the bounds did not change: the control is told its place again.
    renderImage.assign(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight), 0);
    mHasRenderImage = true;
    if (flash)
        flash->SetObjectRects(GetBounds(), GetBounds());
}

void FlashWidget::OnSystemColorsChanged()
{
    needsRender = true;
    dirtyRect = GetBounds();
    Invalidate();
}

void FlashWidget::OnControlInvalidate(const int* r)
{
    if (!r) {
        dirtyRect = GetBounds();
    } else if (needsRender) {
        int left = std::min(dirtyRect.mX, r[0]);
        int top = std::min(dirtyRect.mY, r[1]);
        int right = std::max(dirtyRect.mX + dirtyRect.mWidth, r[2]);
        int bottom = std::max(dirtyRect.mY + dirtyRect.mHeight, r[3]);
        dirtyRect = TRect<int>(left, top, right - left, bottom - top);
    } else {
        dirtyRect = TRect<int>(r[0], r[1], r[2] - r[0], r[3] - r[1]);
    }
    needsRender = true;
}

void FlashWidget::OnFSCommand(const std::string& command, const std::string& argument)
{
    if (listener)
        listener->OnFSCommand(id, command, argument);
}

void FlashWidget::SendMouse(uint32_t message, uint32_t wParam, int x, int y)
{
    if (!flash)
        return;
    TRect<int> p = GetAbsolutePosition();
    uint32_t lParam = (static_cast<uint32_t>(y + p.mY) << 16) | (static_cast<uint32_t>(x + p.mX) & 0xFFFFu);
    flash->OnWindowMessage(message, wParam, static_cast<int32_t>(lParam));
}

void FlashWidget::UpdateCursorFromControl()
{
    if (!flash || !gCursorHook)
        return;
    intptr_t c = flash->GetCursor();
    if (c == FlashControl::kArrowCursor)
        gCursorHook->SetOverrideCursor(0);
    else if (c != 0)
        gCursorHook->SetOverrideCursor(c);
}

void FlashWidget::OnMouseMoved(int x, int y)
{
    SendMouse(WM_MOUSEMOVE_, 0, x, y);
    if (mHovered)
        UpdateCursorFromControl();
}

void FlashWidget::OnMouseDown(int x, int y, int buttonIndex, int)
{
    if (buttonIndex != 0)
        return;
    SendMouse(WM_LBUTTONDOWN_, MK_LBUTTON_, x, y);
    UpdateCursorFromControl();
}

void FlashWidget::OnMouseUp(int x, int y, int buttonIndex, int)
{
    if (buttonIndex != 0)
        return;
    SendMouse(WM_LBUTTONUP_, 0, x, y);
    UpdateCursorFromControl();
}

void FlashWidget::OnMouseDragged(int x, int y)
{
    if (!mManager || !mManager->IsLeftButtonHeld())
        return;
    SendMouse(WM_MOUSEMOVE_, MK_LBUTTON_, x, y);
    UpdateCursorFromControl();
}

void FlashWidget::OnMouseLeft()
{
    OnMouseMoved(-1, -1);
    if (gCursorHook)
        gCursorHook->SetOverrideCursor(0);
}

} // namespace Kivo
