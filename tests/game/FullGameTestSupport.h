/*
 * Builds a loaded game in the constructor and takes the process-wide state apart in the
 * destructor, in a fixed order. Members are built first (folders, then the app), then the
 * constructor wires the resource manager, cursor manager and widget creators to the app, writes
 * every data file with WriteData, loads the constants from it and only then calls LoadGameData.
 * The destructor body undoes the hooks and singletons before the members die, so no global still
 * points at the app or at the sounds string. Tests reach game data through the files WriteData
 * writes into the scratch folder.
 */
#pragma once
// The game application with the whole game's data in a scratch folder, as after its loading
// screen: the script API and every template keyword registered, pictures and a font for every
// widget kind, the constants, the shape, bonus, stripe, amulet and world catalogues, and
// "templates.xml" holding a window with one widget of every kind ("everything"), the hint
// window and the three application states. Message boxes are recorded; the catalogues, tunings
// and process-wide tables are put back afterwards.
#include "game/app/GameAppTestSupport.h"
#include "game/board/BoardTestSupport.h"

#include "framework/gui/CCreatorRegistry.h"
#include "framework/gui/GuiTestSupport.h"
#include "framework/lua/LuaCall.h"
#include "framework/particles/ParticleGameHooks.h"
#include "game/core/CConstants.h"
#include "game/board/CBonus.h"
#include "game/board/CFillShape.h"
#include "game/board/CShape.h"
#include "game/board/CStripe.h"
#include "game/board/ShapeLoader.h"
#include "game/progression/CAmulet.h"
#include "game/progression/CAmuletPlace.h"
#include "game/progression/CGodPlace.h"
#include "game/progression/CLifeScene.h"
#include "game/progression/CSatisfactionView.h"
#include "game/progression/ProgressionServices.h"

#include "engine/sound/MusicInterface.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qvtest {

// The using declarations make these protected members public, so the fixture can call LoadGameData
// and RegisterGameWidgetCreators itself and set mLoaded directly.
class FullGameApp : public TestGameApp {
public:
    using CApplication::LoadGameData;
    using CApplication::RegisterGameWidgetCreators;
    using KivoAppBase::mLoaded;
};

// Single quotes stand for double ones.
inline std::string Xml(std::string text)
{
    // Every apostrophe is replaced, so "<a id='x'/>" becomes <a id="x"/>; a text can therefore
    // carry no apostrophe of its own.
    std::replace(text.begin(), text.end(), '\'', '"');
    return text;
}

// Each test gets a fresh app and scratch folders, but the catalogues, tunings, records and
// profiles are process-wide and are put back by the destructor so later tests start clean.
class FullGameTest : public ::testing::Test {
protected:
    FullGameTest()
    {
        ::mkdir("properties", 0755);
        // The global is cleared in the destructor, because the app that owns this manager is
        // destroyed after the destructor body.
        zr::gui::g_ResourceManager = app.GetResourceManager();
        zr::gui::CCursorManager::Instance().SetApplication(&app);
        // The standard creators, then the game's own, are registered before CreateRoot and before
        // any template is loaded, so every keyword in templates.xml has a creator.
        EnsureStandardCreators();
        app.RegisterGameWidgetCreators();
        app.CreateRoot();
        app.SetMusicInterface(new Kivo::MusicInterface());
        // The player captures this and appends each id with a semicolon, so sounds "a" then "b"
        // read "a;b;"; it is reset to nullptr in the destructor before sounds is destroyed.
        kx::SetProgressionSoundPlayer([this](const std::string& id) { sounds += id + ";"; });
        // WriteData must come first: the constants file and the catalogue files have to exist
        // before Load and LoadGameData run.
        WriteData();
        kx::CConstants::Instance().Load("properties\\constants.xml");
        app.LoadGameData();
        // As after the loading screen: the game's callbacks on screen switches and shutdown run.
        app.MarkLoaded();
        // Set directly as well, since MarkLoaded alone is not relied on to mark the app as loaded.
        app.mLoaded = true;
    }
    ~FullGameTest() override
    {
        // Joined first, before any catalogue, tuning or table below is reset.
        app.WaitForLoadingThread();
        kx::SetProgressionSoundPlayer(nullptr);
        zr::graphics::SetShapePictureProvider(nullptr);
        zr::graphics::SetShapeMaskProvider(nullptr);
        // Each catalogue and provider is emptied, so the next fixture's LoadGameData starts from
        // nothing rather than adding to this test's entries.
        kx::PurgeShapes();
        kx::CFillShape::ReleaseSettings();
        kx::CBonus::ResetCatalogue();
        kx::CStripe::ResetDecoration();
        kx::ShapeLoader_Reset();
        kx::CAmulet::ResetCatalogue();
        // Value-initialised tunings, so whatever this test left in them does not carry into the
        // next test.
        kx::CAmuletPlace::GetTuning() = {};
        kx::CGodPlace::GetTuning() = {};
        kx::CLifeScene::GetTuning() = {};
        kx::CSatisfactionView::GetTuning() = {};
        // The score tables are the process's: the rows and the queue go back to fillers.
        kx::CRecords fresh(kx::CRecords::Instance().FillerName());
        kx::CRecords::Instance().TakeStored(fresh);
        kx::CRecords::Instance().ClearRecords();
        // Swapping with a default-built manager leaves the singleton empty; this test's profiles
        // go into empty and are destroyed at the end of the destructor.
        kx::CProfileManager empty;
        kx::CProfileManager::Instance().Swap(empty);
        // Cleared last, after everything above that may still reach the app through these globals.
        zr::gui::g_ResourceManager = nullptr;
        zr::gui::CCursorManager::Instance().SetApplication(nullptr);
    }

