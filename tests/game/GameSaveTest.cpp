// A game in progress, its board and every progression widget in the middle of their
// animations, goes through the game's save file and draws the same frame after loading; the
// frame is left as a picture for people to look at.
#include "FullGameTestSupport.h"

#include "common/TestPictures.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "game/app/CGame.h"
#include "game/board/CCursor.h"
#include "game/board/CHole.h"
#include "game/board/CPipeline.h"
#include "game/board/CStripeArea.h"
#include "game/progression/CGlowGodWidget.h"
#include "game/progression/CSceneLoader.h"
#include "game/progression/CShopButton.h"

#include <gtest/gtest.h>

#include <memory>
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
            "function lua_load(path, root) end");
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
