/*
 * Implements the root of the widget tree, which turns pointer, key and focus input into widget
 * callbacks and drives the update and draw passes. Pointer input first updates hover through
 * TrackMousePosition; a press captures the widget under the pointer in pressedWidget until every
 * held button is released, and drags and releases go to it in its own coordinates. Keys,
 * characters and the wheel go to focusWidget. A stack of ModalRecord entries saves the modal
 * widget, focus and masks that each PushModalWidget replaces, for PopModalWidget to restore. Hover
 * and capture pointers are cleared before the callback that reports their loss, so a handler that
 * re-enters sees the new state.
 */
#include "engine/widgets/WidgetManager.h"

#include "engine/display/DDImage.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/widgets/MouseClick.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetHost.h"

namespace Kivo {

namespace {

// Clears manager pointers in the whole subtree with no callbacks.
void ClearManagerBelow(WidgetContainer* node)
{
    for (Widget* c : node->children) {
        c->manager = nullptr;
        ClearManagerBelow(c);
    }
}

} // namespace

WidgetManager::WidgetManager(WidgetHost* widgetHost) : host(widgetHost)
{
    // Being its own manager, children attached straight to it pick the manager up through
    // AttachChild.
    manager = this;
}

WidgetManager::~WidgetManager()
{
    modalStack.clear();
    // The widgets outlive the manager only detached from it.
    ClearManagerBelow(this);
}

uint32_t WidgetManager::ButtonBitOf(int clickCode)
{
    // Any negative code counts as the right button, the middle code as middle, and every other
    // code as left.
    if (clickCode < 0)
        return kRightButtonBit;
    if (clickCode == int(MouseClick::Middle))
        return kMiddleButtonBit;
    return kLeftButtonBit;
}

uint32_t WidgetManager::GetTreeFlags() const
{
    // While the application lacks focus, noFocusMasks are applied on top of defaultFlags.
    return appHasFocus ? defaultFlags : noFocusMasks.Apply(defaultFlags);
}

TraversalFlags WidgetManager::MakeTraversalFlags() const
{
    TraversalFlags f;
    // A pass starts in the below-modal state only when a modal widget exists. Example: if
    // defaultFlags is 61 and belowModalMasks removes WIDGETFLAGS_ALLOW_MOUSE, underFlags is 61 &
    // ~16 = 45.
    f.pastModal = modalWidget == nullptr;
    f.overFlags = GetTreeFlags();
    f.underFlags = belowModalMasks.Apply(f.overFlags);
    return f;
}

// ---------------------------------------------------------------- passes

bool WidgetManager::UpdateWidgets()
{
    TraversalFlags f = MakeTraversalFlags();
    // Setting the root's lastUpdateFrame to the new number makes UpdateTree skip the manager's own
    // Update while every other node updates once.
    ++updateCount;
    lastUpdateFrame = updateCount;
    UpdateTree(f);
    return dirty;
}

bool WidgetManager::UpdateWidgetsInterpolated(float fraction)
{
    TraversalFlags f = MakeTraversalFlags();
    UpdateTreeInterpolated(f, fraction);
    return dirty;
}

bool WidgetManager::DrawDirtyWidgets()
{
    TraversalFlags f = MakeTraversalFlags();
    // Only top-level children are checked; with none dirty, or no screen image, nothing is drawn
    // and false is returned.
    int count = 0;
    for (Widget* c : children)
        if (c->dirty)
            ++count;
    if (count == 0 || !screenImage)
        return false;
    Graphics g(screenImage);
    DDImage* surfaceImage = dynamic_cast<DDImage*>(screenImage);
    // Surface access is begun only for a DDImage and ended only if beginning succeeded.
    bool began = surfaceImage && surfaceImage->BeginSurfaceAccess();
    bool drew = false;
    Graphics g2(g);
    // Root coordinates include the display offset, which is taken off here: a child at x 40 under
    // a display rect at x 40 lands at image column 0.
    g2.Translate(-displayRect.mX, -displayRect.mY);
    bool is3D = host && host->Is3DAccelerated();
    for (Widget* c : children) {
        // The modal check comes before the dirty test, so the flags switch at the right place even
        // when the modal widget itself is clean.
        if (c == modalWidget)
            f.pastModal = true;
        if (!c->dirty || !c->visible)
            continue;
        Graphics g3(g2);
        g3.SetQuickStretch(!is3D);
        g3.SetSmoothSampling(is3D);
        g3.Translate(c->x, c->y);
        c->DrawTree(f, &g3);
        c->dirty = false;
        drew = true;
    }
    if (began)
        surfaceImage->EndSurfaceAccess();
    return drew;
}

// ---------------------------------------------------------------- mapping

void WidgetManager::SetInputMapping(const Rect& display, const Rect& input)
{
    displayRect = display;
    inputRect = input;
    // The root covers the display rect plus the same margin on the far side: display (40, 0, 800,
    // 600) gives 880 by 600.
    width = display.mWidth + 2 * display.mX;
    height = display.mHeight + 2 * display.mY;
}

void WidgetManager::MapInputPoint(int& px, int& py) const
{
    // A zero-sized input area maps nothing: the point is left as it is.
    if (inputRect.mWidth == 0 || inputRect.mHeight == 0)
        return;
    // Scales linearly from the input rect to the display rect in 64-bit so the product does not
    // overflow; division truncates. Example: input (0, 0, 400, 300) and display (40, 0, 800, 600)
    // map px 100 to 100 * 800 / 400 + 40 = 240.
    px = int((int64_t(px) - inputRect.mX) * displayRect.mWidth / inputRect.mWidth + displayRect.mX);
    py = int((int64_t(py) - inputRect.mY) * displayRect.mHeight / inputRect.mHeight + displayRect.mY);
}

// ---------------------------------------------------------------- hit testing and hover

Widget* WidgetManager::FindAnyWidgetAt(int px, int py, int* outX, int* outY)
{
    // Uses the current tree flags; a disabled widget can be returned.
    return HitTest(px, py, GetTreeFlags(), outX, outY);
}

Widget* WidgetManager::FindWidgetAt(int px, int py, int* outX, int* outY)
{
    int lx = 0, ly = 0;
    Widget* w = FindAnyWidgetAt(px, py, &lx, &ly);
    // A disabled widget blocks the point rather than exposing one behind it, and the out values
    // are written only on success.
    if (!w || w->disabled)
        return nullptr;
    if (outX)
        *outX = lx;
    if (outY)
        *outY = ly;
    return w;
}

void WidgetManager::EnterWidget(Widget* w)
{
    w->hovered = true;
    w->OnMouseEntered();
    if (w->handCursor)
        w->ShowHandCursor(true);
}

void WidgetManager::LeaveWidget(Widget* w)
{
    w->hovered = false;
    w->OnMouseLeft();
    if (w->handCursor)
        w->ShowHandCursor(false);
}

void WidgetManager::TrackMousePosition(int px, int py)
{
    // The old hover widget leaves before the new one enters, with hoverWidget null during the
    // leave callback. A newly entered widget gets a move event at once; the same widget gets one
    // again only if the point changed.
    int oldX = mouseX, oldY = mouseY;
    mouseX = px;
    mouseY = py;
    int lx = 0, ly = 0;
    Widget* w = FindWidgetAt(px, py, &lx, &ly);
    if (w != hoverWidget) {
        Widget* old = hoverWidget;
        hoverWidget = nullptr;
        if (old)
            LeaveWidget(old);
        hoverWidget = w;
        if (w) {
            EnterWidget(w);
            w->OnMouseMoved(lx, ly);
        }
    } else if (w && (px != oldX || py != oldY)) {
        w->OnMouseMoved(lx, ly);
    }
}

void WidgetManager::RecheckMouse()
{
    // While a button is held, hover never moves to another widget and is only dropped once the
    // pointer is off the pressed widget. Otherwise the last point is tracked again, for widgets
    // that moved or were attached under a still pointer.
    if (pressedWidget) {
        if (hoverWidget && FindWidgetAt(mouseX, mouseY) != pressedWidget) {
            Widget* old = hoverWidget;
            hoverWidget = nullptr;
            LeaveWidget(old);
        }
        return;
    }
    if (mouseInside)
        TrackMousePosition(mouseX, mouseY);
}

bool WidgetManager::InputMouseExit(int, int)
{
    // Every pointer event bumps this count, so InputMouseUp can tell that a nested loop took newer
    // input.
    ++pointerInputs;
    mouseInside = false;
    if (Widget* old = hoverWidget) {
        hoverWidget = nullptr;
        LeaveWidget(old);
    }
    return true;
}

// ---------------------------------------------------------------- buttons and capture

bool WidgetManager::InputMouseMove(int px, int py)
{
    ++pointerInputs;
    // Any held button turns a move into a drag.
    if (heldButtons != 0)
        return InputMouseDrag(px, py);
    mouseInside = true;
    TrackMousePosition(px, py);
    return true;
}

bool WidgetManager::InputMouseDown(int px, int py, int clickCode)
{
    ++pointerInputs;
    uint32_t bit = ButtonBitOf(clickCode);
    // physicalButtons follows the real buttons, heldButtons those delivered to pressedWidget. A
    // press over nothing still sets its bit in heldButtons, with pressedWidget null.
    physicalButtons |= bit;
    TrackMousePosition(px, py);
    int lx = px, ly = py;
    Widget* w = FindWidgetAt(px, py, &lx, &ly);
    if (pressedWidget) {
        // The press goes to the widget that already holds a button, in its own coordinates.
        w = pressedWidget;
        WidgetPoint p = w->GetAbsolutePosition();
        lx = px - p.x;
        ly = py - p.y;
    }
    heldButtons |= bit;
    pressedWidget = w;
    if (!w)
        return true;
    // Focus moves before OnMouseDown, so the handler runs with the widget already focused.
    if (w->AcceptsFocus())
        SetFocusedWidget(w);
    w->buttonHeld = true;
    w->OnMouseDown(lx, ly, clickCode);
    return true;
}

bool WidgetManager::InputMouseUp(int px, int py, int clickCode)
{
    const uint32_t input = ++pointerInputs;
    uint32_t bit = ButtonBitOf(clickCode);
    physicalButtons &= ~bit;
    // A release reaches the pressed widget only if it got that button's press; capture ends with
    // the last held button, before OnMouseUp runs.
    if (pressedWidget && (heldButtons & bit)) {
        heldButtons &= ~bit;
        Widget* w = pressedWidget;
        if (heldButtons == 0)
            pressedWidget = nullptr;
        w->buttonHeld = false;
        WidgetPoint p = w->GetAbsolutePosition();
        w->OnMouseUp(px - p.x, py - p.y, clickCode);
    } else {
        heldButtons &= ~bit;
    }
    // The release's handler may have run a nested loop that took newer pointer input (the
    // pointer moved to a dialog's button, or left): the widget under the pointer now is
    // picked, not the one under this older release.
    if (pointerInputs != input)
        RecheckMouse();
    else
        TrackMousePosition(px, py);
    return true;
}

bool WidgetManager::InputMouseDrag(int px, int py)
{
    ++pointerInputs;
    mouseInside = true;
    mouseX = px;
    mouseY = py;
    // During a drag only the pressed widget may hover.
    if (hoverWidget && hoverWidget != pressedWidget) {
        Widget* old = hoverWidget;
        hoverWidget = nullptr;
        LeaveWidget(old);
    }
    if (pressedWidget) {
        WidgetPoint p = pressedWidget->GetAbsolutePosition();
        pressedWidget->OnMouseDragged(px - p.x, py - p.y);
        // The drag handler may have let go of the widget.
        if (pressedWidget && FindWidgetAt(px, py) == pressedWidget) {
            if (!hoverWidget) {
                hoverWidget = pressedWidget;
                EnterWidget(pressedWidget);
            }
        } else if (Widget* old = hoverWidget) {
            hoverWidget = nullptr;
            LeaveWidget(old);
        }
    }
    return true;
}

void WidgetManager::ReleaseButtonsOn(Widget* w, uint32_t buttons)
{
    // Each set bit i of buttons is replayed as an OnMouseUp with code kCodes[i], at the last
    // pointer position in the widget's coordinates.
    static const int kCodes[3] = {1, -1, 3};
    WidgetPoint p = w->GetAbsolutePosition();
    // Saved and restored rather than cleared, so a release nested inside another keeps the outer
    // value.
    bool saved = releasingHeldButtons;
    releasingHeldButtons = true;
    for (int i = 0; i < 3; ++i) {
        if (buttons & (1u << i)) {
            w->buttonHeld = false;
            w->OnMouseUp(mouseX - p.x, mouseY - p.y, kCodes[i]);
        }
    }
    releasingHeldButtons = saved;
}

void WidgetManager::ReleaseHeldButtons()
{
    if (pressedWidget && heldButtons != 0) {
        // Capture state is cleared before the handlers run, so they see no pressed widget.
        Widget* w = pressedWidget;
        uint32_t buttons = heldButtons;
        heldButtons = 0;
        pressedWidget = nullptr;
        ReleaseButtonsOn(w, buttons);
    }
}

// ---------------------------------------------------------------- wheel, keys, characters

void WidgetManager::InputMouseWheel(int32_t delta)
{
    if (focusWidget)
        focusWidget->OnMouseWheel(delta);
}

bool WidgetManager::InputKeyDown(int key)
{
    // Only codes 0 to 254 are recorded in keyDown; other codes are still delivered.
    if (key >= 0 && key <= 254)
        keyDown[key] = true;
    if (focusWidget)
        focusWidget->OnKeyPressed(key);
    return true;
}

bool WidgetManager::InputKeyUp(int key)
{
    if (key >= 0 && key <= 254)
        keyDown[key] = false;
    // A release of key 9 while key 17 is down reaches no widget, and InputChar drops character 9
    // the same way; keyDown is updated first either way.
    if (key == 9 && keyDown[17])
        return true;
    if (focusWidget)
        focusWidget->OnKeyReleased(key);
    return true;
}

bool WidgetManager::InputChar(char c)
{
    if (c == 9 && keyDown[17])
        return true;
    if (focusWidget)
        focusWidget->OnCharTyped(c);
    return true;
}

// ---------------------------------------------------------------- focus and forgetting

void WidgetManager::SetFocusedWidget(Widget* w)
{
    // The old widget hears OnFocusLost while still focused. A null widget or one of another
    // manager leaves nothing focused, and OnFocusGained waits for application focus, which
    // OnAppFocusGained delivers later.
    if (w == focusWidget)
        return;
    if (focusWidget)
        focusWidget->OnFocusLost();
    if (w && w->manager == this) {
        focusWidget = w;
        if (appHasFocus)
            w->OnFocusGained();
    } else {
        focusWidget = nullptr;
    }
}

void WidgetManager::ForgetWidget(Widget* w)
{
    // While tearing down, the pointers are cleared with no callbacks.
    if (tearingDown) {
        for (Widget** held : {&hoverWidget, &pressedWidget, &focusWidget, &modalWidget})
            if (*held == w)
                *held = nullptr;
        if (!pressedWidget)
            heldButtons = 0;
        return;
    }
    // Outside teardown each pointer is cleared before its callback, and buttons held on a
    // forgotten pressed widget are replayed as releases.
    if (w == hoverWidget) {
        hoverWidget = nullptr;
        LeaveWidget(w);
    }
    if (w == pressedWidget) {
        pressedWidget = nullptr;
        uint32_t buttons = heldButtons;
        heldButtons = 0;
        ReleaseButtonsOn(w, buttons);
    }
    if (w == focusWidget) {
        focusWidget = nullptr;
        w->OnFocusLost();
    }
    if (w == modalWidget)
        modalWidget = nullptr;
}

// ---------------------------------------------------------------- modal layering

void WidgetManager::SetModalBase(Widget* m, const FlagMasks& masks)
{
    modalWidget = m;
    belowModalMasks = masks;
    // With no modal widget every attached widget counts as behind it.
    auto behind = [&](Widget* w) { return m ? IsBehind(w, m) : w->manager == this; };
    if (masks.remove & WIDGETFLAGS_ALLOW_MOUSE) {
        if (hoverWidget && behind(hoverWidget)) {
            Widget* old = hoverWidget;
            hoverWidget = nullptr;
            LeaveWidget(old);
        }
        if (pressedWidget && behind(pressedWidget)) {
            Widget* w = pressedWidget;
            uint32_t buttons = heldButtons;
            heldButtons = 0;
            pressedWidget = nullptr;
            ReleaseButtonsOn(w, buttons);
        }
    }
    if ((masks.remove & WIDGETFLAGS_ALLOW_FOCUS) && focusWidget && behind(focusWidget)) {
        Widget* old = focusWidget;
        focusWidget = nullptr;
        old->OnFocusLost();
    }
}

void WidgetManager::PushModalWidget(Widget* m, const FlagMasks& masks)
{
    // The record keeps what this push replaces, for PopModalWidget to restore.
    modalStack.push_back(ModalRecord{m, modalWidget, focusWidget, belowModalMasks});
    SetModalBase(m, masks);
}

void WidgetManager::PushModalWidget(Widget* m)
{
    PushModalWidget(m, defaultBelowModalMasks);
}

void WidgetManager::PopModalWidget(Widget* m)
{
    // Only the top record's widget can be popped; any other call does nothing.
    if (modalStack.empty() || modalStack.back().widget != m)
        return;
    while (!modalStack.empty()) {
        ModalRecord r = modalStack.back();
        // Records whose saved modal is null, apart from the bottom one, are popped in a row.
        // Example: stack A (saved null), B (saved A, cleared when A was detached): popping B
        // restores no modal and goes on, and A's record ends the loop as the last one.
        bool final = r.previousModal != nullptr || modalStack.size() == 1;
        SetModalBase(r.previousModal, r.previousBelowModalMasks);
        // Saved focus comes back only if nothing holds focus after the modal base is restored.
        if (!focusWidget) {
            focusWidget = r.previousFocus;
            if (focusWidget)
                focusWidget->OnFocusGained();
        }
        modalStack.pop_back();
        if (final)
            break;
    }
}

// ---------------------------------------------------------------- application focus

void WidgetManager::OnAppFocusLost()
{
    if (!appHasFocus)
        return;
    // Every key still marked down is released through InputKeyUp in ascending order, so key 9 is
    // released while key 17 is still marked down and is swallowed; heldButtons and pressedWidget
    // are left as they are.
    physicalButtons = 0;
    for (int key = 0; key <= 254; ++key)
        if (keyDown[key])
            InputKeyUp(key);
    // focusWidget is kept and only told it lost focus, so OnAppFocusGained can hand focus back to
    // it.
    appHasFocus = false;
    if (focusWidget)
        focusWidget->OnFocusLost();
}

void WidgetManager::OnAppFocusGained()
{
    if (appHasFocus)
        return;
    appHasFocus = true;
    if (focusWidget)
        focusWidget->OnFocusGained();
}

} // namespace Kivo
