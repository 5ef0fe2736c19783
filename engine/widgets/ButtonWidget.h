#pragma once
// A push button with a text label, drawn as a plain bevelled frame in the colours of its table
// or from face images, with an optional hover fade. Reports presses, clicks, holding and
// hovering to its listener by button id.
#include "engine/widgets/Widget.h"

#include <string>

namespace Kivo {

class ButtonListener;
class Font;
class Image;

class ButtonWidget : public Widget {
public:
    ButtonWidget(int buttonId, ButtonListener* buttonListener);
    ~ButtonWidget() override;

    virtual void DrawFace(Graphics* g, Image* image, const Rect& rect, int fx, int fy);
    // Keeps a clone of the font (the button's own font may be passed).
    virtual void SetFont(Font* newFont);
    virtual bool IsPressedDown();

    void Update() override;
    void Draw(Graphics* g) override;
    void SetInputDisabled(bool disable) override;
    void OnMouseEntered() override;
    void OnMouseLeft() override;
    void OnMouseMoved(int mx, int my) override;
    using Widget::OnMouseDown;
    using Widget::OnMouseUp;
    void OnMouseDown(int mx, int my, int buttonIndex, int clickCount) override;
    void OnMouseUp(int mx, int my, int buttonIndex, int clickCount) override;

    int id;
    std::string label;
    int labelJustify = 0;
    Font* font = nullptr;
    Image* buttonImage = nullptr;
    Image* overImage = nullptr;
    Image* downImage = nullptr;
    Image* disabledImage = nullptr;
    Rect normalRect, overRect, downRect, disabledRect;
    bool inverted = false;
    bool noDraw = false;
    bool noFrame = false;
    ButtonListener* listener;
    double overAlpha = 0.0;
    double fadeOutSpeed = 0.0;
    double fadeInSpeed = 0.0;

protected:
    // The bevel's top and left edges in one colour, bottom and right in the other.
    void DrawOuterEdges(Graphics* g, const Color& topLeft, const Color& bottomRight);

    bool HasNormalFace() const { return buttonImage || normalRect.mWidth != 0; }
    bool HasOverFace() const { return overImage || overRect.mWidth != 0; }
    bool HasDownFace() const { return downImage || downRect.mWidth != 0; }
    bool HasDisabledFace() const { return disabledImage || disabledRect.mWidth != 0; }
    // Redraw on hover changes only when hovering shows differently.
    void InvalidateForHover();
    // The label font, made on first need.
    void EnsureFont(int pointSize, int charSet);
};

} // namespace Kivo
