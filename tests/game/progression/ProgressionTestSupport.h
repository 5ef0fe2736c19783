#pragma once
// A headless application with small pictures for the progression widgets (solid squares in known
// colours, strips of a world, the five states of a shop button side by side), the constants the
// widgets read, a recorder of message boxes and of the sounds the widgets ask for, and a canvas
// to draw into. The tuning and the amulet catalogue are put back afterwards.
#include "framework/gui/GuiTestSupport.h"
#include "common/ShownMessages.h"

#include "game/core/CConstants.h"
#include "game/progression/CAmulet.h"
#include "game/progression/CAmuletPlace.h"
#include "game/progression/CGodPlace.h"
#include "game/progression/CLifeScene.h"
#include "game/progression/CSatisfactionView.h"
#include "game/progression/ProgressionServices.h"

#include "framework/gui/CLoader.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;

class ProgressionTest : public GuiTest {
protected:
    ProgressionTest()
    {
        auto solid = [](uint32_t c) { return [c](int, int) { return c; }; };
        WritePicture(files.File("red.png"), 20, 20, solid(kRed));
        WritePicture(files.File("blue.png"), 20, 20, solid(kBlue));
        WritePicture(files.File("green.png"), 8, 8, solid(kGreen));
        WritePicture(files.File("sky.png"), 60, 20, [](int x, int) { return 0xFF000000u | uint32_t(x * 4); });
        WritePicture(files.File("strip.png"), 40, 10, solid(0xFF808080u));
        WritePicture(files.File("live.png"), 40, 10, solid(kGreen));
        WritePicture(files.File("bar.png"), 100, 10, solid(kBlue));
        WritePicture(files.File("slider.png"), 10, 16, solid(0xFFFFFFFFu));
        WritePicture(files.File("glow.png"), 20, 20, solid(0xFF404040u));
        // Five cels of 10 x 12: each state's cel has its own colour in the red channel.
        WritePicture(files.File("states.png"), 50, 12,
                     [](int x, int) { return 0xFF000000u | uint32_t(x / 10 + 1) << 16; });
        LoadImages("<Image id='RED' path='red.png' nopal='1'/><Image id='BLUE' path='blue.png' nopal='1'/>"
                   "<Image id='GREEN' path='green.png' nopal='1'/><Image id='SKY' path='sky.png' nopal='1'/>"
                   "<Image id='STRIP' path='strip.png' nopal='1'/><Image id='LIVE' path='live.png' nopal='1'/>"
                   "<Image id='BAR' path='bar.png' nopal='1'/><Image id='SLIDER' path='slider.png' nopal='1'/>"
                   "<Image id='GLOW' path='glow.png' nopal='1'/><Image id='STATES' path='states.png' nopal='1'/>");
        LoadConstants("<constant group='amulet_place' name='score_up_speed' value='0.5'/>"
                      "<constant group='amulet_place' name='score_down_speed' value='2'/>"
                      "<constant group='amulet_place' name='show_time' value='1'/>"
                      "<constant group='god_place' name='dark' value='40'/>"
                      "<constant group='god_place' name='gray' value='70'/>"
                      "<constant group='god_place' name='flash' value='20'/>"
                      "<constant group='god_place' name='aflashperiod' value='1000'/>"
                      "<constant group='god_place' name='bflashperiod' value='500'/>"
                      "<constant group='god_place' name='satchangespeed' value='10'/>"
                      "<constant group='god_place' name='highlight_color' value='255 255 255 255'/>"
                      "<constant group='life_scene' name='from_speed' value='400'/>"
                      "<constant group='life_scene' name='to_speed' value='400'/>"
                      "<constant group='life_scene' name='dark_alpha' value='128'/>"
                      "<constant group='life_scene' name='darken_time' value='1000'/>"
                      "<constant group='life_scene' name='melt_time' value='1000'/>"
                      "<constant group='satisfaction' name='satchangespeed' value='20'/>"
                      "<constant group='satisfaction' name='glowsatisfaction' value='80'/>"
                      "<constant group='satisfaction' name='flashsatisfaction' value='20'/>"
                      "<constant group='satisfaction' name='aflashperiod' value='1000'/>"
                      "<constant group='satisfaction' name='bflashperiod' value='500'/>"
                      "<constant group='satisfaction' name='alphavar' value='40'/>"
                      "<constant group='satisfaction' name='glow_period' value='1000'/>");
        kx::SetProgressionSoundPlayer([this](const std::string& id) { sounds += id + ";"; });
    }
    ~ProgressionTest() override
    {
        kx::SetProgressionSoundPlayer(nullptr);
        kx::CAmulet::ResetCatalogue();
        kx::CAmuletPlace::GetTuning() = {};
        kx::CGodPlace::GetTuning() = {};
        kx::CLifeScene::GetTuning() = {};
        kx::CSatisfactionView::GetTuning() = {};
    }

    // Loads constants rows over the values held (and runs the groups' callbacks).
    void LoadConstants(std::string rows)
    {
        std::string xml = "<data>" + rows + "</data>";
        std::replace(xml.begin(), xml.end(), '\'', '"');
        files.Write("constants.xml", xml);
        kx::CConstants::Instance().Load(files.File("constants.xml"));
    }
    // A template file with one top-level template; single quotes stand for double ones.
    const zr::gui::CLoader::CTemplate* Template(std::string xml, const std::string& name)
    {
        std::replace(xml.begin(), xml.end(), '\'', '"');
        const std::string file = "t" + std::to_string(++templateFiles) + ".xml";
        files.Write(file, "<templates>" + xml + "</templates>");
        loader.LoadFile(files.File(file));
        const zr::gui::CLoader::CTemplate* t = loader.GetTemplate(name);
        EXPECT_TRUE(t != nullptr) << name;
        return t;
    }
    // The texts of the boxes shown since the last call.
    std::string Messages() { return qvtest::Messages(messages); }
    std::string Sounds()
    {
        std::string s = sounds;
        sounds.clear();
        return s;
    }
    // Steps of 10 ms, as the root agent sends them.
    template <class W> static void Run(W& widget, float ms)
    {
        for (; ms > 0.5f; ms -= 10)
            widget.Update(10);
    }
    // A black canvas of w x h the widget is drawn into.
    static std::unique_ptr<Kivo::MemoryImage> DrawOn(zr::gui::CBaseWidget& widget, int w, int h)
    {
        auto canvas = std::make_unique<Kivo::MemoryImage>();
        canvas->ResetToSize(w, h);
        std::fill(canvas->GetPixelBits(), canvas->GetPixelBits() + w * h, 0xFF000000u);
        canvas->MarkBitsChanged();
        Kivo::Graphics g(canvas.get());
        widget.Draw(&g);
        return canvas;
    }
    static uint32_t Pixel(Kivo::MemoryImage& image, int x, int y)
    {
        return image.GetPixelBits()[y * image.GetWidth() + x] | 0xFF000000u;
    }
    // Equal channel by channel within tolerance.
    static ::testing::AssertionResult Close(uint32_t actual, uint32_t expected, int tolerance = 4)
    {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
            if (a - e > tolerance || e - a > tolerance)
                return ::testing::AssertionFailure() << std::hex << actual << " is not close to " << expected;
        }
        return ::testing::AssertionSuccess();
    }

    zr::gui::CLoader loader;
    int templateFiles = 0;
    plat::MessageRecorder messages;
    std::string sounds;
};

} // namespace qvtest
