// The world catalogue (parsing, errors, reloads in place) and the life scene: floors sliding in
// and out, melting from alternating sides, darkening, and its cached picture.
#include "ProgressionTestSupport.h"

#include "game/GameTestSupport.h"
#include "game/progression/CLifeScene.h"
#include "game/progression/CSceneLoader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <stdexcept>
#include <string>

using namespace kx;

namespace {

// The fixture loads a two-world catalogue and builds a 40 x 20 scene; each test then shows worlds
// from that catalogue in the scene.
class LifeSceneTest : public qvtest::ProgressionTest {
protected:
    LifeSceneTest()
    {
        files.Write("worlds.xml",
                    "<data>"
                    "<image_setting id='sun' god='RED' floors='STRIP STRIP LIVE LIVE'/>"
                    "<image_setting id='moon' god='BLUE' floors='STRIP LIVE'/>"
                    "</data>");
        worlds.LoadScenes(files.File("worlds.xml"));
        // With a height of 20 and two strips, each strip is 10 high, which is why the second strip
        // sits at y 10.
        scene = std::make_shared<CLifeScene>(Template("<scene width='40' height='20'/>", "scene"));
    }
    // Shown and slid in.
    void ShowSun()
    {
        // The false flag means the world is shown without forcing; forcing is only needed to
        // re-show the world already in place.
        scene->ShowScene(worlds.GetScene("sun"), false);
        // Sliding in covers 40 px at 400 px/s, so it takes 100 ms plus one more update to reach
        // idle; 200 ms leaves room for both.
        Run(*scene, 200);
        ASSERT_EQ(CLifeScene::kIdle, scene->GetState());
    }

    CSceneLoader worlds;
    std::shared_ptr<CLifeScene> scene;
};

TEST_F(LifeSceneTest, CatalogueRowsWithFloorsInPairsOnly)
{
    // The fixture's catalogue loaded without any message box.
    EXPECT_EQ("", Messages());
    const CSceneDefinition* sun = worlds.GetScene("sun");
    ASSERT_NE(nullptr, sun);
    EXPECT_EQ("RED", sun->god_image);
    EXPECT_EQ((std::vector<std::string>{"STRIP", "STRIP", "LIVE", "LIVE"}), sun->floors);
    EXPECT_EQ(nullptr, worlds.GetScene("mars"));

    // Empty, odd and doubled-blank lists are each refused with a box of their own.
    files.Write("bad.xml",
                "<data><image_setting id='a' floors=''/><image_setting id='b' floors='X Y Z'/>"
                "<image_setting id='c' floors='X  Y'/><image_setting id='d' floors='X Y'/></data>");
    worlds.LoadScenes(files.File("bad.xml"));
    const std::string boxes = Messages();
    // Each search starts one character past the last hit, so every box is counted once; a, b and c
    // each yield one box, making 3.
    size_t count = 0;
    for (size_t at = boxes.find("image_setting error"); at != std::string::npos;
         at = boxes.find("image_setting error", at + 1))
        ++count;
    EXPECT_EQ(3u, count) << boxes;
    EXPECT_EQ(nullptr, worlds.GetScene("a"));
    EXPECT_EQ(nullptr, worlds.GetScene("c"));
    // The pair list "X Y" is valid, so d is kept even though it shares the file with refused rows.
    EXPECT_NE(nullptr, worlds.GetScene("d"));
}

TEST_F(LifeSceneTest, ReloadUpdatesDefinitionsInPlace)
{
    ShowSun();
    const CSceneDefinition* before = worlds.GetScene("sun");
    files.Write("worlds2.xml",
                "<data><image_setting id='sun' god='GREEN' floors='STRIP STRIP STRIP LIVE LIVE LIVE'/>"
                "</data>");
    worlds.LoadScenes(files.File("worlds2.xml"));
    // The pointer is unchanged, so the reload rewrote the existing definition, and the scene's
    // stored pointer still sees the new values.
    EXPECT_EQ(before, worlds.GetScene("sun"));
    EXPECT_EQ(before, scene->GetScene());
    EXPECT_EQ("GREEN", scene->GetScene()->god_image);
    EXPECT_NE(nullptr, worlds.GetScene("moon")); // not emptied first
    // The scene still shows two strips of the old layout; melting reads the new one safely.
    for (int i = 0; i < 4; ++i) {
        // Each melt runs for a full 1000 ms, the melt time measured in the melt test below.
        scene->Melt();
        Run(*scene, 1000);
    }
    EXPECT_TRUE(scene->IsAllMelted());
}

TEST_F(LifeSceneTest, MissingOrBrokenFileGivesAClearError)
{
    qvtest::GameFolders folders;
    ::mkdir("properties", 0755);
    // The empty content is never written, so the first pass tests a missing file and the second a
    // truncated one.
    for (const char* content : {"", "<data><image_setting id='x'"}) {
        if (*content)
            folders.Write("properties/image_settings.xml", content);
        try {
            // If CreateInstance fails to throw, the loader it returns is deleted before the
            // failure is recorded.
            delete CSceneLoader::CreateInstance();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find("image_settings.xml")) << e.what();
        }
    }
    folders.Write("properties/image_settings.xml", "<data><image_setting id='x' floors='A B'/></data>");
    std::unique_ptr<CSceneLoader> loader(CSceneLoader::CreateInstance());
    // The one valid row becomes the only definition in the catalogue.
    EXPECT_EQ(1u, loader->Count());
}

