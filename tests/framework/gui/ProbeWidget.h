/*
 * Every handler formats its arguments into one entry and hands it to Note, which appends "id.entry
 * " to whatever string mLog points at, so a test reads the exact order of calls from one string.
 * Widgets built directly get their log pointer as an argument, while widgets built from a template
 * copy sTemplateLog when they are constructed, so it must be set before loading. MouseDown and
 * DoubleClick return takesPress, and the hooks run after the call has been logged.
 */
#pragma once
// A widget that writes every call it gets into a log ("id.Event(args) "), fills its rectangle
// with its colour when drawn, and can run a hook from its update or mouse handlers.
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/Color.h"
#include "engine/graphics/Graphics.h"

#include <functional>
#include <memory>
#include <string>

namespace qvtest {

class ProbeWidget : public zr::gui::CBaseWidget {
public:
    ProbeWidget(const std::string& id, uint32_t layer, std::string* log) : CBaseWidget(id, layer), mLog(log) { }
    // The pointer is copied here, so changing sTemplateLog later does not redirect widgets that
    // already exist.
    explicit ProbeWidget(const zr::gui::CLoader::CTemplate* t) : mLog(sTemplateLog) { LoadFromTemplate(t); }

    void Draw(Kivo::Graphics* g) override
    {
        Note("Draw");
        g->SetColor(color);
        // The float rectangle is truncated to whole pixels.
        g->FillRect(int(GetRect().mX), int(GetRect().mY), int(GetRect().mWidth), int(GetRect().mHeight));
    }
    void Update(float elapsed) override
    {
        Note("Update(" + Num(elapsed) + ")");
        // The hook runs after the note, so anything it causes appears later in the log.
        if (onUpdate)
            onUpdate();
    }
    void UpdateFrame(float elapsed) override { Note("UpdateFrame(" + Num(elapsed) + ")"); }
    void CharInput(char c, int mods) override { Note(std::string("Char(") + c + "," + std::to_string(mods) + ")"); }
    void KeyDown(int key, int mods) override
    {
        Note("KeyDown(" + std::to_string(key) + "," + std::to_string(mods) + ")");
    }
    void KeyUp(int key, int mods) override { Note("KeyUp(" + std::to_string(key) + "," + std::to_string(mods) + ")"); }
    void MouseMove(int x, int y) override
    {
        Note("Move(" + std::to_string(x) + "," + std::to_string(y) + ")");
        if (onMove)
            onMove();
    }
    void MouseDrag(int x, int y) override { Note("Drag(" + std::to_string(x) + "," + std::to_string(y) + ")"); }
    bool MouseDown(int x, int y, int button, int mods) override
    {
        Note("Down(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(button) + "," +
             std::to_string(mods) + ")");
        return takesPress;
    }
    void MouseUp(int x, int y, int button) override
    {
        Note("Up(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(button) + ")");
        if (onMouseUp)
            onMouseUp();
    }
    bool DoubleClick(int x, int y) override
    {
        Note("Double(" + std::to_string(x) + "," + std::to_string(y) + ")");
        return takesPress;
    }
    void MouseWheel(int delta) override { Note("Wheel(" + std::to_string(delta) + ")"); }
    void OnHide(bool hide) override { Note(hide ? "OnHide(1)" : "OnHide(0)"); }

    // Where widgets made from templates write.
    static inline std::string* sTemplateLog = nullptr;

    bool takesPress = false;
    Kivo::Color color{255, 255, 255, 255};
    std::function<void()> onUpdate, onMove, onMouseUp;

private:
    // Trims trailing zeros so logs stay short: 0.5f gives "0.500000", then "0.5"; 2.0f gives
    // "2.000000", then "2.", then "2"; 0.0f ends as "0".
    static std::string Num(float v)
    {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    }
    void Note(const std::string& what)
    {
        // With a null log, calls are silently dropped.
        if (mLog)
            *mLog += GetId() + "." + what + " ";
    }

    std::string* mLog;
};

} // namespace qvtest
