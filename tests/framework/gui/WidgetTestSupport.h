#pragma once
// Widget tests on a headless application: a fixed-width image font "FONT" (the printable ASCII
// characters but quotes and backslash, each 6 pixels wide, height 10, ascent 8, drawn as a small
// block so frames show where text lies), a root agent on the application's widget manager, and a
// window that records the actions its children report.
#include "GuiTestSupport.h"

#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/gui/CLoader.h"
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <memory>
#include <string>
#include <vector>

namespace qvtest {

// Width, height and ascent of every character of the test font.
constexpr int kGlyphWidth = 6;
constexpr int kGlyphHeight = 10;
constexpr int kGlyphAscent = 8;

// A composition that writes each action it gets as "action:sender-id".
class ActionLog : public zr::gui::CWidgetComposition {
public:
    explicit ActionLog(const std::string& id = "log") : CWidgetComposition(id, 0) { }
    void OnAction(const std::string& action, zr::gui::CBaseWidget* sender) override
    {
        if (sender)
            actions.push_back(action + ":" + sender->GetId());
    }
    // The actions so far, joined by blanks; the log is emptied.
    std::string Take()
    {
        std::string s;
        for (const std::string& a : actions)
            s += (s.empty() ? "" : " ") + a;
        actions.clear();
        return s;
    }
    std::vector<std::string> actions;
};

// An opaque black picture that widgets are drawn on, with the box around what they lit.
class Canvas {
public:
    Canvas(int w, int h)
    {
        image.ResetToSize(w, h);
        Clear();
    }
    void Clear()
    {
        Kivo::Graphics g(&image);
        g.SetColor(Kivo::Color(0, 0, 0, 255));
        g.FillRect(0, 0, image.GetWidth(), image.GetHeight());
        image.UpdateAlphaFlags();
    }
    template <class W> Canvas& Draw(W& widget)
    {
        Kivo::Graphics g(&image);
        widget.Draw(&g);
        return *this;
    }
    uint32_t At(int x, int y) { return image.GetPixelBits()[y * image.GetWidth() + x] & 0xFFFFFFu; }
    // The smallest rectangle holding every pixel that is not black; empty when none is lit.
    Kivo::Rect Lit()
    {
        int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (At(x, y) != 0) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        return x1 < 0 ? Kivo::Rect() : Kivo::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }

    Kivo::MemoryImage image;
};

// A 16 x 100 scroll track, a 16 x 20 thumb and 16 x 16 end buttons (four states side by side).
inline void WriteScrollParts(TempDir& dir)
{
    WritePicture(dir.File("track.png"), 16, 100, [](int, int) { return 0xFF303030u; });
    WritePicture(dir.File("thumb.png"), 64, 20, [](int x, int) { return 0xFF606060u + uint32_t(x / 16); });
    WritePicture(dir.File("up.png"), 64, 16, [](int, int) { return 0xFF909090u; });
    WritePicture(dir.File("down.png"), 64, 16, [](int, int) { return 0xFFA0A0A0u; });
}
inline constexpr const char* kScrollImages =
    "<Image id='TRACK' path='track.png' nopal='1'/><Image id='THUMB' path='thumb.png' nopal='1'/>"
    "<Image id='UP' path='up.png' nopal='1'/><Image id='DOWN' path='down.png' nopal='1'/>";

class WidgetTest : public GuiTest {
protected:
    WidgetTest()
    {
        agent = std::make_shared<zr::gui::CKivoWidgetAgent>(app.GetWidgetManager());
        window = std::make_shared<ActionLog>();
        window->Resize(800, 600);
        agent->AddWidget(window);
    }
    ~WidgetTest() override
    {
        window.reset();
        agent.reset();
    }

    // The descriptor of the test font (its picture is "font.png").
    static std::string FontDescriptor()
    {
        // Quotes and the backslash are left out: the descriptor language quotes with them.
        std::string chars, widths;
        for (int c = 32; c < 127; ++c) {
            if (c == '"' || c == '\'' || c == '\\')
                continue;
            chars += std::string("'") + char(c) + "' ";
            widths += std::to_string(kGlyphWidth) + ' ';
        }
        return "SetDefaultPointSize 10;\n"
               "Define Widths (" +
            widths +
            ");\n"
            "CreateHorzSpanRectList Rects (0 0 0 " +
            std::to_string(kGlyphHeight) +
            ") Widths;\n"
            "CreateLayer Main;\n"
            "LayerSetImage Main 'font.png';\n"
            "LayerSetImageMap Main (" +
            chars +
            ") Rects;\n"
            "LayerSetCharWidths Main (" +
            chars +
            ") Widths;\n"
            "LayerSetAscent Main " +
            std::to_string(kGlyphAscent) +
            ";\n"
            "LayerSetHeight Main " +
            std::to_string(kGlyphHeight) +
            ";\n"
            "LayerSetPointSize Main 10;\n";
    }

    // The font resource "FONT" plus the given Image (and Font) elements, as the group "Test".
    void LoadResources(const std::string& images)
    {
        files.Write("font.txt", FontDescriptor());
        // Each glyph a 4 x 6 block above the baseline; the space stays empty.
        WritePicture(files.File("font.png"), 92 * kGlyphWidth, kGlyphHeight, [](int x, int y) {
            const bool space = x < kGlyphWidth;
            const int gx = x % kGlyphWidth;
            return !space && gx >= 1 && gx <= 4 && y >= 2 && y < kGlyphAscent ? 0xFFFFFFFFu : 0x00000000u;
        });
        LoadImages("<Font id='FONT' path='font.txt'/>" + images);
    }

    // Input through the engine's widget manager, as the application's window feeds it.
    Kivo::WidgetManager& input() { return *app.GetWidgetManager(); }
    void Click(int x, int y)
    {
        input().InputMouseMove(x, y);
        input().InputMouseDown(x, y, 1);
        input().InputMouseUp(x, y, 1);
    }
    void Tick() { app.UpdateFrame(); }

    // A widget of kind W made from the loader's template name, added to the log window.
    template <class W> std::shared_ptr<W> AddFromTemplate(const zr::gui::CLoader& loader, const std::string& name)
    {
        auto w = std::make_shared<W>(loader.GetTemplate(name));
        window->AddWidget(w);
        return w;
    }

    std::shared_ptr<zr::gui::CKivoWidgetAgent> agent;
    std::shared_ptr<ActionLog> window;
};

} // namespace qvtest
