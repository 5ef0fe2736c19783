// Draws a template-built window through the application's real display path, headless, and
// keeps the frame as a picture under the build folder for people to look at.
#include "framework/gui/CBaseWindow.h"
#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/lua/CLuaWindow.h"

#include "GuiTestSupport.h"

#include "engine/display/DDImage.h"
#include "engine/display/DDInterface.h"
#include "engine/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zr::gui;

namespace {

uint32_t CelColor(int cel)
{
    static const uint32_t colors[] = {0xFFE04040u, 0xFF40E040u, 0xFF4040E0u, 0xFFE0E040u};
    return colors[cel];
}

using GuiDisplayTest = qvtest::GuiTest;

} // namespace

TEST_F(GuiDisplayTest, TemplateWindowDrawnThroughTheDisplay)
{
    app.Initialize();
    ASSERT_TRUE(app.mInitialized);
    ASSERT_NE(app.mDisplay, nullptr);
    // A panel with a lighter frame, a 4-cel strip (animated), a small badge.
    qvtest::WritePicture(files.File("panel.png"), 120, 90, [](int x, int y) {
        return x < 4 || y < 4 || x >= 116 || y >= 86 ? 0xFFA0B0C0u : 0xFF304050u;
    });
    qvtest::WritePicture(files.File("strip.png"), 128, 32, [](int x, int) { return CelColor(x / 32); });
    qvtest::WritePicture(files.File("badge.png"), 16, 16, [](int x, int y) {
        return (x - 8) * (x - 8) + (y - 8) * (y - 8) < 49 ? 0xFFFFD020u : 0x00000000u;
    });
    LoadImages("<Image id='PANEL' path='panel.png' nopal='1'/>"
               "<Image id='STRIP' path='strip.png' cols='4' anim='loop' framedelay='100' nopal='1'/>"
               "<Image id='BADGE' path='badge.png' nopal='1'/>");
    files.Write("screen.xml",
                "<Templates><frame back='PANEL' moveable='1'/>"
                "<screen inherite='frame' x='40' y='30' width='300' height='200'>"
                "<image_widget id='anim' image='STRIP' x='20' y='20'/>"
                "<image_widget image='BADGE' x='70' y='20' scale='2'/>"
                "<image_widget image='STRIP' x='20' y='80' stop_animation='1' backward_animation='1'/>"
                "<lua_window id='inner' inherite='frame' x='150' y='90' width='120' height='90'/>"
                "</screen></Templates>");
    CLoader loader;
    loader.LoadFile(files.File("screen.xml"));
    CKivoWidgetAgent agent(app.GetWidgetManager());
    auto window = std::make_shared<CLuaWindow>(loader.GetTemplate("screen"), nullptr);
    agent.AddWidget(window);
    auto inner = std::dynamic_pointer_cast<CBaseWindow>(window->GetWidget("inner"));
    ASSERT_NE(inner, nullptr);

    // Two and a half cels in, then the inner window is dragged 60 right and 40 down.
    app.RunUntil(app.fakeNow + 250);
    EXPECT_EQ(std::dynamic_pointer_cast<CImageWidget>(window->GetWidget("anim"))->GetImage().GetCurrentFrame(), 2);
    auto& m = *app.GetWidgetManager();
    m.InputMouseMove(40 + 150 + 60, 30 + 90 + 5);
    m.InputMouseDown(40 + 150 + 60, 30 + 90 + 5, 1);
    m.InputMouseMove(40 + 150 + 120, 30 + 90 + 45);
    m.InputMouseUp(40 + 150 + 120, 30 + 90 + 45, 1);
    EXPECT_EQ(inner->GetRect().mX, 210);
    EXPECT_EQ(inner->GetRect().mY, 130);
    app.mLoaded = true;
    app.RunUntil(app.fakeNow + 1000); // drawn at least once more, and presented

    Kivo::MemoryImage* screen = app.mDisplay->mScreenImage;
    ASSERT_NE(screen, nullptr);
    const uint32_t* bits = screen->GetPixelBits();
    ASSERT_NE(bits, nullptr);
    const int w = screen->GetWidth();
    auto at = [&](int x, int y) { return bits[y * w + x] & 0xFFFFFFu; };
    EXPECT_EQ(at(5, 5), 0u);                      // the agent's black
    EXPECT_EQ(at(41, 31), 0xA0B0C0u);             // the window's frame, stretched as a box
    EXPECT_EQ(at(40 + 150, 30 + 100), 0x304050u); // under the dragged window
    EXPECT_EQ(at(40 + 210 + 1, 30 + 130 + 1), 0xA0B0C0u);
    EXPECT_EQ(at(40 + 20 + 5, 30 + 80 + 5), CelColor(3) & 0xFFFFFFu); // backward and stopped
    EXPECT_EQ(at(40 + 70 + 16, 30 + 20 + 16), 0xFFD020u);             // the badge at twice its size

    EXPECT_TRUE(qvtest::WriteOutputPicture("widgets_window.png", bits, w, screen->GetHeight()));
}
