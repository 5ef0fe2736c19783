#pragma once
// A widget that plays a Flash movie through a player control hosted without a window: the
// control paints into an image of the widget's size when it reports an invalid area, and the
// widget draws that image. It pauses while the application has no focus, notices when a movie
// stops by itself, reads movie variables and forwards the mouse.
#include "engine/graphics/TRect.h"
#include "engine/widgets/MovieHeader.h"
#include "engine/widgets/Widget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kivo {

class ControlSite;
class FlashControl;
class FlashListener;
class FlashSink;
class Graphics;
class Image;
class MemoryImage;

// The application's override cursor, which replaces the system cursor of every kind while set.
// The cursor service implements it; without one the movie's cursor is not shown.
class FlashCursorHook {
public:
    virtual ~FlashCursorHook() = default;
    // Sets the override cursor (0 for none) and selects it (1) or the pointer (0).
    virtual void SetOverrideCursor(intptr_t cursor) = 0;
};

class FlashWidget : public Widget {
public:
    enum : uint32_t { WM_MOUSEMOVE_ = 0x200, WM_LBUTTONDOWN_ = 0x201, WM_LBUTTONUP_ = 0x202, MK_LBUTTON_ = 1 };
    using ControlFactory = std::function<std::unique_ptr<FlashControl>()>;

    FlashWidget(int id, FlashListener* listener);
    ~FlashWidget() override;

    // Without a player nothing starts (false), but the movie's header is read for its size.
    bool StartMovie(const std::string& path);
    // Without a player, "width" and "height" are the size the movie's header declares.
    std::string GetMovieVariable(const std::string& name);
    void Pause();
    void Resume();

    using Widget::OnMouseDown;
    using Widget::OnMouseUp;
    using Widget::SetBounds;

    void Update() override;
    // Lets the control paint what it reported dirty into the render image, then draws the render
    // image at the origin of g, which the caller has translated to the widget.
    void Draw(Graphics* g) override;
    // Draws what lies under the movie into the render image.
    virtual void DrawFrameImage(Graphics* g);
    // Remade even when the bounds did not change: the control is told its place again.
    void SetBounds(int nx, int ny, int nw, int nh) override;
    void OnSystemColorsChanged() override;
    void OnMouseMoved(int mx, int my) override;
    void OnMouseDown(int mx, int my, int buttonIndex, int clickCount) override;
    void OnMouseUp(int mx, int my, int buttonIndex, int clickCount) override;
    void OnMouseDragged(int mx, int my) override;
    void OnMouseLeft() override;

    // A copy of what the control painted, row by row (empty before the first SetBounds).
    std::vector<uint32_t> GetRenderPixels() const;
    MemoryImage* GetRenderImage() const { return renderImage.get(); }

    // Called by the site.
    void OnControlInvalidate(const int* leftTopRightBottom);
    void OnFSCommand(const std::string& command, const std::string& argument);

    static void SetCursorHook(FlashCursorHook* hook);
    // Tests stand in a control of their own; an empty factory restores the system's.
    static void SetControlFactory(ControlFactory factory);

    // Owner settings.
    bool pauseWhenInactive = true;
    uint32_t backgroundColor = 0; // 0xAARRGGBB, filled under the movie when its alpha is not 0
    Image* frameImage = nullptr;  // not owned; drawn under the movie
    Rect frameSourceRect;         // the part of frameImage to draw; all of it when empty

    int playState = 0; // 0 not playing, 1 playing, 2 finished
    int pauseCount = 0;
    bool autoPaused = false;
    Rect dirtyRect;
    bool needsRender = true;

private:
    void SendMouse(uint32_t message, uint32_t wParam, int mx, int my);
    void UpdateCursorFromControl();

    int id;
    FlashListener* listener;
    std::shared_ptr<ControlSite> site;
    std::shared_ptr<FlashSink> sink;
    std::unique_ptr<FlashControl> flash;
    std::unique_ptr<MemoryImage> renderImage;
    std::optional<MovieFrameSize> declaredSize; // of the last movie started without a player
};

} // namespace Kivo