TEST_F(LifeSceneTest, FloorsSlideInFromAlternatingSides)
{
    scene->ShowScene(worlds.GetScene("sun"), false);
    EXPECT_EQ("", Sounds()); // nothing to slide out
    scene->Update(10);       // the new strips are built at once
    EXPECT_EQ("sound_scene_move;", Sounds());
    ASSERT_EQ(2u, scene->GetStrips().size());
    const float first = scene->GetStrips()[0]->GetRect().mX, second = scene->GetStrips()[1]->GetRect().mX;
    // Either strip may start on the left, but the two always enter from opposite sides, 40 px off
    // the 40-wide scene.
    EXPECT_TRUE((first == -40 && second == 40) || (first == 40 && second == -40)) << first << " " << second;
    EXPECT_FLOAT_EQ(10, scene->GetStrips()[1]->GetRect().mY);
    // In 100 ms at 400 px/s a strip covers exactly 40 px, yet the state only becomes idle on the
    // following update.
    Run(*scene, 100); // 400 px/s
    EXPECT_FLOAT_EQ(0, scene->GetStrips()[0]->GetRect().mX);
    EXPECT_EQ(CLifeScene::kSlidingIn, scene->GetState());
    scene->Update(10);
    EXPECT_EQ(CLifeScene::kIdle, scene->GetState());
    EXPECT_EQ("sound_scene_stop;", Sounds());

    // The same world again changes nothing unless forced.
    scene->ShowScene(worlds.GetScene("sun"), false);
    EXPECT_EQ(CLifeScene::kIdle, scene->GetState());
    scene->Melt();
    Run(*scene, 1000);
    // Forcing the same world starts a slide-out and resets the melt count to 0.
    scene->ShowScene(worlds.GetScene("sun"), true);
    EXPECT_EQ(CLifeScene::kSlidingOut, scene->GetState());
    EXPECT_EQ(0u, scene->GetMeltCount());
}

TEST_F(LifeSceneTest, MeltsWipeFromTheLeftThenFromTheRight)
{
    ShowSun();
    Sounds();
    EXPECT_EQ(1, scene->GetMeltDirection());
    scene->Melt();
    EXPECT_EQ("sound_scene_melt;", Sounds());
    // Halfway through the 1000 ms melt, the left 20 of 40 px are revealed, and the source rect
    // crops the picture to match.
    Run(*scene, 500);
    const zr::gui::CImageWidget* melting = scene->GetMeltingStrip();
    ASSERT_NE(nullptr, melting);
    EXPECT_FLOAT_EQ(20, melting->GetRect().mWidth);
    EXPECT_FLOAT_EQ(0, melting->GetRect().mX);
    EXPECT_EQ(Kivo::Rect(0, 0, 20, 10), melting->GetImage().GetSourceRect());
    Run(*scene, 500);
    EXPECT_EQ(1u, scene->GetMeltCount());
    // After each melt the direction flips, so the next strip melts from the right.
    EXPECT_EQ(-1, scene->GetMeltDirection());
    EXPECT_EQ("LIVE", scene->GetStrips()[0]->GetImage().GetImageId());

    const Kivo::FRect next = scene->GetMeltRect();
    // The next strip to melt is the lower one: full width, at y 10, height 10.
    EXPECT_EQ(Kivo::FRect(0, 10, 40, 10), next);
    scene->Melt();
    Sounds();
    Run(*scene, 250);
    melting = scene->GetMeltingStrip();
    ASSERT_NE(nullptr, melting);
    // After 250 of 1000 ms, a quarter of the width is revealed from the right: x 30, width 10,
    // with the source cropped the same way.
    EXPECT_FLOAT_EQ(30, melting->GetRect().mX); // revealed from the right
    EXPECT_EQ(Kivo::Rect(30, 0, 10, 10), melting->GetImage().GetSourceRect());
    Run(*scene, 750);
    EXPECT_TRUE(scene->IsAllMelted());
    // Once everything has melted, the melt rect falls back to the unit rect.
    EXPECT_EQ(Kivo::FRect(0, 0, 1, 1), scene->GetMeltRect());
    scene->Melt(); // nothing left
    EXPECT_EQ(CLifeScene::kIdle, scene->GetState());
    EXPECT_EQ("", Sounds());

    // Drawn: both strips living (green).
    auto canvas = DrawOn(*scene, 40, 20);
    EXPECT_TRUE(Close(Pixel(*canvas, 5, 5), qvtest::kGreen));
    EXPECT_TRUE(Close(Pixel(*canvas, 35, 15), qvtest::kGreen));
}

