/*
 * Test widgets and helpers. RecWidget writes each event it receives as "name:Event" into a Log
 * shared by a test's widgets, so a test can compare Join(log) with one expected string. It calls
 * the base Widget for updates, presses, releases, key presses and focus changes, so the widget's
 * own handling still runs. RecListener logs button callbacks, and FixedFont gives fixed metrics.
 */
#pragma once
// Widgets that write every event they receive into a shared log, and a few helpers.
#include "engine/graphics/Font.h"
#include "engine/widgets/ButtonListener.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"

#include <string>
#include <vector>

namespace qvtest {

using Log = std::vector<std::string>;

inline std::string Str(const char* what, int a, int b)
{
    // Str("Move", 5, 5) gives "Move(5,5)".
    return std::string(what) + "(" + std::to_string(a) + "," + std::to_string(b) + ")";
}

class RecWidget : public Kivo::Widget {
public:
    RecWidget(Log* logTo, std::string widgetName, int wx = 0, int wy = 0, int ww = 0, int wh = 0)
        : log(logTo), name(std::move(widgetName))
    {
        // Fields are set directly rather than through SetBounds, so construction neither
        // invalidates nor moves any hover.
        x = wx;
        y = wy;
        width = ww;
        height = wh;
    }

    // The log must outlive the widget; the name prefix keeps one log readable across widgets.
    void Note(const std::string& s) { log->push_back(name + ":" + s); }

    void Update() override
    {
        // The hook runs last and may detach or move the widget.
        Widget::Update();
        Note("Update");
        if (onUpdate)
            onUpdate(this);
    }
    void Draw(Kivo::Graphics*) override { Note("Draw"); }
    void OnMouseEntered() override { Note("Enter"); }
    void OnMouseLeft() override { Note("Leave"); }
    void OnMouseMoved(int mx, int my) override { Note(Str("Move", mx, my)); }
    void OnMouseDown(int mx, int my, int code) override
    {
        Note(Str("Down", mx, my) + std::to_string(code));
        // The entry is written first; the base handler then decodes the code into button and click
        // count.
        Widget::OnMouseDown(mx, my, code);
    }
    void OnMouseUp(int mx, int my, int code) override
    {
        Note(Str("Up", mx, my) + std::to_string(code));
        Widget::OnMouseUp(mx, my, code);
    }
    void OnMouseDragged(int mx, int my) override { Note(Str("Drag", mx, my)); }
    void OnMouseWheel(int d) override { Note("Wheel" + std::to_string(d)); }
    void OnKeyPressed(int k) override
    {
        Note("Key" + std::to_string(k));
        Widget::OnKeyPressed(k);
    }
    void OnKeyReleased(int k) override { Note("KeyUp" + std::to_string(k)); }
    void OnCharTyped(char c) override { Note("Char" + std::to_string(int(c))); }
    void OnFocusGained() override
    {
        Widget::OnFocusGained();
        Note("Focus");
    }
    void OnFocusLost() override
    {
        Widget::OnFocusLost();
        Note("Blur");
    }
    // A hollow widget is solid only left of its middle: at width 100 it takes x 30 but lets x 80
    // through.
    bool IsPointSolid(int px, int) override { return !hollow || px < width / 2; }

    Log* log;
    std::string name;
    bool hollow = false; // the right half lets the mouse through
    // A plain function pointer, so only lambdas without captures fit.
    void (*onUpdate)(RecWidget*) = nullptr;
};

class RecListener : public Kivo::ButtonListener {
public:
    using ButtonListener::OnButtonPressed;
    void OnButtonPressed(int id) override { log.push_back("Pressed" + std::to_string(id)); }
    void OnButtonClicked(int id) override { log.push_back("Clicked" + std::to_string(id)); }
    void OnButtonHeld(int id) override { log.push_back("Held" + std::to_string(id)); }
    void OnButtonHoverBegin(int id) override { log.push_back("HoverBegin" + std::to_string(id)); }
    void OnButtonHoverEnd(int id) override { log.push_back("HoverEnd" + std::to_string(id)); }
    Log log;
};

// A font of fixed metrics: every character 7 pixels wide; draws nothing.
class FixedFont : public Kivo::Font {
public:
    FixedFont(int ascent, int height, int padding = 0)
    {
        mAscent = ascent;
        mHeight = height;
        mAscentPadding = padding;
    }
    // Seven pixels per byte: "abc" is 21 wide.
    int StringWidth(const std::string& text) override { return int(text.size()) * 7; }
    Kivo::Font* Clone() override { return new FixedFont(*this); }
};

inline std::string Join(const Log& log)
{
    std::string s;
    for (const std::string& e : log)
        s += (s.empty() ? "" : " ") + e;
    return s;
}

} // namespace qvtest
