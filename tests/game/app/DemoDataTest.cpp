// The data folder the build makes: its checksums match, its manifest loads every group, and the
// demo data's text files read as the game reads them.
#include "engine/core/Paths.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ResourceHost.h"
#include "engine/resources/ResourceManager.h"
#include "engine/sound/DSoundManager.h"
#include "framework/gui/CXmlTables.h"
#include "framework/gui/ResourceAccess.h"
#include "game/core/CConstants.h"
#include "game/core/CGameplayConfig.h"
#include "game/app/DataFileCheck.h"
#include "game/board/CBonus.h"
#include "game/board/CHole.h"
#include "game/board/CShape.h"
#include "game/board/CStripe.h"
#include "game/board/ShapeLoader.h"
#include "game/progression/CAmulet.h"
#include "game/progression/CSceneLoader.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/SoundDevice.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <unistd.h>

#include <memory>
#include <set>

namespace {

// Runs the test inside the built data folder, as the game runs.
class BuiltData : public ::testing::Test {
protected:
    BuiltData() : mOldCwd(Kivo::CurrentDirectory()) { EXPECT_EQ(::chdir(QV_BUILT_DATA_DIR), 0); }
    ~BuiltData() override { EXPECT_EQ(::chdir(mOldCwd.c_str()), 0); }
    plat::MessageRecorder messages;

private:
    std::string mOldCwd;
};

// Sounds load into a real sound manager over a mixer nobody plays.
class DataHost : public Kivo::ResourceHost {
public:
    Kivo::SoundManager* GetSoundManager() override { return &mSounds; }

private:
    plat::AudioMixer mMixer;
    Kivo::DSoundManager mSounds{std::make_unique<plat::SoundDevice>(mMixer), false};
};

TEST_F(BuiltData, ChecksumsMatchTheShippedFiles)
{
    EXPECT_TRUE(kx::CheckDataFiles("xml.sig"));
    EXPECT_TRUE(messages.Records().empty());
}

TEST_F(BuiltData, EveryResourceGroupLoads)
{
    DataHost host;
    Kivo::ResourceManager resources(nullptr, &host);
    ASSERT_TRUE(resources.ParseResourcesFile("properties\\resources.xml")) << resources.GetErrorMessage();
    EXPECT_EQ(resources.CountGroupResources("MainMenu"), 0); // counted in the progress, never loaded
    for (const char* group : {"Init", "PreGeneral", "General"}) {
        EXPECT_GT(resources.CountGroupResources(group), 0) << group;
        EXPECT_TRUE(resources.LoadResources(group)) << group << ": " << resources.GetErrorMessage();
    }
    for (const char* cursor :
         {"IMAGE_GUI_CURSOR_NORMAL", "IMAGE_GUI_CURSOR_TEXT", "IMAGE_GUI_CURSOR_DRAG", "IMAGE_GUI_CURSOR_HAND"}) {
        Kivo::SharedImageHandle image = resources.FindImage(cursor);
        ASSERT_NE(image.GetImage(), nullptr) << cursor;
        EXPECT_EQ(image.GetImage()->GetWidth(), 64) << cursor;
    }
    EXPECT_NE(resources.FindImage("IMAGE_LOADING_SPLASH").GetImage(), nullptr);
    EXPECT_GE(resources.FindSound("SOUND_CLICK"), 0);
    EXPECT_NE(resources.GetFont("FONT_MENU"), nullptr);
    EXPECT_TRUE(messages.Records().empty());
}

TEST_F(BuiltData, TextFilesReadAsTheGameReadsThem)
{
    zr::gui::CXmlTables settings;
    settings.AddTable("settings");
    settings.AddColumn("settings", "no_check", "");
    settings.Load("game.xml");
    std::string noCheck = "unset";
    settings.GetRow("settings", 0, noCheck);
    EXPECT_EQ(noCheck, "0"); // the check stays on, so it is exercised

    zr::gui::CXmlTables strings;
    strings.AddTable("string");
    strings.AddColumn("string", "id", "");
    strings.AddColumn("string", "text", "");
    strings.Load("properties/strings.xml");
    std::map<int, std::string> texts;
    for (int i = 0; i < strings.RowCount("string"); ++i) {
        int id = 0;
        std::string text;
        strings.GetRow("string", i, id, text);
        texts[id] = text;
    }
    for (int id : {45, 237, 98})
        EXPECT_FALSE(texts[id].empty()) << id;
    bool references = false;
    for (const auto& [id, text] : texts)
        references = references || (text.find("$$") != std::string::npos && text.find("$4") != std::string::npos);
    EXPECT_TRUE(references) << "one text uses a reference and a dollar sign";

    kx::CConstants constants;
    constants.Load("properties/constants.xml");
    EXPECT_GT(constants.GetNumber("stripes", "up_speed"), 0.0f);
    EXPECT_EQ(constants.GetColor("god_place", "highlight_color").mAlpha, 255);

    kx::CGameplayConfig levels(10);
    levels.LoadConfig("properties/levels.xml");
    ASSERT_EQ(levels.EnumConfigs(), 9u);
    auto second = levels.GetConfig(1); // world 1, level 2: most cells repeat the row above
    EXPECT_EQ(second->GetParameter(0), "1");
    EXPECT_EQ(second->GetParameter(1), "2");
    EXPECT_EQ(second->GetParameter(3), "34");
    EXPECT_EQ(second->GetParameter(4), "4");
    EXPECT_EQ(second->GetParameter(9), "IMAGE_GOD_SUN");
}

// The board's catalogues name pictures of one size (a shape, its hole, rim and mask and the
// stripe tiles fit over each other), the bonuses name pictures that exist, the stripe picture
// of a level's row composes at the tile size, and every shipped script compiles.
TEST_F(BuiltData, BoardCataloguesFitTogether)
{
    DataHost host;
    Kivo::ResourceManager resources(nullptr, &host);
    ASSERT_TRUE(resources.ParseResourcesFile("properties\\resources.xml")) << resources.GetErrorMessage();
    ASSERT_TRUE(resources.LoadResources("General")) << resources.GetErrorMessage();
    zr::gui::g_ResourceManager = &resources;
    kx::ShapeLoader_LoadShapes();
    kx::CStripe::LoadStripeImages();
    kx::CBonus::LoadBonuses();

    for (int id = 0; id < 4; ++id) {
        for (const std::string& name : {kx::ShapeLoader_GetImage(id), kx::ShapeLoader_GetHole(id),
                                        kx::ShapeLoader_GetBorder(id), kx::ShapeLoader_GetMask(id)}) {
            Kivo::Image* image = resources.FindImage(name).GetImage();
            ASSERT_NE(image, nullptr) << id << " " << name;
            EXPECT_EQ(image->GetWidth(), 60) << name;
            EXPECT_EQ(image->GetHeight(), 60) << name;
        }
    }
    {
        kx::CStripe stripe(30);
        for (int i = 0; i < 12; ++i) {
            auto hole = std::make_shared<kx::CHole>(i % 4);
            hole->Resize(60, 60);
            stripe.InsertHole(hole);
        }
        stripe.GenerateImage();
        ASSERT_NE(stripe.GetPicture(), nullptr);
        EXPECT_EQ(stripe.GetPicture()->GetWidth(), 12 * 60);
        EXPECT_EQ(stripe.GetPicture()->GetHeight(), 60);
        for (const char* bonus : {"coins", "time"}) {
            kx::CBonus b(100, 100, 1000, bonus);
            EXPECT_GT(b.GetRect().mWidth, 0) << bonus;
        }
    }
    kx::PurgeShapes();
    kx::CBonus::ResetCatalogue();
    kx::CStripe::ResetDecoration();
    kx::ShapeLoader_Reset();
    zr::gui::g_ResourceManager = nullptr;

    for (const char* script : {"scripts/init.lua", "scripts/loading.lua", "scripts/main.lua", "scripts/menu.lua",
                               "scripts/board.lua", "scripts/shop.lua", "scripts/effects.lua"}) {
        lua_State* L = luaL_newstate();
        EXPECT_EQ(luaL_loadfile(L, script), LUA_OK) << (lua_tostring(L, -1) ? lua_tostring(L, -1) : script);
        lua_close(L);
    }
    EXPECT_TRUE(messages.Records().empty());
}

// The shop and the board's progression widgets name pictures from these catalogues: every amulet
// and every world has its pictures, each level's god is a world's god, and the shop holds an
// amulet to buy besides the three a new player owns.
TEST_F(BuiltData, ProgressionCataloguesNamePicturesThatExist)
{
    DataHost host;
    Kivo::ResourceManager resources(nullptr, &host);
    ASSERT_TRUE(resources.ParseResourcesFile("properties\\resources.xml")) << resources.GetErrorMessage();
    ASSERT_TRUE(resources.LoadResources("General")) << resources.GetErrorMessage();
    auto exists = [&](const std::string& id) { return resources.FindImage(id).GetImage() != nullptr; };

    kx::CAmulet::ResetCatalogue();
    kx::CAmulet::LoadAmuletsFrom("properties/amulets.xml");
    const kx::CAmulet::Catalogue amulets = kx::CAmulet::GetCatalogue();
    kx::CAmulet::ResetCatalogue();
    ASSERT_GT(amulets.size(), 3u);
    for (const auto& [number, amulet] : amulets)
        EXPECT_TRUE(exists(amulet.GetImage())) << number << " " << amulet.GetImage();

    kx::CSceneLoader scenes;
    scenes.LoadScenes(kx::CSceneLoader::kDefaultFile);
    std::set<std::string> gods;
    for (const char* world : {"sun", "moon"}) {
        const kx::CSceneDefinition* scene = scenes.GetScene(world);
        ASSERT_NE(scene, nullptr) << world;
        EXPECT_TRUE(exists(scene->god_image)) << world;
        EXPECT_FALSE(scene->floors.empty()) << world;
        for (const std::string& floor : scene->floors)
            EXPECT_TRUE(exists(floor)) << world << " " << floor;
        gods.insert(scene->god_image);
    }
    kx::CGameplayConfig levels(11);
    levels.LoadConfig("properties/levels.xml");
    for (unsigned row = 0; row < levels.EnumConfigs(); ++row)
        EXPECT_EQ(gods.count(levels.GetConfig(row)->GetParameter(9)), 1u) << "level row " << row;
    EXPECT_TRUE(messages.Records().empty());
}

} // namespace
