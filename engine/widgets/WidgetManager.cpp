#include "engine/widgets/WidgetManager.h"

#include "engine/widgets/Widget.h"

namespace Kivo {
namespace {

int ButtonBit(int clickCode)
{
    switch (clickCode) {
    case 1: case 2: return 1;
    case -1: case -2: return 2;
    case 3: return 4;
    default: return 0;
    }
}

} // namespace

WidgetManager::WidgetManager(KivoAppBase* app) : mApp(app) {}

WidgetManager::~WidgetManager() = default;

bool WidgetManager::UpdateWidgets()
{
    return dirty;
}

bool WidgetManager::UpdateWidgetsInterpolated(float)
{
    return dirty;
}

bool WidgetManager::DrawDirtyWidgets()
{
    return false;
}

void WidgetManager::SetInputMapping(const TRect<int>& d, const TRect<int>& i)
{
    displayRect = d;
    inputRect = i;
    width = d.mWidth + 2 * d.mX;
    height = d.mHeight + 2 * d.mY;
}

void WidgetManager::MapInputPoint(int& x, int& y) const
{
    const TRect<int>& d = displayRect;
    const TRect<int>& i = inputRect;
    if (i.mWidth == 0 || i.mHeight == 0)
        return;
    x = int((int64_t(x) - i.mX) * d.mWidth / i.mWidth + d.mX);
    y = int((int64_t(y) - i.mY) * d.mHeight / i.mHeight + d.mY);
}

bool WidgetManager::InputMouseMove(int x, int y)
{
    mouseX = x;
    mouseY = y;
    return true;
}

bool WidgetManager::InputMouseDrag(int x, int y)
{
    return InputMouseMove(x, y);
}

bool WidgetManager::InputMouseDown(int x, int y, int clickCode)
{
    physicalButtons |= ButtonBit(clickCode);
    return InputMouseMove(x, y);
}

bool WidgetManager::InputMouseUp(int x, int y, int clickCode)
{
    physicalButtons &= ~ButtonBit(clickCode);
    return InputMouseMove(x, y);
}

bool WidgetManager::InputMouseExit(int, int)
{
    return true;
}

void WidgetManager::InputMouseWheel(int32_t) {}

bool WidgetManager::InputKeyDown(int key)
{
    if (key >= 0 && key < 256)
        keyDown[key] = true;
    return true;
}

bool WidgetManager::InputKeyUp(int key)
{
    if (key >= 0 && key < 256)
        keyDown[key] = false;
    return true;
}

bool WidgetManager::InputChar(char)
{
    return true;
}

void WidgetManager::OnAppFocusGained()
{
    appHasFocus = true;
}

void WidgetManager::OnAppFocusLost()
{
    appHasFocus = false;
}

void WidgetManager::ReleaseHeldButtons()
{
    physicalButtons = 0;
}

void WidgetManager::InvalidateAll()
{
    dirty = true;
}

void WidgetManager::OnSystemColorsChangedTree() {}

void WidgetManager::AttachChild(Widget*) {}

void WidgetManager::DetachChild(Widget*) {}

} // namespace Kivo
