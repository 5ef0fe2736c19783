/*
 * Keeps the highest cursor request of a mouse move and passes it to the application on
 * ApplyCursor.
 */
#include "framework/gui/CCursorManager.h"

#include "engine/app/KivoAppBase.h"
#include "engine/widgets/WidgetManager.h"

namespace zr {
namespace gui {

void CCursorManager::SetCursor(int cursor, bool force)
{
    if (!mApplication)
        return;
    // A lower unforced request is dropped, e.g. a hand (1) after a text cursor (3).
    if (force || cursor > mRequested)
        mRequested = cursor;
}

void CCursorManager::ApplyCursor()
{
    if (mApplication)
        mApplication->SelectCursor(mRequested);
}

CIntVector CCursorManager::GetMousePos() const
{
    if (!mApplication || !mApplication->GetWidgetManager())
        return CIntVector();
    return CIntVector(mApplication->GetWidgetManager()->mouseX, mApplication->GetWidgetManager()->mouseY);
}

} // namespace gui
} // namespace zr
