// A game in progress, its board and every progression widget in the middle of their
// animations, goes through the game's save file and draws the same frame after loading; the
// frame is left as a picture for people to look at. A save whose board carries another screen's
// ids is refused.
#include "FullGameTestSupport.h"

#include "common/HostileFiles.h"
#include "common/TestPictures.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "framework/gui/CLabelWidget.h"
#include "framework/gui/CLoader.h"
#include "framework/lua/CLuaWindow.h"
#include "framework/particles/CParticleWidget.h"
#include "game/app/CGame.h"
#include "game/board/CCursor.h"
#include "game/board/CHole.h"
#include "game/board/CPipeline.h"
#include "game/board/CStripeArea.h"
#include "game/progression/CGlowGodWidget.h"
#include "game/progression/CSceneLoader.h"
#include "game/progression/CShopButton.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 240, kHeight = 160;

std::vector<uint32_t> Frame(zr::gui::CBaseWidget& game)
{
    Kivo::MemoryImage screen;
    screen.ResetToSize(kWidth, kHeight);
    screen.ClearBits();
    Kivo::Graphics g(&screen);
    game.Draw(&g);
    const uint32_t* bits = screen.GetPixelBits();
    return std::vector<uint32_t>(bits, bits + kWidth * kHeight);
}

template <class T> T& Piece(zr::gui::CWidgetComposition& game, const char* id)
{
    T* piece = dynamic_cast<T*>(game.GetWidget(id).get());
    if (!piece)
        throw std::runtime_error(std::string("no piece ") + id);
    return *piece;
}

void Play(zr::gui::CBaseWidget& game, int updates)
{
    for (int i = 0; i < updates; ++i) {
        game.Update(10);
        game.UpdateFrame(10);
    }
}

using GameSaveTest = qvtest::FullGameTest;

} // namespace

TEST_F(GameSaveTest, AGameInProgressWithEveryProgressionWidgetDrawsTheSameFrameAfterLoading)
{
    app.Lua("function init_and_start_game(g, p) p:SetCoins(12) end\n"
            "function init_game(g, p) loaded_coins = p:GetCoins() end\n"
            "function lua_save(path) end\n"
            "function lua_load(path, root) end\n"
            "function on_game_focus(focused) end");
    kx::CSceneLoader::Instance().LoadScenes("properties\\image_settings.xml");
    zr::gui::CLoader loader(false);
    loader.LoadFile("templates.xml");
    auto game = std::make_shared<kx::CGame>(loader.GetTemplate("level_screen"), &app.GetLua());
    app.ChangeState(game);

    // The board: a stripe with a filled and an empty hole, shapes on the conveyor and one carried.
    auto stripe = std::make_shared<kx::CStripe>(40);
    for (int i = 0; i < 2; ++i) {
        auto hole = std::make_shared<kx::CHole>(1);
        hole->Resize(8, 8);
        stripe->InsertHole(hole);
    }
    stripe->Resize(160, 8);
    stripe->GenerateImage();
    Piece<kx::CStripeArea>(*game, "area").InsertStripe(stripe);
    Piece<kx::CStripeArea>(*game, "area").StartPlay();
    stripe->GetHole(0)->InsertShape(std::make_shared<kx::CShape>(1, Kivo::Color(200, 40, 40)));
    Piece<kx::CPipeline>(*game, "pipeline").AddShape(std::make_shared<kx::CShape>(2, Kivo::Color(40, 200, 40)));
    Piece<kx::CCursor>(*game, "cursor").SetShape(std::make_shared<kx::CShape>(1, Kivo::Color(40, 40, 200)));
    Play(*game, 300); // the stripe rises into view

    // Every progression widget on its way somewhere.
    auto& amulet = Piece<kx::CAmuletPlace>(*game, "amulet");
    amulet.SetAmulet(kx::CAmulet(0));
    amulet.AddScore(40);
    Piece<kx::CGodPlace>(*game, "god").ShowGod("RED", 100);
    auto& scene = Piece<kx::CLifeScene>(*game, "scene");
    scene.ShowScene(kx::CSceneLoader::Instance().GetScene("sun"), false);
    Piece<kx::CSatisfactionView>(*game, "gauge").ShowSatisfaction(200, 70);
    auto& shop = Piece<kx::CShopButton>(*game, "shop");
    shop.SetFrontImage("RED");
    shop.Buy(true);
    Piece<kx::CGlowGodWidget>(*game, "glow").Flash(400, true);
    Play(*game, 60);
    Piece<kx::CGodPlace>(*game, "god").SetSatisfaction(50);
    scene.Melt();
    amulet.Flash(400);
    Play(*game, 25);

    const std::vector<uint32_t> before = Frame(*game);
    ASSERT_TRUE(qvtest::WriteOutputPicture("game_in_progress.png", before.data(), kWidth, kHeight, true));

    ASSERT_TRUE(app.SaveGame("saves\\3"));
    ASSERT_TRUE(app.LoadGame("saves\\3"));
    auto loaded = std::dynamic_pointer_cast<kx::CGame>(app.GetCurrentState());
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded, game);
    EXPECT_EQ(app.Global("loaded_coins"), "12");
    const std::vector<uint32_t> after = Frame(*loaded);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(before[y * kWidth + x], after[y * kWidth + x]) << x << "," << y;

    // And it plays on from there as the game it was saved from does.
    Play(*game, 50);
    Play(*loaded, 50);
    // The glow button keeps no flash in its saved form: it starts afresh; the rest goes on alike.
    const zr::gui::CBaseWidget& glow = Piece<kx::CGlowGodWidget>(*loaded, "glow");
    const Kivo::FRect skip = glow.GetRect();
    const std::vector<uint32_t> original = Frame(*game), reloaded = Frame(*loaded);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (x < skip.mX || x >= skip.mX + skip.mWidth || y < skip.mY || y >= skip.mY + skip.mHeight) {
                ASSERT_EQ(original[y * kWidth + x], reloaded[y * kWidth + x]) << x << "," << y;
            }
    EXPECT_EQ(Piece<kx::CStripeArea>(*loaded, "area").EnumStripes(), 1u);
    EXPECT_EQ(Piece<kx::CPipeline>(*loaded, "pipeline").EnumShapes(), 1);
    EXPECT_EQ(Piece<kx::CShopButton>(*loaded, "shop").GetState(), kx::CShopButton::kBought);
    EXPECT_EQ(boxes.Records().size(), 0u);
}