    // Writes every file the game loads into the scratch folder, then parses and loads the "Test"
    // resource group, so pictures and the font are ready before templates refer to them.
    void WriteData()
    {
        const std::string dir = folders.Dir().Path();
        // Returns a picture function that ignores x and y and gives one colour for every pixel.
        auto solid = [](uint32_t c) { return [c](int, int) { return c; }; };
        // Each id is both the file name and the resource id: {"PANEL", 40, 30, ...} writes
        // PANEL.png at 40 x 30 and declares Image id PANEL.
        const struct {
            const char* id;
            int w, h;
            uint32_t colour;
        } kPictures[] = {
            {"PANEL", 40, 30, 0xFF406080u},  {"ICON", 8, 6, 0xFFFFFFFFu},     {"SHAPE_1", 8, 8, 0xFFFFFFFFu},
            {"HOLE", 8, 8, 0xFF101010u},     {"MASK", 8, 8, 0xFFFFFFFFu},     {"BORDER", 8, 8, 0x00000000u},
            {"TILE", 8, 8, 0xFF204060u},     {"BONUS", 6, 4, 0xFFFFFFFFu},    {"GLOW", 10, 10, 0xFF404040u},
            {"SCEPTER", 4, 12, 0xFFFFFFFFu}, {"GEM", 4, 4, 0xFFFFFFFFu},      {"DOOR", 20, 10, 0xFFFFFFFFu},
            {"RED", 20, 20, 0xFFFF0000u},    {"BLUE", 20, 20, 0xFF0000FFu},   {"GREEN", 8, 8, 0xFF00FF00u},
            {"SKY", 60, 20, 0xFF102030u},    {"STRIP", 40, 10, 0xFF808080u},  {"LIVE", 40, 10, 0xFF00FF00u},
            {"BAR", 100, 10, 0xFF0000FFu},   {"SLIDER", 10, 16, 0xFFFFFFFFu}, {"STATES", 50, 12, 0xFF800000u},
            {"SPLASH", 4, 4, 0xFF000000u}};
        std::string images;
        for (const auto& p : kPictures) {
            const std::string file = std::string(p.id) + ".png";
            WritePicture(dir + "/" + file, p.w, p.h, solid(p.colour));
            // SPLASH is left out of the "Test" group; it is declared only in the "General" group
            // below.
            if (std::string(p.id) != "SPLASH")
                images += "<Image id='" + std::string(p.id) + "' path='" + file + "' nopal='1'/>";
        }
        // Both groups take the scratch folder's absolute path as their default path, so the
        // manifest resolves its pictures wherever the folder was made.
        folders.Write("resources.xml",
                      Xml("<?xml version='1.0'?>\n<ResourceManifest><Resources id='Test'><SetDefaults path='" + dir +
                          "'/>" + images +
                          "<Font id='SANS' path='!sys:Sans' size='12'/></Resources>"
                          "<Resources id='General'><SetDefaults path='" +
                          dir + "'/><Image id='SPLASH' path='SPLASH.png'/></Resources></ResourceManifest>\n"));
        // The EXPECT messages stream the manager's own error text, so a failed parse or load shows
        // its reason.
        EXPECT_TRUE(app.GetResourceManager()->ParseResourcesFile(dir + "/resources.xml"))
            << app.GetResourceManager()->GetErrorMessage();
        EXPECT_TRUE(app.GetResourceManager()->LoadResources("Test")) << app.GetResourceManager()->GetErrorMessage();

        // The board constants from the support header come first, followed by the groups the
        // progression widgets and the look use.
        folders.Write("properties/constants.xml",
                      Xml(std::string("<data>") + kBoardConstants +
                          "<constant group='amulet_place' name='score_up_speed' value='0.5'/>"
                          "<constant group='amulet_place' name='show_time' value='1'/>"
                          "<constant group='god_place' name='satchangespeed' value='10'/>"
                          "<constant group='life_scene' name='melt_time' value='1000'/>"
                          "<constant group='satisfaction' name='satchangespeed' value='20'/>"
                          "<constant group='satisfaction' name='glowsatisfaction' value='80'/>"
                          "<constant group='satisfaction' name='flashsatisfaction' value='20'/>"
                          "<constant group='look' name='speed' value='2.5'/>"
                          "<constant group='look' name='tint' value='200 10 20 30'/></data>"));
        // Two shape ids share one set of pictures; the board tests make CShape 1 and 2.
        folders.Write("properties/shapes.xml",
                      Xml("<data><shape id='1' image='SHAPE_1' hole='HOLE' border='BORDER' mask='MASK'/>"
                          "<shape id='2' image='SHAPE_1' hole='HOLE' border='BORDER' mask='MASK'/></data>"));
        // Bonus glow rotation and scale ranges come with one bonus, "star".
        folders.Write("properties/bonuses.xml",
                      Xml("<data><bonus_glow image='GLOW' min_rot_speed='60' max_rot_speed='180' min_scale='0.5' "
                          "max_scale='1' scale_period='1000'/><bonus id='star' image='BONUS'/></data>"));
        // The stripe decoration has an empty hieroglyph image and zeros for split, number and
        // offset.
        folders.Write("properties/stripes.xml",
                      Xml("<data><stripe_part image='TILE'/><stripe_hyeroglyphics "
                          "image='' split='0' number='0' offset='0'/></data>"));
        folders.Write("properties/amulets.xml",
                      Xml("<data><amulet name='ankh' price='30' score_value='100' "
                          "coins_value='7' image='RED'/></data>"));
        // The "sun" and "moon" settings name the god picture and floor pictures by resource id;
        // the save test shows scene "sun".
        folders.Write("properties/image_settings.xml",
                      Xml("<data><image_setting id='sun' god='RED' floors='STRIP STRIP LIVE LIVE'/>"
                          "<image_setting id='moon' god='BLUE' floors='STRIP LIVE'/></data>"));
        // The string table holds ids 98 and 9001.
        folders.Write("properties/strings.xml",
                      Xml("<data><string id='98' text='Nobody'/>"
                          "<string id='9001' text='Quorvanta'/></data>"));
        // Written as a spreadsheet: an empty first row, then a row holding 7 and "fast".
        folders.Write("levels.xml",
                      "<Workbook><Worksheet><Table><Row/><Row><Cell><Data>7</Data></Cell>"
                      "<Cell><Data>fast</Data></Cell></Row></Table></Worksheet></Workbook>");
        // helper.lua sets the global helper_loaded to "yes".
        folders.Write("helper.lua", "helper_loaded = 'yes'\n");
        // "everything" has one widget of each kind; level_screen is 240 x 160, the frame size the
        // save test draws, and its widgets carry the ids that test looks up.
        folders.Write("templates.xml",
                      Xml("<templates>"
                          "<everything id='everything' back='PANEL' width='400' height='300'>"
                          "<label_widget id='label' font='SANS' text='one two' x='5' y='5' width='100' height='20'/>"
                          "<button_widget id='button' image='PANEL' label_font='SANS' label_text='Go' x='5' y='30'/>"
                          "<checkbox_widget id='check' image='ICON' label_font='SANS' label_text='Tick' x='5' "
                          "y='60'/>"
                          "<edit_widget id='edit' image='PANEL' font='SANS' text='hello' x='5' y='80' "
                          "insets='2 2 2 2'/>"
                          "<hyperlink_widget id='link' font='SANS' text='a link' x='5' "
                          "y='120'/>"
                          "<scroll_widget id='scroll' back='PANEL' thumb_image='ICON' top_button='ICON' "
                          "bottom_button='ICON' x='300' y='5' max_value='10' page_size='2'/>"
                          "<slider_widget id='slider' slider_image='PANEL' thumb_image='ICON' label_font='SANS' "
                          "label_text='Volume' x='100' y='200' value='0.5'/>"
                          "<list_widget id='list' font='SANS' back='PANEL' lines='red green blue' x='200' y='100'/>"
                          "<flash_widget id='flash' flash='movies\\intro.swf' x='5' y='250' width='60' height='30'/>"
                          "<image_widget id='image' image='ICON' x='150' y='5'/>"
                          "<stripe_area id='area' x='0' y='150' width='160' height='40'/>"
                          "<pipeline id='pipeline' y='200' width='160' height='8'/>"
                          "<discard id='discard' x='170' y='200' timeout='300' image='DOOR' image_glow='DOOR'/>"
                          "<amulet_place id='amulet' x='200' y='200' width='30' height='30' amuletwidth='20' "
                          "amuletheight='20' backimage='BLUE'/>"
                          "<god_place id='god' x='240' y='200' width='40' height='30' skyimage='SKY'/>"
                          "<life_scene id='scene' x='290' y='200' width='40' height='20'/>"
                          "<satisfaction_view id='gauge' x='0' y='260' left='10' right='110' back_image='BAR' "
                          "slider_image='SLIDER' glow_image='GLOW' blue_image='BAR' red_image='BAR'/>"
                          "<shop_button id='shop' x='340' y='200' image='STATES'/>"
                          "<god_glow id='glow' x='360' y='200' image='GREEN'/>"
                          "<cursor id='cursor' width='400' height='300' layer='always_on_top'/>"
                          "</everything>"
                          "<hint_window id='hint' back='PANEL' up_arrow='ICON' down_arrow='ICON' insets='4 2 4 2' "
                          "flash='movies\\hint.swf' modal='0'/>"
                          "<loading_screen id='loading'/><game_screen id='game'/><menu_screen id='menu'/>"
                          "<level_screen id='game' width='240' height='160'>"
                          "<stripe_area id='area' x='0' y='0' width='160' height='40'/>"
                          "<pipeline id='pipeline' y='50' width='160' height='8'/>"
                          "<discard id='discard' x='170' y='50' timeout='300' image='DOOR' image_glow='DOOR'/>"
                          "<amulet_place id='amulet' x='0' y='70' width='30' height='30' amuletx='5' amulety='5' "
                          "amuletwidth='20' amuletheight='20' backimage='BLUE'/>"
                          "<god_place id='god' x='40' y='70' width='40' height='30' skyimage='SKY'/>"
                          "<life_scene id='scene' x='90' y='70' width='40' height='20'/>"
                          "<satisfaction_view id='gauge' x='0' y='110' left='10' right='110' back_image='BAR' "
                          "slider_image='SLIDER' glow_image='GLOW' blue_image='BAR' red_image='BAR'/>"
                          "<shop_button id='shop' x='140' y='70' image='STATES' fade_time='200' "
                          "front_image_rect='2 2 6 8'/>"
                          "<god_glow id='glow' x='160' y='70' image='GREEN'/>"
                          "<cursor id='cursor' width='240' height='160' layer='always_on_top'/>"
                          "</level_screen>"
                          "</templates>"));
    }

    // Declared before app, so these folders are built before the app and destroyed after it.
    UserFolders user;
    GameFolders folders;
    FullGameApp app;
    // Message boxes are recorded here rather than shown; tests read and clear Records.
    plat::MessageRecorder boxes;
    // The sound ids played, each ended by a semicolon, in the order they were played.
    std::string sounds;
};

} // namespace qvtest
