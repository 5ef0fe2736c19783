/*
 * Answers the Flash control's questions about where it stands and passes its invalidations to the
 * widget as dirty rectangles. Once Detach has run, the answers go on but nothing reaches the
 * widget.
 */
#include "engine/widgets/ControlSite.h"

#include "engine/widgets/FlashWidget.h"

namespace Kivo {

int32_t ControlSite::GetWindowContext(Rect& position, Rect& clip) const
{
    // Bounds are turned into edges: x 10 and width 50 give left 10 and right 60. With no widget, a
    // default TRect is used.
    TRect<int> b = mWidget ? mWidget->GetBounds() : TRect<int>();
    position = {b.mX, b.mY, b.mX + b.mWidth, b.mY + b.mHeight};
    clip = position;
    return kOk;
}

int32_t ControlSite::InvalidateRect(const Rect* rect, bool)
{
    if (mWidget) {
        if (rect) {
            // Passed to the widget in left, top, right, bottom order.
            const int r[4] = {rect->left, rect->top, rect->right, rect->bottom};
            mWidget->OnControlInvalidate(r);
        } else {
            mWidget->OnControlInvalidate(nullptr);
        }
    }
    return kOk;
}

int32_t ControlSite::InvalidateRgn(bool)
{
    if (mWidget)
        mWidget->OnControlInvalidate(nullptr);
    return kOk;
}

} // namespace Kivo
