/*
 * Hosts a player control inside a widget. The constructor takes the control from the test factory
 * or from the system and hands it the site and the sink; every later call checks for a null
 * control. The control reports dirty areas through OnControlInvalidate. Update then invalidates
 * the widget, and Draw lets the control paint that area into the render image that SetBounds made.
 * Pause and Resume nest through pauseCount, and Update holds one extra pause of its own while the
 * application lacks focus.
 */
#include "engine/widgets/FlashWidget.h"

#include "engine/core/Paths.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/ControlSite.h"
#include "engine/widgets/FlashControl.h"
#include "engine/widgets/FlashListener.h"
#include "engine/widgets/FlashSink.h"
#include "engine/widgets/WidgetHost.h"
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
    WidgetHost* host = WidgetHost::GetGlobal();
    return host ? host->HasFocus() : true;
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
    // A widget made without focus starts with the inactivity pause already held, so the first
    // Update that has focus releases it through Resume.
    autoPaused = !AppHasFocus();
    pauseCount = autoPaused ? 1 : 0;
    // The site and the sink exist before the control so both can be handed over at once; the sink
    // points back at this widget until Detach.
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
    renderImage.reset();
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
    if (!flash) {
        MovieFrameSize size;
        // This is cleared first so that a failed read does not leave the previous movie's size
        // behind.
        declaredSize.reset();
        if (!path.empty() && ReadMovieFrameSize(AbsolutePath(path), size))
            declaredSize = size;
        return false;
    }
    flash->PutMovie(AbsolutePath(path));
    // While paused, the movie is loaded but not played, and playState is still set to 1; the last
    // Resume then plays it.
    if (pauseCount == 0 && flash->Play() != 0)
        return false;
    // Resends the pointer position so the new movie knows where the mouse is.
    if (manager && hovered)
        OnMouseMoved(manager->mouseX - x, manager->mouseY - y);
    playState = 1;
    return true;
}

std::string FlashWidget::GetMovieVariable(const std::string& name)
{
    if (!flash) {
        if (declaredSize && (name == "width" || name == "height"))
            return std::to_string(name == "width" ? declaredSize->width : declaredSize->height);
        return std::string();
    }
    std::string value;
    if (!flash->GetVariable(name, value))
        return std::string();
    return value;
}

void FlashWidget::Pause()
{
    // Only the first pause stops the control. A finished movie keeps playState 2, so Resume will
    // not restart it.
    int before = pauseCount++;
    if (playState != 2)
        playState = 0;
    if (before == 0 && flash && playState != 2)
        flash->StopPlay();
}

void FlashWidget::Resume()
{
    int before = pauseCount--;
    // Only the Resume that releases the last pause plays again: after two Pause calls, that is the
    // second Resume.
    if (before == 1 && flash && playState != 2) {
        playState = 1;
        flash->Play();
    }
}

