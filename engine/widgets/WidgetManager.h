#pragma once
// Root of the engine's widget tree: routes input, runs the update pass and draws dirty widgets.
#include "engine/graphics/TRect.h"

#include <cstdint>

namespace Kivo {

class KivoAppBase;
class Image;
class Widget;

class WidgetManager {
public:
    explicit WidgetManager(KivoAppBase* app);
    virtual ~WidgetManager();

    bool UpdateWidgets();
    bool UpdateWidgetsInterpolated(float fraction);
    bool DrawDirtyWidgets();

    void SetInputMapping(const TRect<int>& displayRect, const TRect<int>& inputRect);
    void MapInputPoint(int& x, int& y) const;

    bool InputMouseMove(int x, int y);
    bool InputMouseDrag(int x, int y);
    bool InputMouseDown(int x, int y, int clickCode);
    bool InputMouseUp(int x, int y, int clickCode);
    bool InputMouseExit(int x, int y);
    void InputMouseWheel(int32_t delta);
    bool InputKeyDown(int key);
    bool InputKeyUp(int key);
    bool InputChar(char c);

    void OnAppFocusGained();
    void OnAppFocusLost();
    void ReleaseHeldButtons();
    bool IsLeftButtonHeld() const { return (physicalButtons & 1) != 0; }

    void InvalidateAll();
    void OnSystemColorsChangedTree();
    void AttachChild(Widget* widget);
    void DetachChild(Widget* widget);

    KivoAppBase* mApp;
    Image* screenImage = nullptr;
    TRect<int> displayRect;
    TRect<int> inputRect;
    int width = 0;
    int height = 0;
    bool keyDown[256] = {};
    int mouseX = 0;
    int mouseY = 0;
    // Bits 1 left, 2 right, 4 middle.
    int physicalButtons = 0;
    bool appHasFocus = true;
    bool dirty = false;
};

} // namespace Kivo
