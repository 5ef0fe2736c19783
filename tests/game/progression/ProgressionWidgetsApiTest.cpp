// The script side of the progression widgets, the worlds, the amulets and the sound functions:
// every bound name called from Lua once (a table of calls), and calls with wrong arguments that
// must end in script errors.
#include "ProgressionTestSupport.h"

#include "game/GameTestSupport.h"
#include "game/progression/CAmuletPlace.h"
#include "game/progression/CGlowGodWidget.h"
#include "game/progression/CGodPlace.h"
#include "game/progression/CLifeScene.h"
#include "game/progression/CSatisfactionView.h"
#include "game/progression/CShopButton.h"
#include "game/progression/EngineAndParticleApi.h"
#include "game/progression/ProgressionApi.h"
#include "game/progression/ProgressionCreators.h"
#include "game/progression/ProgressionWidgetsApi.h"

#include "framework/gui/CCreatorRegistry.h"
#include "framework/lua/CLua.h"
#include "framework/lua/FrameworkApi.h"

#include <gtest/gtest.h>

#include <luabind/luabind.hpp>

#include <sys/stat.h>

#include <memory>

using namespace kx;

namespace {

// All names the scripts call come from these registrations: the framework ones, the three widget
// scopes in one module, then the engine, particle and progression bindings.
struct WidgetLua : zr::lua::CLua {
    void RegisterBindings(lua_State* L) override
    {
        zr::gui::RegisterFrameworkLuaBindings(L);
        luabind::module(L)[ShopButtonCastLuaScope(), ShopButtonLuaScope(), SatisfactionViewLuaScope()];
        RegisterEngineAndParticleLuaBindings(L);
        RegisterProgressionLuaBindings(L);
    }
};

class ProgressionWidgetsApi : public qvtest::ProgressionTest {
protected:
    // The creators are registered only if no earlier test did it, as the registry is shared.
    ProgressionWidgetsApi()
    {
        if (!zr::gui::CCreatorRegistry::Instance().IsRegistered("amulet_place"))
            RegisterProgressionCreators();
        ::mkdir("properties", 0755);
        gameFolders.Write("properties/image_settings.xml",
                          "<data><image_setting id='sun' god='RED' floors='STRIP STRIP LIVE LIVE'/></data>");
        // One amulet, "ankh", is written as price 30, score 100, coins 7, image RED; the script's
        // own second LoadAmulets is what makes the expected "Duplicates in amulets.xml!" box.
        gameFolders.Write("properties/amulets.xml",
                          "<data><amulet name='ankh' price='30' score_value='100' "
                          "coins_value='7' image='RED'/></data>");
        CAmulet::LoadAmulets();
        // The widgets are given no x or y, so they are built at their default places.
        board = std::make_shared<zr::gui::CWidgetComposition>();
        board->LoadFromTemplate(
            Template("<board><amulet_place id='amulet' amuletwidth='20' amuletheight='20' backimage='BLUE'/>"
                     "<god_place id='god' width='40' height='30' skyimage='SKY'/>"
                     "<life_scene id='scene' width='40' height='20'/>"
                     "<satisfaction_view id='gauge' left='10' right='110' back_image='BAR' slider_image='SLIDER' "
                     "glow_image='GLOW' blue_image='BAR' red_image='BAR'/>"
                     "<shop_button id='shop' image='STATES'/><god_glow id='glow' image='GREEN'/></board>",
                     "board"));
        // Bindings must exist before globals are set in the state.
        lua.EnsureBindings();
        lua_State* L = lua.GetLuaState();
        // Each widget goes to Lua as a global named id + "_w"; scripts get the concrete type
        // through the ConvertTo functions.
        for (const char* id : {"amulet", "god", "scene", "gauge", "shop", "glow"})
            luabind::globals(L)[std::string(id) + "_w"] = board->GetWidget(id).get();
        // worlds_file names a second catalogue holding only "moon"; it is written before any
        // script runs, and only a script reads it.
        luabind::globals(L)["worlds_file"] = files.File("worlds.xml");
        files.Write("worlds.xml", "<data><image_setting id='moon' god='BLUE' floors='STRIP LIVE'/></data>");
    }
    // A reference dynamic_cast throws std::bad_cast when the type differs.
    template <class T> T& Get(const std::string& id) { return dynamic_cast<T&>(*board->GetWidget(id)); }
    // Earlier boxes are read and dropped first, so boxes must equal exactly the texts shown by
    // this chunk; DoString must also succeed.
    void Run(const std::string& chunk, const std::string& boxes = "")
    {
        Messages();
        EXPECT_TRUE(lua.DoString(chunk));
        EXPECT_EQ(boxes, Messages());
    }

