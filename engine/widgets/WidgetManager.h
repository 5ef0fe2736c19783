#pragma once
// Root of the engine's widget tree, one per application. Routes mouse, wheel and keys to the
// widgets (hover, mouse capture, keyboard focus, modal layering), maps window coordinates onto
// the logical screen, runs the update passes and draws the dirty top-level widgets.
#include "engine/graphics/TRect.h"
#include "engine/widgets/ModalRecord.h"
#include "engine/widgets/WidgetContainer.h"

#include <cstdint>
#include <list>

namespace Kivo {

class Image;
class WidgetHost;

class WidgetManager : public WidgetContainer {
public:
    // host may be null (a tree without an application).
    explicit WidgetManager(WidgetHost* host);
    ~WidgetManager() override;

    void ForgetWidget(Widget* widget) override;
    // The application is going: from now on a widget detached from the tree is forgotten without
    // being told that it lost the pointer, its buttons or the focus. What it would call then
    // (the application, its cursors, its scripts) may be gone already.
    void BeginTeardown() { tearingDown = true; }
    void SetFocusedWidget(Widget* widget) override;

    bool UpdateWidgets();
    bool UpdateWidgetsInterpolated(float fraction);
    bool DrawDirtyWidgets();

    void SetInputMapping(const Rect& display, const Rect& input);
    void MapInputPoint(int& px, int& py) const;

    bool InputMouseMove(int px, int py);
    bool InputMouseDrag(int px, int py);
    bool InputMouseDown(int px, int py, int clickCode);
    bool InputMouseUp(int px, int py, int clickCode);
    bool InputMouseExit(int px, int py);
    void InputMouseWheel(int32_t delta);
    bool InputKeyDown(int key);
    bool InputKeyUp(int key);
    bool InputChar(char c);

    void TrackMousePosition(int px, int py);
    void RecheckMouse();
    Widget* FindWidgetAt(int px, int py, int* outX = nullptr, int* outY = nullptr);
    Widget* FindAnyWidgetAt(int px, int py, int* outX = nullptr, int* outY = nullptr);
    void OnAppFocusGained();
    void OnAppFocusLost();
    void ReleaseHeldButtons();
    void PushModalWidget(Widget* widget, const FlagMasks& masks);
    void PushModalWidget(Widget* widget);
    void PopModalWidget(Widget* widget);
    void SetModalBase(Widget* widget, const FlagMasks& masks);
    bool IsLeftButtonHeld() const { return (physicalButtons & 1) != 0; }
    uint32_t GetTreeFlags() const;
    TraversalFlags MakeTraversalFlags() const;
    void EnterWidget(Widget* widget);
    void LeaveWidget(Widget* widget);
    void ReleaseButtonsOn(Widget* widget, uint32_t buttons);

    // Button bit of a click code: right for negative codes, middle for 3, left otherwise.
    static uint32_t ButtonBitOf(int clickCode);

    WidgetHost* host;
    Image* screenImage = nullptr;
    bool appHasFocus = true;
    bool tearingDown = false;
    Widget* focusWidget = nullptr;
    Widget* pressedWidget = nullptr;
    Widget* hoverWidget = nullptr;
    Widget* modalWidget = nullptr;
    FlagMasks noFocusMasks;
    FlagMasks belowModalMasks;
    FlagMasks defaultBelowModalMasks{0, WIDGETFLAGS_ALLOW_MOUSE | WIDGETFLAGS_ALLOW_FOCUS};
    std::list<ModalRecord> modalStack;
    Rect displayRect;
    Rect inputRect;
    bool mouseInside = false;
    int32_t mouseX = 0, mouseY = 0;
    uint32_t heldButtons = 0;
    uint32_t physicalButtons = 0;
    // Counts the pointer input taken (moves, presses, releases, exits). A release whose handler
    // ran a nested loop (a dialog waiting for its answer) finds it changed.
    uint32_t pointerInputs = 0;
    // Indexed by virtual-key code 0..254; 255 stays false.
    bool keyDown[256] = {};
    uint32_t defaultFlags = WIDGETFLAGS_DEFAULT;
    // Set while the manager lets go of buttons that were not released by the user (focus loss,
    // a system window, a disabled or detached widget): such a release is never a click.
    bool releasingHeldButtons = false;
};

} // namespace Kivo
