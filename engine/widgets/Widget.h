#pragma once
// A node of the engine's widget tree: a container with visibility, enablement, keyboard focus,
// hover and pressed state, a colour table, hit insets, tab links, the default handlers of every
// event the widget manager delivers, and a few text and number drawing helpers.
#include "engine/graphics/Color.h"
#include "engine/widgets/WidgetContainer.h"

#include <string>
#include <vector>

namespace Kivo {

class Font;
class Image;

struct WidgetInsets {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class Widget : public WidgetContainer {
public:
    Widget();
    // Detaches the widget from its parent first, so that nothing keeps a pointer to it.
    ~Widget() override;

    virtual void OnStackingOrderChanged();
    virtual void SetShown(bool show);
    virtual void SetColorTable(const int32_t (*rgba)[4], int count);
    virtual void SetColorTableRgb(const int32_t (*rgb)[3], int count);
    virtual void SetColorAt(int index, const Color& color);
    virtual const Color& GetColorAt(int index, const Color& fallback);
    virtual const Color& GetColorAt(int index);
    virtual void SetInputDisabled(bool disable);
    virtual void ShowHandCursor(bool show);
    virtual void SetBounds(const Rect& r);
    virtual void SetBounds(int nx, int ny, int nw, int nh);
    virtual void MoveTo(int nx, int ny);
    virtual bool AcceptsFocus();
    virtual void DrawOverlay(Graphics* g, int priority);
    virtual void DrawOverlay(Graphics* g);
    virtual void OnFocusGained();
    virtual void OnFocusLost();
    virtual void OnCharTyped(char c);
    virtual void OnKeyPressed(int key);
    virtual void OnKeyReleased(int key);
    virtual void OnMouseEntered();
    virtual void OnMouseLeft();
    virtual void OnMouseMoved(int mx, int my);
    virtual void OnMouseDown(int mx, int my, int buttonIndex, int clickCount);
    virtual void OnMouseDown(int mx, int my, int clickCode);
    virtual void OnMouseUp(int mx, int my, int buttonIndex, int clickCount);
    virtual void OnMouseUp(int mx, int my, int clickCode);
    virtual void OnMouseUp(int mx, int my);
    virtual void OnMouseDragged(int mx, int my);
    virtual void OnMouseWheel(int delta);
    virtual bool IsPointSolid(int px, int py);
    virtual Rect DrawCenteredLine(Graphics* g, int baseline, const std::string& text, const Color& color,
                                  const Color& shadowColor, WidgetPoint shadowOffset);
    virtual Rect DrawCenteredLine(Graphics* g, int baseline, const std::string& text);
    virtual int DrawJustifiedText(Graphics* g, const std::string& text, int tx, int ty, int tw, int justification,
                                  bool draw, int start, int length);
    virtual int DrawWrappedText(Graphics* g, const Rect& r, const std::string& text, int lineSpacing,
                                int justification);
    virtual int MeasureWrappedTextHeight(Graphics* g, int textWidth, const std::string& text, int lineSpacing);
    virtual int CountDigits(int32_t number);
    virtual void DrawNumberFromStrip(Graphics* g, int32_t number, int nx, int ny, Image* strip, int spacing);
    virtual bool ContainsPoint(int px, int py);
    virtual Rect GetInnerRect();

    bool visible = true;
    bool hitTestable = true;
    bool disabled = false;
    bool hasFocus = false;
    bool buttonHeld = false;
    bool hovered = false;
    bool blendsBehind = false;
    std::vector<Color> colors;
    WidgetInsets insets;
    bool handCursor = false;
    bool wantsFocus = false;
    Widget* tabPrev = nullptr;
    Widget* tabNext = nullptr;
};

} // namespace Kivo