    qvtest::GameFolders gameFolders;
    std::shared_ptr<zr::gui::CWidgetComposition> board;
    WidgetLua lua;
};

// Each entry runs under pcall, and the assert names the failing entry and what it returned.
TEST_F(ProgressionWidgetsApi, EveryBoundNameOnce)
{
    Run(R"(
        local shop, gauge = ConvertToCShopButton(shop_w), ConvertToCSatisfactionView(gauge_w)
        local place, god = ConvertToCAmuletPlace(amulet_w), ConvertToCGodPlace(god_w)
        local scene, glow = ConvertToCLifeScene(scene_w), ConvertToCGlowGodWidget(glow_w)
        local calls = {
            {"casts", function()
                return shop and gauge and place and god and scene and glow and ConvertToCShopButton(god_w) == nil
                    and ConvertToCSatisfactionView(shop_w) == nil and ConvertToCAmuletPlace(god_w) == nil
                    and ConvertToCGodPlace(shop_w) == nil and ConvertToCLifeScene(god_w) == nil
                    and ConvertToCGlowGodWidget(god_w) == nil end},
            {"CShopButton", function()
                shop:SetFrontImage("RED"); shop:DisableButton(true); shop:Buy(true); return true end},
            {"CSatisfactionView", function()
                gauge:ShowSatisfaction(100, 50); gauge:SetSatisfaction(70, true); gauge:HideSatisfaction(100)
                return true end},
            {"CAmulet", function()
                local a = CAmulet(0)
                a:LoadAmulets() -- a second load: the catalogue stays
                return a:GetPrice() == 30 and a:GetScoreValue() == 100 and a:GetCoinsValue() == 7
                    and a:GetAmuletName() == "ankh" and a:GetImage() == "RED" end},
            {"CAmuletPlace", function()
                place:SetAmulet(CAmulet(0)); place:AddScore(100); place:Flash(100)
                local ok = place:IsValidAmulet() and place:GetAmulet():GetPrice() == 30
                    and place:GetAmuletImage() == "RED" and place:GetCompletePercent() == 1
                    and place:GetScore() == 0 and not place:IsCompleted()
                    and place:GetAmuletBarRect().mHeight == 0
                place:ClearScore(true); place:ClearAmulet()
                return ok and place:GetAmulet() == nil end},
            {"CGodPlace", function()
                god:ShowGod("RED", 0); god:SetSatisfaction(10); god:StartLevel(); god:EndLevel()
                god:Highlight(1); god:HideGod(0); return true end},
            {"scene_loader", function()
                local loader = scene_loader()
                loader:LoadScenes(worlds_file)
                local sun, moon = loader:GetScene("sun"), loader:GetScene("moon")
                sun.god_image = "GREEN"
                return sun.god_image == "GREEN" and moon ~= nil and loader:GetScene("mars") == nil end},
            {"CLifeScene", function()
                scene:ShowScene(scene_loader():GetScene("sun"), false)
                -- While the old world leaves, melts are counted for the new one.
                scene:InstantMelt(); scene:Melt(); scene:ChangeDark(); scene:CacheImage(false)
                local r = scene:GetMeltRect()
                return scene:GetState() == 4 and not scene:IsDark() and scene:GetMeltCount() == 2
                    and scene:GetMeltDirection() == 1 and scene:IsAllMelted() and r.mWidth == 1 end},
            {"play_sound", function() play_sound("sound_scene_melt"); play_sound(12345); return true end},
            {"CIntVector", function()
                local v, w = CIntVector(), CIntVector(3, -4)
                v.x = 7
                return v.x == 7 and v.y == 0 and w.x == 3 and w.y == -4 end},
            {"CGlowGodWidget", function()
                glow:Flash(100, true); glow:RemoveEternalFlash(); glow:DisableGlow(true)
                return glow:IsGlowDisabled() end},
        }
        for _, call in ipairs(calls) do
            local ok, result = pcall(call[2])
            assert(ok and result, call[1] .. ": " .. tostring(result))
        end
    )",
        "Message: Duplicates in amulets.xml!\n");
    // No time passes in the script, so the state each call left is still in place.
    EXPECT_EQ(CShopButton::kBought, Get<CShopButton>("shop").GetState());
    // HideSatisfaction(100) had no update to finish in, so the gauge is still hiding.
    EXPECT_EQ(CSatisfactionView::kHiding, Get<CSatisfactionView>("gauge").GetState());
    // Even HideGod(0) leaves kHiding until an Update runs.
    EXPECT_EQ(CGodPlace::kHiding, Get<CGodPlace>("god").GetState());
    // Over the whole script exactly one sound is recorded, "sound_scene_melt".
    EXPECT_EQ("sound_scene_melt;", Sounds());
    // ClearAmulet leaves the place with no amulet, as the script also checks.
    EXPECT_EQ(nullptr, Get<CAmuletPlace>("amulet").GetAmulet());
    EXPECT_TRUE(Get<CGlowGodWidget>("glow").IsGlowDisabled());
}

// Each call gets a wrong count, type, receiver, nil or an unknown index or file; none may be
// accepted, and no message box may appear.
TEST_F(ProgressionWidgetsApi, WrongArgumentsAreScriptErrors)
{
    Run(R"(
        local god, place = ConvertToCGodPlace(god_w), ConvertToCAmuletPlace(amulet_w)
        local bad = {
            function() god:ShowGod(5) end,
            function() god:ShowGod() end,
            function() god.SetSatisfaction(10) end,
            function() ConvertToCGodPlace(shop_w):ShowGod("RED", 1) end,
            function() CAmulet("ankh") end,
            function() place:SetAmulet(nil) end,
            function() place:SetAmulet(god) end,
            function() ConvertToCLifeScene(scene_w):ShowScene(5, true) end,
            function() scene_loader():LoadScenes("missing.xml") end,
            function() play_sound({}) end,
            function() CIntVector(1) end,
            function() ConvertToCShopButton(42) end,
        }
        for i, f in ipairs(bad) do
            assert(not pcall(f), "call " .. i .. " was accepted")
        end
        local ok, message = pcall(CAmulet, 99)
        assert(not ok and string.find(message, "amulet 99", 1, true), tostring(message))
        ok, message = pcall(function() scene_loader():LoadScenes("missing.xml") end)
        assert(string.find(message, "missing.xml", 1, true), message)
    )");
}

} // namespace