void FlashWidget::Update()
{
    // The focus checks run first: without focus, Update returns before the finish check and the
    // repaint.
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
        // A failed IsPlaying or a missing control counts as stopped. The listener hears of it only
        // once, because playState moves to 2.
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

void FlashWidget::Draw(Graphics* g)
{
    if (!renderImage)
        return;
    // Paints only when the control has reported a dirty area since the last draw.
    if (needsRender) {
        Graphics imageGraphics(renderImage.get());
        DrawFrameImage(&imageGraphics);
        if (flash) {
            WidgetPoint p = GetAbsolutePosition();
            // dirtyRect is turned into render-image coordinates by subtracting the widget's
            // absolute position: a dirty x of 110 on a widget at 100 gives a clip x of 10.
            Rect clip(dirtyRect.mX - p.x, dirtyRect.mY - p.y, dirtyRect.mWidth, dirtyRect.mHeight);
            flash->Draw(renderImage->GetPixelBits(), renderImage->GetWidth(), renderImage->GetHeight(), clip);
            renderImage->MarkBitsChanged();
        }
        needsRender = false;
    }
    // A null g only brings the render image up to date.
    if (g)
        g->DrawImage(renderImage.get(), 0, 0);
}

void FlashWidget::DrawFrameImage(Graphics* g)
{
    // The top byte is the alpha, so colours of the form 0x00RRGGBB fill nothing.
    if ((backgroundColor >> 24) != 0) {
        g->SetColor(Color(backgroundColor));
        g->FillRect(0, 0, width, height);
    }
    if (frameImage) {
        if (frameSourceRect.mWidth != 0 && frameSourceRect.mHeight != 0)
            g->DrawImage(frameImage, 0, 0, frameSourceRect);
        else
            g->DrawImage(frameImage, 0, 0);
    }
}

void FlashWidget::SetBounds(int nx, int ny, int nw, int nh)
{
    Widget::SetBounds(nx, ny, nw, nh);
    // The whole new area is dirty, and a fresh image of the new size replaces the old one.
    dirtyRect = Rect(nx, ny, nw, nh);
    renderImage = std::make_unique<MemoryImage>();
    renderImage->ResetToSize(nw, nh);
    // Drawn as an opaque picture: the movie paints over the frame, never through to what is behind.
    renderImage->ForceTransAlphaFlags(false, false);
    if (flash)
        flash->SetObjectRects(GetBounds(), GetBounds());
}

std::vector<uint32_t> FlashWidget::GetRenderPixels() const
{
    if (!renderImage)
        return {};
    const uint32_t* bits = renderImage->GetPixelBits();
    // Width and height are widened before they are multiplied, so a large image's pixel count does
    // not overflow int.
    return std::vector<uint32_t>(
        bits, bits + static_cast<size_t>(renderImage->GetWidth()) * static_cast<size_t>(renderImage->GetHeight()));
}

void FlashWidget::OnSystemColorsChanged()
{
    needsRender = true;
    dirtyRect = GetBounds();
    Invalidate();
}

void FlashWidget::OnControlInvalidate(const int* r)
{
    // r holds left, top, right and bottom; a null r marks the whole widget dirty. While a render
    // is already pending, the new area joins the old one: a dirty rect of (10,10,20,20) and r of
    // {0,5,15,40} give (0,5,30,35).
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

void FlashWidget::SendMouse(uint32_t message, uint32_t wParam, int mx, int my)
{
    if (!flash)
        return;
    WidgetPoint p = GetAbsolutePosition();
    // The y coordinate takes the high 16 bits and x the low 16, both in absolute coordinates: mx 5
    // on a widget at x 100 sends 105.
    uint32_t lParam = (static_cast<uint32_t>(my + p.y) << 16) | (static_cast<uint32_t>(mx + p.x) & 0xFFFFu);
    flash->OnWindowMessage(message, wParam, static_cast<int32_t>(lParam));
}

void FlashWidget::UpdateCursorFromControl()
{
    if (!flash || !gCursorHook)
        return;
    // The arrow clears the override so the system cursor shows, while 0 leaves the current
    // override in place.
    intptr_t c = flash->GetCursor();
    if (c == FlashControl::kArrowCursor)
        gCursorHook->SetOverrideCursor(0);
    else if (c != 0)
        gCursorHook->SetOverrideCursor(c);
}

void FlashWidget::OnMouseMoved(int mx, int my)
{
    SendMouse(WM_MOUSEMOVE_, 0, mx, my);
    // A move that reaches a widget which is not hovered still goes to the movie but leaves the
    // cursor alone.
    if (hovered)
        UpdateCursorFromControl();
}

void FlashWidget::OnMouseDown(int mx, int my, int buttonIndex, int)
{
    // Only the left button reaches the movie.
    if (buttonIndex != 0)
        return;
    SendMouse(WM_LBUTTONDOWN_, MK_LBUTTON_, mx, my);
    UpdateCursorFromControl();
}

void FlashWidget::OnMouseUp(int mx, int my, int buttonIndex, int)
{
    if (buttonIndex != 0)
        return;
    SendMouse(WM_LBUTTONUP_, 0, mx, my);
    UpdateCursorFromControl();
}

void FlashWidget::OnMouseDragged(int mx, int my)
{
    // A drag is forwarded only while the left button is held, and it carries that button's flag.
    if (!manager || !manager->IsLeftButtonHeld())
        return;
    SendMouse(WM_MOUSEMOVE_, MK_LBUTTON_, mx, my);
    UpdateCursorFromControl();
}

void FlashWidget::OnMouseLeft()
{
    // A move to (-1,-1), relative to the widget, tells the movie the pointer has gone before the
    // override cursor is cleared.
    OnMouseMoved(-1, -1);
    if (gCursorHook)
        gCursorHook->SetOverrideCursor(0);
}

} // namespace Kivo
