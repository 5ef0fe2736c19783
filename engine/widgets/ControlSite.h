#pragma once
// The Flash control's view of its host: it tells the control where it stands, refuses it a window,
// a device context and the mouse capture, and turns its invalidations into the widget's dirty
// rectangle. The answers are the fixed result codes the control expects.
#include "engine/graphics/TRect.h"

#include <cstdint>

namespace Kivo {

class FlashWidget;

class ControlSite {
public:
    enum : int32_t {
        kOk = 0,
        kFalse = 1,
        kNotImpl = static_cast<int32_t>(0x80004001u),
        kNoInterface = static_cast<int32_t>(0x80004002u),
        kFail = static_cast<int32_t>(0x80004005u),
        kInvalidArg = static_cast<int32_t>(0x80070057u),
    };
    // Left, top, right, bottom, as the control reports rectangles.
    struct Rect {
        int left, top, right, bottom;
    };

    explicit ControlSite(FlashWidget* widget) : mWidget(widget) { }
    // The widget is going: later calls from the control reach nothing.
    void Detach() { mWidget = nullptr; }

    int32_t GetWindow() const { return kFail; }
    int32_t ContextSensitiveHelp() const { return kOk; }
    int32_t CanInPlaceActivate() const { return kOk; }
    int32_t OnInPlaceActivate() const { return kOk; }
    int32_t OnUIActivate() const { return kOk; }
    // Position and clip rectangle: both the widget's bounds.
    int32_t GetWindowContext(Rect& position, Rect& clip) const;
    int32_t Scroll() const { return kOk; }
    int32_t OnUIDeactivate() const { return kOk; }
    int32_t OnInPlaceDeactivate() const { return kOk; }
    int32_t DiscardUndoState() const { return kOk; }
    int32_t DeactivateAndUndo() const { return kOk; }
    int32_t OnPosRectChange() const { return kOk; }
    int32_t OnInPlaceActivateEx() const { return kOk; }
    int32_t OnInPlaceDeactivateEx() const { return kOk; }
    int32_t RequestUIActivate() const { return kFalse; }
    int32_t CanWindowlessActivate() const { return kOk; }
    int32_t GetCapture() const { return kFalse; }
    int32_t SetCapture() const { return kFalse; }
    int32_t GetFocus() const { return kOk; }
    int32_t SetFocus() const { return kOk; }
    int32_t GetDC() const { return kInvalidArg; }
    int32_t ReleaseDC() const { return kInvalidArg; }
    // Null for the whole widget; the erase flag is ignored.
    int32_t InvalidateRect(const Rect* rect, bool erase);
    int32_t InvalidateRgn(bool erase);
    int32_t ScrollRect() const { return kOk; }
    int32_t AdjustRect(const Rect* rect) const { return rect ? kOk : kInvalidArg; }
    int32_t OnDefWindowMessage() const { return kFalse; }
    int32_t SaveObject() const { return kOk; }
    int32_t GetMoniker() const { return kNotImpl; }
    int32_t GetContainer() const { return kNoInterface; }
    int32_t ShowObject() const { return kNotImpl; }
    int32_t OnShowWindow() const { return kNotImpl; }
    int32_t RequestNewObjectLayout() const { return kNotImpl; }

private:
    FlashWidget* mWidget;
};

} // namespace Kivo
