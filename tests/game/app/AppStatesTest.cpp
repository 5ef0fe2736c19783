// The application states, the loading screen and the layer widget: their scripts' calls, their
// timing and their saved forms.
#include "GameAppTestSupport.h"
#include "common/LuaCalls.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ResourceManager.h"
#include "framework/gui/CLoader.h"
#include "framework/serialization/ArchiveExport.h"
#include "game/app/CAfterLoadQueue.h"
#include "game/app/CGame.h"
#include "game/app/CLoading.h"
#include "game/app/CLuaLayerWidget.h"
#include "game/app/CMainMenu.h"
#include "platform/ui/MessageSink.h"

#include "framework/gui/GuiTestSupport.h"
#include "framework/gui/ProbeWidget.h"

#include <boost/serialization/shared_ptr.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

// Writes the object through the save archive into a binary string, then reads it back into a new
// shared pointer, so the result is a separate object built only from its saved form.
template <class T> std::shared_ptr<T> RoundTrip(const std::shared_ptr<T>& object)
{
    std::ostringstream os(std::ios::binary);
    {
        // The inner scope ends the output archive before os.str() is taken, so everything it
        // writes is in the string the input archive reads.
        zr::serialization::CSaveOArchive oa(os);
        oa << object;
    }
    std::istringstream is(os.str(), std::ios::binary);
    zr::serialization::CSaveIArchive ia(is);
    std::shared_ptr<T> copy;
    ia >> copy;
    return copy;
}

// Both screen templates name an "init" handler that notes the window's id, and each script
// function the states call notes its arguments, so Calls() shows which calls happened and in what
// order.
class StateObjectsTest : public qvtest::GameAppTest {
protected:
    StateObjectsTest()
    {
        folders.Write("states.xml",
                      "<T><game_screen id='game'><handler action='init' function='on_init'/></game_screen>"
                      "<menu_screen id='menu'><handler action='init' function='on_init'/></menu_screen></T>");
        loader.LoadFile("states.xml");
        qvtest::DefineLuaNote(app.GetLua().GetLuaState());
        app.Lua("function on_init(w, a, s) note('init:' .. w:GetId()) end\n"
                "function init_and_start_game(g, p) note('start:' .. g:GetId() .. ':' .. p:GetLives()) end\n"
                "function init_game(g, p) note('init_game:' .. g:GetId() .. ':' .. p:GetLives()) end\n"
                "function on_game_focus(f) note('focus:' .. tostring(f)) end\n"
                "function on_layer(w, a, s) note(a .. ':' .. s:GetId()) end");
    }
    // Calling Calls() alone throws away the notes so far, which the tests do before the step they
    // check.
    std::string Calls() { return qvtest::TakeLuaCalls(app.GetLua().GetLuaState()); }

    zr::gui::CLoader loader{false};
};

} // namespace

TEST_F(StateObjectsTest, AGameStartsOnceWithItsPlayer)
{
    auto game = std::make_shared<kx::CGame>(loader.GetTemplate("game_screen"), &app.GetLua());
    // The template's "init" handler is read after the window's own "init" went out.
    EXPECT_EQ(Calls(), "start:game:3;");
    // The "3" above is the lives of a fresh player, as passed to init_and_start_game.
    EXPECT_TRUE(game->IsNeedSaving());
    // A reload of the template rebuilds the window without starting the game again.
    game->LoadFromTemplate(loader.GetTemplate("game_screen"));
    EXPECT_EQ(Calls(), "");
    // Losing and regaining focus reach on_game_focus with false, then true, in that order.
    game->LostFocus();
    game->GotFocus();
    EXPECT_EQ(Calls(), "focus:false;focus:true;");

    // Without a machine nothing is called.
    kx::CGame silent(loader.GetTemplate("game_screen"), nullptr);
    silent.GotFocus();
    EXPECT_EQ(Calls(), "");
}

TEST_F(StateObjectsTest, TheMenuReportsInitOnceBuilt)
{
    auto menu = std::make_shared<kx::CMainMenu>(loader.GetTemplate("menu_screen"), &app.GetLua());
    EXPECT_EQ(Calls(), "init:menu;");
    EXPECT_FALSE(menu->IsNeedSaving());
}

