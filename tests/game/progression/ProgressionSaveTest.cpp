// A board holding every progression widget in the middle of its animations goes through the save
// archive and draws the same frame afterwards; the frame is left as a picture for people to look
// at. The template keywords build the widgets beside framework ones.
#include "ProgressionTestSupport.h"

#include "game/GameTestSupport.h"
#include "game/progression/CAmuletPlace.h"
#include "game/progression/CGlowGodWidget.h"
#include "game/progression/CGodPlace.h"
#include "game/progression/CLifeScene.h"
#include "game/progression/CSatisfactionView.h"
#include "game/progression/CSceneLoader.h"
#include "game/progression/CShopButton.h"
#include "game/progression/ProgressionCreators.h"

#include "framework/gui/CCreatorRegistry.h"
#include "framework/gui/CImageWidget.h"
#include "framework/serialization/ArchiveExport.h"

#include "common/WidgetArchive.h"
#include "common/TestPictures.h"

#include <boost/serialization/shared_ptr.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <sstream>
#include <stdexcept>

using namespace kx;

namespace {

// The canvas is 240 x 120 like the board template, and the pixel loop indexes row by row with
// kWidth, so these must match the size handed to DrawOn.
constexpr int kWidth = 240, kHeight = 120;

using qvtest::ReadWidget;
using qvtest::WriteWidget;

// A pointer dynamic_cast gives null when the widget under that id is of another type, so callers
// check the result before use.
template <class T> T* Find(zr::gui::CWidgetComposition& board, const std::string& id)
{
    return dynamic_cast<T*>(board.GetWidget(id).get());
}

class ProgressionSaveTest : public qvtest::ProgressionTest {
protected:
    // The creator registry is one instance shared by every fixture, so the progression creators
    // are registered only if no earlier test did it; the result of mkdir is not checked, so a
    // folder left by an earlier test is fine.
    ProgressionSaveTest()
    {
        if (!zr::gui::CCreatorRegistry::Instance().IsRegistered("amulet_place"))
            RegisterProgressionCreators();
        ::mkdir("properties", 0755);
        // The world "sun" has god RED and four floors, two STRIP then two LIVE; the first test
        // loads it by this path.
        gameFolders.Write("properties/image_settings.xml",
                          "<data><image_setting id='sun' god='RED' floors='STRIP STRIP LIVE LIVE'/></data>");
    }
    // The board of a level: every progression widget, a framework picture among them.
    std::shared_ptr<zr::gui::CWidgetComposition> Board()
    {
        // Each id here is the name Find looks up, and the positions keep the widgets apart on the
        // 240 x 120 board.
        auto board = std::make_shared<zr::gui::CWidgetComposition>();
        board->LoadFromTemplate(Template(
            "<board width='240' height='120'>"
            "<image_widget id='picture' image='GREEN' x='230' y='110'/>"
            "<amulet_place id='amulet' x='0' y='0' width='30' height='30' amuletx='5' amulety='5' amuletwidth='20' "
            "amuletheight='20' backimage='BLUE'/>"
            "<god_place id='god' x='40' y='0' width='40' height='30' skyimage='SKY'/>"
            "<life_scene id='scene' x='90' y='0' width='40' height='20'/>"
            "<satisfaction_view id='gauge' x='0' y='40' left='10' right='110' back_image='BAR' slider_image='SLIDER' "
            "glow_image='GLOW' blue_image='BAR' red_image='BAR'/>"
            "<shop_button id='shop' x='140' y='0' image='STATES' fade_time='200' front_image_rect='2 2 6 8'/>"
            "<god_glow id='glow' x='160' y='0' image='GREEN'/>"
            "</board>",
            "board"));
        return board;
    }
    // DrawOn starts from an opaque black canvas, so any pixel no widget draws stays 0xFF000000 in
    // both frames.
    static std::unique_ptr<Kivo::MemoryImage> Frame(zr::gui::CBaseWidget& board)
    {
        return DrawOn(board, kWidth, kHeight);
    }