// A save could give the board the id of another screen, its "Save and quit" button the id of one
// of that screen's buttons, and that screen's handler: the click would then quit the game
// unsaved, or close the board and leave nothing that takes input, or a screen's update would
// fail on every update. Its other widgets may then take ids no template gives, which widgets
// made at run time have; and a dialog over the board may take the board's id. Such a game is
// refused as damaged, with the box other damaged saves get, and the save stays as it was; a game
// saved with what the scripts add at run time, and a dialog open over the board, loads.
TEST_F(GameSaveTest, ASaveDressingTheBoardAsAnotherScreenIsRefused)
{
    app.Lua("function init_and_start_game(g, p) end\n"
            "function init_game(g, p) resumed = (resumed or 0) + 1 end\n"
            "function lua_save(path) end\n"
            "function lua_load(path, root) end\n"
            "function on_game_focus(focused) end");
    folders.Write("screens.xml",
                  qvtest::Xml("<templates>"
                              "<board_screen id='game' width='240' height='160' update='on_board_update' "
                              "on_key_handler='on_game_key'>"
                              "<stripe_area id='stripe_area' width='160' height='40'/>"
                              "<pipeline id='pipeline' y='50' width='160' height='8'/>"
                              "<button_widget id='menu' image='PANEL' label_font='SANS' label_text='Save and quit'/>"
                              "<handler action='pressed' widget_id='menu' function='on_game_menu'/></board_screen>"
                              "<main_menu id='main_menu'><button_widget id='play' image='PANEL'/>"
                              "<button_widget id='exit' image='PANEL'/>"
                              "<handler action='pressed' widget_id='exit' function='on_menu_exit'/></main_menu>"
                              "<profile_dialog id='profile_dialog' on_key_handler='on_dialog_key'>"
                              "<list_widget id='profiles' font='SANS' back='PANEL'/>"
                              "<button_widget id='back' image='PANEL'/>"
                              "<handler action='pressed' widget_id='back' function='on_dialog_close'/></profile_dialog>"
                              "<loading_screen id='loading' update='on_loading_update'>"
                              "<image_widget id='bar' image='BAR'/></loading_screen>"
                              "<result_dialog id='result_dialog'><button_widget id='next' image='PANEL'/>"
                              "<handler action='pressed' widget_id='next' function='on_result_next'/></result_dialog>"
                              "</templates>"));
    zr::gui::CLoader loader(false);
    loader.LoadFile("screens.xml");
    auto game = std::make_shared<kx::CGame>(loader.GetTemplate("board_screen"), &app.GetLua());
    // What the scripts add while a level is played: effects, and labels without an id.
    game->AddWidget(std::make_shared<zr::gui::CParticleWidget>("fx_1", 10));
    game->AddWidget(std::make_shared<zr::gui::CLabelWidget>(zr::gui::CFont(), "+10", 0, "", 0));
    app.ChangeState(game);
    // The result of a level, open over the board between two levels.
    app.GetRoot()->AddWidget(std::make_shared<zr::gui::CLuaWindow>(loader.GetTemplate("result_dialog"), &app.GetLua()));
    ASSERT_TRUE(app.SaveGame("saves\\4"));
    const std::string saved = folders.Read("user/saves/4");
    ASSERT_TRUE(app.LoadGame("saves\\4"));
    EXPECT_EQ(app.Global("resumed"), "1");
    ASSERT_EQ(boxes.Records().size(), 0u);
    EXPECT_NE(app.GetRoot()->GetWidget("result_dialog"), nullptr);

    // Each text of the save replaced wherever it stands.
    const auto edited = [&](std::vector<std::pair<std::string, std::string>> changes) {
        std::string bytes = saved;
        for (const auto& [from, to] : changes)
            EXPECT_TRUE(qvtest::RenameSavedText(bytes, from, to)) << from;
        return bytes;
    };
    // The board's widgets other than its button, given ids no template gives, or the empty id.
    const std::vector<std::pair<std::string, std::string>> fresh = {{"stripe_area", "zq1"}, {"pipeline", ""}};
    const auto with = [](std::vector<std::pair<std::string, std::string>> changes,
                         const std::vector<std::pair<std::string, std::string>>& more) {
        changes.insert(changes.end(), more.begin(), more.end());
        return changes;
    };
    const auto holds = [](const char* window) {
        return "the window \"" + std::string(window) + "\" holds a widget \"";
    };
    const auto isNot = [](const char* window) {
        return "the board is the window \"game\", not \"" + std::string(window) + "\"";
    };
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> changes;
        std::string why; // what the box says after the damaged-save line
    } cases[] = {
        {"the main menu's exit",
         {{"game", "main_menu"}, {"menu", "exit"}, {"on_game_menu", "on_menu_exit"}},
         holds("main_menu")},
        {"the profile dialog's back",
         {{"game", "profile_dialog"},
          {"menu", "back"},
          {"on_game_menu", "on_dialog_close"},
          {"on_game_key", "on_dialog_key"}},
         holds("profile_dialog")},
        {"renamed only", {{"game", "main_menu"}, {"menu", "exit"}}, holds("main_menu")},
        {"the loading screen", {{"game", "loading"}, {"on_board_update", "on_loading_update"}}, holds("loading")},
        {"a window no template gives", {{"game", "nowhere"}}, holds("nowhere")},
        {"only the button", {{"menu", "exit"}, {"on_game_menu", "on_menu_exit"}}, holds("game")},
        {"the main menu's exit, the rest fresh",
         with({{"game", "main_menu"}, {"menu", "exit"}, {"on_game_menu", "on_menu_exit"}}, fresh), isNot("main_menu")},
        {"the profile dialog's back, the rest fresh",
         with({{"game", "profile_dialog"},
               {"menu", "back"},
               {"on_game_menu", "on_dialog_close"},
               {"on_game_key", "on_dialog_key"}},
              fresh),
         isNot("profile_dialog")},
        {"a window no template gives, its widgets fresh", with({{"game", "nowhere"}, {"menu", "zq2"}}, fresh),
         isNot("nowhere")},
        {"the dialog as a second board",
         {{"result_dialog", "game"}, {"next", "menu"}, {"on_result_next", "on_game_menu"}},
         "a window beside the game's state has the board's id \"game\"."},
    };
    auto root = app.GetRoot();
    auto state = app.GetCurrentState();
    for (const auto& c : cases) {
        const std::string hostile = edited(c.changes);
        folders.Write("user/saves/4", hostile);
        boxes.Clear();
        EXPECT_FALSE(app.LoadGame("saves\\4")) << c.what;
        EXPECT_EQ(app.GetRoot(), root) << c.what;
        EXPECT_EQ(app.GetCurrentState(), state) << c.what;
        EXPECT_EQ(app.Global("resumed"), "1") << c.what; // no script saw the save
        ASSERT_EQ(boxes.Records().size(), 1u) << c.what;
        EXPECT_EQ(boxes.Records()[0].caption, "Message");
        const std::string shown = boxes.Records()[0].text;
        const std::string damaged =
            "The saved game " + Kivo::GetAppDataDirectory() + "saves/4 is damaged and was not loaded: ";
        EXPECT_EQ(shown.substr(0, damaged.size() + c.why.size()), damaged + c.why) << c.what;
        EXPECT_EQ(folders.Read("user/saves/4"), hostile) << c.what;
    }
}