// While moon slides out, two instant melts are queued, and both apply to sun's strips as they
// arrive.
TEST_F(LifeSceneTest, MeltsAskedWhileTheOldWorldLeavesApplyAtOnce)
{
    scene->ShowScene(worlds.GetScene("moon"), false);
    Run(*scene, 200);
    scene->ShowScene(worlds.GetScene("sun"), false);
    scene->InstantMelt();
    scene->InstantMelt();
    // Here 400 ms covers both moon's slide-out and sun's slide-in.
    Run(*scene, 400);
    ASSERT_EQ(2u, scene->GetStrips().size());
    EXPECT_EQ("LIVE", scene->GetStrips()[0]->GetImage().GetImageId());
    EXPECT_EQ("LIVE", scene->GetStrips()[1]->GetImage().GetImageId());
    EXPECT_TRUE(scene->IsAllMelted());
}

TEST_F(LifeSceneTest, DarkensAndLightensAgain)
{
    ShowSun();
    scene->ChangeDark();
    Run(*scene, 500);
    // The darkening climbs linearly to 128 over 1000 ms, so it is at 64 after 500 ms.
    EXPECT_EQ(64, scene->GetDarkeningAlpha());
    Run(*scene, 500);
    EXPECT_TRUE(scene->IsDark());
    EXPECT_EQ(128, scene->GetDarkeningAlpha());
    // Half-alpha black over the grey lifeless strip (0x80) gives about 0x40 per channel.
    EXPECT_TRUE(Close(Pixel(*DrawOn(*scene, 40, 20), 5, 5), 0xFF404040u));
    scene->ChangeDark();
    Run(*scene, 1000);
    EXPECT_FALSE(scene->IsDark());
    EXPECT_EQ(0, scene->GetDarkeningAlpha());
}

// With zero durations the melt and the darkening must each finish in a single update without
// dividing by a zero time.
TEST_F(LifeSceneTest, ZeroTimesFinishInOneUpdate)
{
    LoadConstants("<constant group='life_scene' name='melt_time' value='0'/>"
                  "<constant group='life_scene' name='darken_time' value='0'/>");
    ShowSun();
    scene->Melt();
    scene->Update(10);
    EXPECT_EQ(1u, scene->GetMeltCount());
    scene->ChangeDark();
    scene->Update(10);
    EXPECT_TRUE(scene->IsDark());
    EXPECT_EQ(128, scene->GetDarkeningAlpha());
}

TEST_F(LifeSceneTest, CachedPictureStaysAsItWasTaken)
{
    ShowSun();
    // The scene is moved 5 px right, so the canvas column at x 2 lies outside it and stays black.
    scene->MoveTo(5, 0);
    scene->CacheImage(true);
    scene->InstantMelt();
    auto canvas = DrawOn(*scene, 50, 20);
    // The instant melt happened after the picture was cached, so the cached picture still shows
    // the grey strip.
    EXPECT_TRUE(Close(Pixel(*canvas, 10, 5), 0xFF808080u)); // still lifeless in the picture
    EXPECT_EQ(0xFF000000u, Pixel(*canvas, 2, 5));
    scene->CacheImage(false);
    // With caching off, the live, melted state is drawn again.
    EXPECT_TRUE(Close(Pixel(*DrawOn(*scene, 50, 20), 10, 5), qvtest::kGreen));
}

} // namespace
