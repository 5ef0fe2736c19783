#pragma once
// A widget that plays a Flash movie through a player control hosted without a window: the
// control paints into an image of the widget's size when it reports an invalid area, and the
// widget draws that image. It pauses while the application has no focus, notices when a movie
// stops by itself, reads movie variables and forwards the mouse.
#include "engine/graphics/TRect.h"
#include "engine/widgets/Widget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kivo {

class ControlSite;
class FlashControl;
class FlashListener;
class FlashSink;
class WidgetManager;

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

    bool StartMovie(const std::string& path);
    std::string GetMovieVariable(const std::string& name);
    void Pause();
    void Resume();

    virtual void Update();
    // Lets the control paint what it reported dirty into the render image. The render image is
    // then drawn at the widget's origin (the drawing context's part, once the widget tree draws).
    virtual void Draw();
    virtual void DrawFrameImage(std::vector<uint32_t>& pixels);
    virtual void SetBounds(int x, int y, int width, int height);
    virtual void OnSystemColorsChanged();
    virtual void OnMouseMoved(int x, int y);
    virtual void OnMouseDown(int x, int y, int buttonIndex, int clickCount);
    virtual void OnMouseUp(int x, int y, int buttonIndex, int clickCount);
    virtual void OnMouseDragged(int x, int y);
    virtual void OnMouseLeft();

    TRect<int> GetBounds() const { return TRect<int>(mX, mY, mWidth, mHeight); }
    TRect<int> GetAbsolutePosition() const { return TRect<int>(mX, mY, 0, 0); }
    const std::vector<uint32_t>& GetRenderPixels() const { return renderImage; }
    bool IsInvalidated() const { return mInvalidated; }
    void ClearInvalidated() { mInvalidated = false; }

    // Called by the site.
    void OnControlInvalidate(const int* leftTopRightBottom);
    void OnFSCommand(const std::string& command, const std::string& argument);

    static void SetCursorHook(FlashCursorHook* hook);
    // Tests stand in a control of their own; an empty factory restores the system's.
    static void SetControlFactory(ControlFactory factory);

    // Owner settings.
    bool pauseWhenInactive = true;
    uint32_t backgroundColor = 0; // 0xAARRGGBB, filled under the movie when its alpha is not 0

    // Widget-tree state this widget reads, until the tree itself carries it.
    WidgetManager* mManager = nullptr; // set while attached
    bool mHovered = false;

    int playState = 0; // 0 not playing, 1 playing, 2 finished
    int pauseCount = 0;
    bool autoPaused = false;
    TRect<int> dirtyRect;
    bool needsRender = true;

private:
    void SendMouse(uint32_t message, uint32_t wParam, int x, int y);
    void UpdateCursorFromControl();
    void Invalidate() { mInvalidated = true; }

    int id;
    FlashListener* listener;
    std::shared_ptr<ControlSite> site;
    std::shared_ptr<FlashSink> sink;
    std::unique_ptr<FlashControl> flash;
    std::vector<uint32_t> renderImage;
    bool mHasRenderImage = false;
    int mX = 0, mY = 0, mWidth = 0, mHeight = 0;
    bool mInvalidated = false;
};

} // namespace Kivo