TEST_F(StateObjectsTest, APauseCounterHasNoLowerLimit)
{
    kx::CAppState state(nullptr, zr::gui::CImage(), "s", 0);
    // The counter starts at 0: a release takes it to -1, and it needs two pauses to go above 0.
    state.SetPause(false);
    EXPECT_FALSE(state.IsPaused()); // -1
    state.SetPause(true);
    EXPECT_FALSE(state.IsPaused()); // 0: a pause only undid the extra release
    state.SetPause(true);
    EXPECT_TRUE(state.IsPaused());
}

TEST_F(StateObjectsTest, AReadBackGameCallsInitGameOnceTheLoadIsDone)
{
    auto game = std::make_shared<kx::CGame>(loader.GetTemplate("game_screen"), &app.GetLua());
    // Lives, pause and saving flag are set to values other than the new game's, so the copy shows
    // which of them were saved.
    game->GetPlayer().SetLives(7);
    game->SetPause(true);
    game->SetNeedSaving(false);
    Calls();
    std::shared_ptr<kx::CAppState> copy;
    {
        // While this queue exists, a game read back holds its init_game call in it until Run.
        kx::CAfterLoadQueue queue;
        copy = RoundTrip(std::shared_ptr<kx::CAppState>(game));
        EXPECT_EQ(Calls(), ""); // held back until the whole save is in
        queue.Run();
    }
    EXPECT_EQ(Calls(), "init_game:game:7;");
    auto loaded = std::dynamic_pointer_cast<kx::CGame>(copy);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetPlayer().GetLives(), 7);
    EXPECT_TRUE(loaded->IsPaused());
    EXPECT_TRUE(loaded->IsNeedSaving()); // not saved: on again
    EXPECT_EQ(loaded->GetLua(), &app.GetLua());

    // Read outside a game load (no queue), the call comes at once; a dropped queue runs nothing.
    RoundTrip(std::shared_ptr<kx::CAppState>(game));
    EXPECT_EQ(Calls(), "init_game:game:7;");
    {
        // This queue is destroyed without Run, so the call it held never happens.
        kx::CAfterLoadQueue dropped;
        RoundTrip(std::shared_ptr<kx::CAppState>(game));
    }
    EXPECT_EQ(Calls(), "");
}