    qvtest::GameFolders gameFolders;
};

TEST_F(ProgressionSaveTest, GameInProgressDrawsTheSameFrameAfterLoading)
{
    // Whether or not an earlier test made the catalogue, it holds "sun" now.
    CSceneLoader::Instance().LoadScenes("properties\\image_settings.xml");
    auto board = Board();
    ASSERT_NE(nullptr, Find<zr::gui::CImageWidget>(*board, "picture"));
    auto* amulet = Find<CAmuletPlace>(*board, "amulet");
    auto* god = Find<CGodPlace>(*board, "god");
    auto* scene = Find<CLifeScene>(*board, "scene");
    auto* gauge = Find<CSatisfactionView>(*board, "gauge");
    auto* shop = Find<CShopButton>(*board, "shop");
    auto* glow = Find<CGlowGodWidget>(*board, "glow");
    ASSERT_TRUE(amulet && god && scene && gauge && shop && glow);

    // Every widget is started on its own animation before time passes, so the saved board holds
    // several timers at once.
    amulet->SetAmulet(CAmulet(10, 100, 5, "charm", "RED"));
    amulet->AddScore(40);
    god->ShowGod("RED", 100);
    scene->ShowScene(CSceneLoader::Instance().GetScene("sun"), false);
    gauge->ShowSatisfaction(200, 70);
    shop->SetFrontImage("RED");
    shop->Buy(true);
    glow->Flash(400, true);
    // Sixty steps of 10 ms, through both Update and UpdateFrame, give 600 ms of running time.
    for (int i = 0; i < 60; ++i) {
        board->Update(10);
        board->UpdateFrame(10);
    }
    // A second round of changes starts here and then runs only 250 ms, less than the 1000 ms
    // melt_time and darken_time constants, so these are saved part-way.
    god->SetSatisfaction(50);
    scene->Melt();
    amulet->Flash(400);
    for (int i = 0; i < 25; ++i) {
        board->Update(10);
        board->UpdateFrame(10);
    }
    // ChangeDark is followed by a single 10 ms Update, so the darkening has barely begun in the
    // frame.
    scene->ChangeDark();
    board->Update(10);

    // The frame is kept as a picture file; the test stops if it cannot be written.
    auto before = Frame(*board);
    ASSERT_TRUE(qvtest::WriteOutputPicture("progression_board.png", before->GetPixelBits(), kWidth, kHeight, true));

    // The board goes through the archive and back; dynamic_pointer_cast gives null if the read
    // root is not a composition.
    auto loaded = std::dynamic_pointer_cast<zr::gui::CWidgetComposition>(ReadWidget(WriteWidget(board)));
    ASSERT_NE(nullptr, loaded);
    auto after = Frame(*loaded);
    // ASSERT_EQ stops at the first pixel that differs and prints its x,y.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(before->GetPixelBits()[y * kWidth + x], after->GetPixelBits()[y * kWidth + x]) << x << "," << y;

    // The state goes on where it was.
    auto* amulet2 = Find<CAmuletPlace>(*loaded, "amulet");
    auto* god2 = Find<CGodPlace>(*loaded, "god");
    auto* scene2 = Find<CLifeScene>(*loaded, "scene");
    auto* gauge2 = Find<CSatisfactionView>(*loaded, "gauge");
    auto* shop2 = Find<CShopButton>(*loaded, "shop");
    ASSERT_TRUE(amulet2 && god2 && scene2 && gauge2 && shop2);
    // Loading makes the loaded amulet place the current one, not the place of the original board.
    EXPECT_EQ(amulet2, CAmuletPlace::GetCurrent());
    EXPECT_FLOAT_EQ(amulet->GetScore(), amulet2->GetScore());
    // The loaded scene is the same catalogue entry as before, as the catalogue still holds "sun"
    // and a scene outside it loads as null.
    EXPECT_EQ(scene->GetScene(), scene2->GetScene());
    EXPECT_EQ(scene->GetMeltCount(), scene2->GetMeltCount());
    EXPECT_FLOAT_EQ(gauge->GetDisplayed(), gauge2->GetDisplayed());
    EXPECT_EQ(CShopButton::kBought, shop2->GetState());
    // Both boards run a further second on Update alone; values still moving then match only if the
    // loaded timers picked up where the saved ones were.
    for (int i = 0; i < 100; ++i) {
        board->Update(10);
        loaded->Update(10);
    }
    EXPECT_FLOAT_EQ(god->GetDisplayedSatisfaction(), god2->GetDisplayedSatisfaction());
    EXPECT_EQ(scene->GetMeltCount(), scene2->GetMeltCount());
    EXPECT_FLOAT_EQ(amulet->GetScore(), amulet2->GetScore());
}

// Melts still to show are played one by one when the next world arrives: a save holding more
// than any world has floors is refused instead of keeping the game busy.
TEST_F(ProgressionSaveTest, ASceneWithMoreMeltsThanItCanShowIsRefused)
{
    // Three seconds of updates let the first world settle before it is replaced.
    auto board = Board();
    auto* scene = Find<CLifeScene>(*board, "scene");
    CSceneDefinition first{"first", "", {"STRIP", "LIVE"}}, next{"next", "", {"STRIP", "LIVE"}};
    scene->ShowScene(&first, false);
    for (int i = 0; i < 300; ++i)
        board->Update(10);
    scene->ShowScene(&next, false); // the first world leaves: melts asked for now wait
    ASSERT_EQ(CLifeScene::kSlidingOut, scene->GetState());
    // With <= the loop runs kMaxMeltCount + 1 times, one melt more than the limit.
    for (uint32_t i = 0; i <= CLifeScene::kMaxMeltCount; ++i)
        scene->InstantMelt();
    // Writing accepts the count; only reading refuses it.
    const std::string bytes = WriteWidget(board);
    try {
        ReadWidget(bytes);
        // Reached only if reading did not throw.
        ADD_FAILURE() << "taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("life scene"), std::string::npos) << e.what();
    }
}

// A scene that is not in the loaded catalogue does not stop the load: the widget comes back with
// no scene.
TEST_F(ProgressionSaveTest, SceneThatLeftTheCatalogueLoadsWithout)
{
    auto board = Board();
    auto* scene = Find<CLifeScene>(*board, "scene");
    CSceneDefinition stray{"gone", "", {"STRIP", "LIVE"}};
    scene->ShowScene(&stray, false);
    auto loaded = std::dynamic_pointer_cast<zr::gui::CWidgetComposition>(ReadWidget(WriteWidget(board)));
    EXPECT_EQ(nullptr, Find<CLifeScene>(*loaded, "scene")->GetScene());
}

} // namespace