TEST_F(StateObjectsTest, MenusAndLayerWidgetsReadBack)
{
    auto menu = std::make_shared<kx::CMainMenu>(loader.GetTemplate("menu_screen"), &app.GetLua());
    // Layer 4 and a size are set so the read-back widget's layer and its parent link can be
    // checked against the copy.
    auto layer = std::make_shared<kx::CLuaLayerWidget>("layer", 4);
    layer->Resize(10, 10);
    menu->AddWidget(layer);
    Calls();
    auto copy = std::dynamic_pointer_cast<kx::CMainMenu>(RoundTrip(std::shared_ptr<kx::CAppState>(menu)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Calls(), ""); // a menu read back is not set up again
    auto readLayer = std::dynamic_pointer_cast<kx::CLuaLayerWidget>(copy->GetWidget("layer"));
    ASSERT_NE(readLayer, nullptr);
    EXPECT_EQ(readLayer->GetLayer(), 4u);
    EXPECT_EQ(readLayer->GetParent(), copy.get());
}

TEST_F(StateObjectsTest, ALayerWidgetReportsPressesAndPassesThemOn)
{
    auto window = std::make_shared<zr::gui::CLuaWindow>(&app.GetLua(), zr::gui::CImage(), "w", 0);
    // Presses on the child "layer" reach on_layer with the action name "layer_mouse_down", noted
    // with the widget's id.
    window->SetActionHandler("on_layer", "layer", "layer_mouse_down");
    std::string log;
    auto below = std::make_shared<qvtest::ProbeWidget>("below", 1, &log);
    auto layer = std::make_shared<kx::CLuaLayerWidget>("layer", 2);
    window->AddWidget(below);
    window->AddWidget(layer);
    // The layer covers x and y from 10 to 29: 10 + 20 is already outside.
    layer->MoveTo(10, 10);
    layer->Resize(20, 20);
    Calls();
    // MouseDown reports false even on a hit, so the press is not taken and the window can pass it
    // on to the widget below.
    EXPECT_FALSE(layer->MouseDown(10, 10, 0, 0));
    EXPECT_FALSE(layer->MouseDown(29, 29, 1, 0));
    EXPECT_FALSE(layer->MouseDown(30, 30, 0, 0)); // outside: right and bottom edges
    EXPECT_EQ(Calls(), "layer_mouse_down:layer;layer_mouse_down:layer;");
    window->MouseDown(15, 15, 0, 0);
    EXPECT_EQ(Calls(), "layer_mouse_down:layer;");
    EXPECT_NE(log.find("Down(15,15,0,0)"), std::string::npos); // the widget behind got it too
}

namespace {

// A loading screen over the engine's test application, whose loading thread does nothing.
class LoadingTest : public qvtest::GuiTest {
protected:
    LoadingTest()
    {
        // A white 800 by 600 picture, the size of the drawn screen, registered as SPLASH.
        qvtest::WritePicture(files.File("splash.png"), 800, 600, [](int, int) { return 0xFFFFFFFFu; });
        LoadImages("<Image id='SPLASH' path='splash.png'/>");
        files.Write("loading.xml", "<T><loading_screen id='loading'/></T>");
        loader.LoadFile(files.File("loading.xml"));
    }
    // Fade and splash are times in the same units Update advances by; there is no script machine.
    std::unique_ptr<kx::CLoading> NewLoading(float fade, float splash)
    {
        return std::make_unique<kx::CLoading>(loader.GetTemplate("loading_screen"), nullptr, fade, splash);
    }
    // How strongly the white splash shows over a black screen: the red of one drawn pixel.
    int DrawnAlpha(kx::CLoading& loading)
    {
        // The screen is filled black first, so the red of a pixel after drawing tells how strongly
        // the white splash showed.
        Kivo::MemoryImage screen;
        screen.ResetToSize(800, 600);
        Kivo::Graphics g(&screen);
        g.SetColor(Kivo::Color(0, 0, 0, 255));
        g.FillRect(0, 0, 800, 600);
        screen.UpdateAlphaFlags();
        loading.Draw(&g);
        // The pixel at x 400, y 300 of an 800-wide screen is 300 * 800 + 400 = 240400; bits 16 to
        // 23 are its red.
        return int((screen.GetPixelBits()[300 * 800 + 400] >> 16) & 0xFF);
    }

    zr::gui::CLoader loader{false};
};

} // namespace

TEST_F(LoadingTest, SplashesFadeInAndOutThenLoadingStarts)
{
    auto loading = NewLoading(500, 3000);
    loading->AddSplash("SPLASH");
    // Update(0) starts the first splash at time 0.
    loading->Update(0);
    const struct {
        float advance;
        int alpha;
    } steps[] = {{250, 127}, {250, 255}, {2000, 255}, {250, 127}};
    for (const auto& step : steps) {
        loading->Update(step.advance);
        EXPECT_EQ(loading->SplashAlpha(), step.alpha) << step.advance;
        EXPECT_NEAR(DrawnAlpha(*loading), step.alpha, 1) << step.advance;
        EXPECT_FALSE(loading->IsLoadingStarted());
    }
    // At 3000 the splash has run its whole length, fades included.
    loading->Update(250); // the splash ends: loading starts in this update
    EXPECT_TRUE(loading->IsLoadingStarted());
    app.WaitForLoadingThread();
    EXPECT_TRUE(app.LoadingThreadCompleted());
}

TEST_F(LoadingTest, WithoutSplashesLoadingStartsAtTheFirstUpdate)
{
    auto loading = NewLoading(500, 3000);
    // An id with no image adds no splash, so nothing holds back the loading.
    loading->AddSplash("NO_SUCH_IMAGE"); // skipped
    EXPECT_FALSE(loading->IsLoadingStarted());
    loading->Update(10);
    EXPECT_TRUE(loading->IsLoadingStarted());
    app.WaitForLoadingThread();
}

TEST_F(LoadingTest, ChildrenShowOnlyOnceNoSplashWaits)
{
    // Fade 100 and splash 1000: Update(1000) after Update(0) carries the splash to its end.
    auto loading = NewLoading(100, 1000);
    std::string log;
    loading->AddWidget(std::make_shared<qvtest::ProbeWidget>("child", 1, &log));
    loading->AddSplash("SPLASH");
    // Drawing before any Update, the probe child must not record a Draw.
    DrawnAlpha(*loading); // a splash is queued: nothing is drawn
    EXPECT_EQ(log.find("Draw"), std::string::npos);
    loading->Update(0);
    DrawnAlpha(*loading);
    EXPECT_EQ(log.find("Draw"), std::string::npos);
    loading->Update(1000);
    DrawnAlpha(*loading);
    EXPECT_NE(log.find("Draw"), std::string::npos);
    app.WaitForLoadingThread();
}
