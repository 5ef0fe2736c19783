// The script side of the progression classes and the constants functions, driven from Lua.
#include "game/progression/ProgressionApi.h"

#include "common/ShownMessages.h"
#include "engine/app/KivoAppBase.h"
#include "engine/graphics/Color.h"
#include "framework/lua/CLua.h"
#include "framework/lua/FrameworkApi.h"
#include "framework/lua/LuaCall.h"
#include "game/GameTestSupport.h"
#include "game/core/CConstants.h"
#include "game/app/ConstantsApi.h"
#include "game/progression/CPlayer.h"
#include "platform/ui/MessageSink.h"
#include "framework/lua/FrameworkApi.h"

#include <gtest/gtest.h>

#include <luabind/luabind.hpp>

#include <sys/stat.h>

namespace {

// This machine has no constructor that registers bindings; the fixture's SetUp calls
// EnsureBindings once strings.xml exists.
struct GameLua : zr::lua::CLua {
    void RegisterBindings(lua_State* L) override
    {
        // The progression classes stand on the framework's (the colour, the widget bases) and
        // the application on the engine's.
        zr::gui::RegisterFrameworkLuaBindings(L);
        // The application class is bound by name only, with no members, next to the constants
        // loader and readers scopes.
        luabind::module(L)[luabind::class_<Kivo::KivoAppBase>("KivoKivoAppBase"), kx::ConstantsLoaderLuaScope(),
                           kx::ConstantsReadersLuaScope()];
        kx::RegisterProgressionLuaBindings(L);
    }
};

class ProgressionApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir("properties", 0755);
        // String 98 is the name that generated score rows carry, which the score test expects to
        // read as "Nobody".
        folders.Write("properties/strings.xml", R"(<data><string id="98" text="Nobody"/></data>)");
        lua.EnsureBindings();
    }
    // Runs the chunk; its asserts fail the test through the message they leave.
    void Run(const std::string& chunk)
    {
        // Messages are cleared first so that only this chunk's messages decide the result.
        messages.Clear();
        EXPECT_TRUE(lua.DoString(chunk));
        EXPECT_EQ(qvtest::Messages(messages), "");
    }
    // The folders are declared first, so they are destroyed after the Lua machine and the
    // recorder.
    qvtest::GameFolders folders;
    plat::MessageRecorder messages;
    GameLua lua;
};

TEST_F(ProgressionApi, PlayerCountsCrossAsSignedIntegers)
{
    // The script checks that negative counts, coins, levels and scores pass through unchanged,
    // that an unknown gift id reads 0, and that a save name climbing out of the folder raises an
    // error containing "refused".
    ASSERT_TRUE(lua.DoString(R"(
        function check_player(p)
            assert(CPlayer.gift_lotus == 0 and CPlayer.gift_food == 1 and CPlayer.gift_aroma == 2)
            assert(p:GetGiftCount(CPlayer.gift_lotus) == 2 and p:GetGiftCount(-1) == 0)
            p:SetCoins(3); p:AddCoins(-5)
            assert(p:GetCoins() == -2, "coins " .. p:GetCoins())
            assert(p:GetOverallCoins() == 0)
            p:SetLevel(-1); p:SetGlobalScore(-7); p:SetGiftCount(CPlayer.gift_food, -3)
            assert(p:GetLevel() == -1 and p:GetGlobalScore() == -7 and p:GetGiftCount(1) == -3)
            assert(p:EnumAmulets() == 3 and p:GetAmulet(3) == -1 and p:LastAddedAmulet() == -1)
            p:AddAmulet(7)
            assert(p:IsBoughtAmulet(7) and p:GetAmulet(3) == 7)
            local ok, err = pcall(function() p:Save("../escape") end)
            assert(not ok and string.find(err, "refused"), err)
        end)"));
    kx::CPlayer player;
    messages.Clear();
    zr::lua::CallLuaFunction(lua, "check_player", &player);
    EXPECT_EQ(qvtest::Messages(messages), "");
    // Values set from Lua are visible on the C++ player afterwards, so the script worked on this
    // object rather than a copy.
    EXPECT_EQ(player.GetCoins(), -2);
    EXPECT_TRUE(player.IsBoughtAmulet(7));
}

TEST_F(ProgressionApi, ProfilesScriptsHoldStayValidAfterDeletion)
{
    // A profile the script still holds stays readable after DeleteProfile and a garbage
    // collection, but it is no longer saved, and a new PrepareSave gives it save number 0.
    Run(R"(
        local m = profile_manager()
        m:CreateProfile("Ann"); m:CreateProfile("Bob")
        m:SetCurrentProfile("Ann")
        local ann = m:GetProfile("Ann")
        assert(m:GetProfile(0):GetName() == "Ann" and m:GetProfile(2) == nil and m:GetProfile("Cy") == nil)
        ann:PrepareSave()
        assert(ann:IsSaved() and ann:GetSaveFileNum() == 1)
        ann:SetGodImage(3, "IMAGE_GOD"); ann:EnableHints(false)
        assert(m:GetCurrentProfile():GetGodImage(3) == "IMAGE_GOD")
        assert(not pcall(function() return ann:GetGodImage(4) end))
        m:DeleteProfile("Ann")
        collectgarbage()
        assert(m:GetCurrentProfile() == nil and m:EnumProfiles() == 1)
        assert(ann:GetName() == "Ann" and not ann:IsHintsEnabled() and not ann:IsSaved())
        ann:PrepareSave()
        assert(ann:GetSaveFileNum() == 0)
        m:SetCurrentProfile(0)
        assert(m:GetCurrentProfile():GetName() == "Bob")
    )");
}

TEST_F(ProgressionApi, ScoreTables)
{
    // These checks hold before and after AddRecord: place 10 of table 0 is refused on the empty
    // table but readable once a row is entered, and a row held across ClearRecords raises when
    // read.
    Run(R"(
        assert(CRecords.not_started == -1 and CRecords.max_local == 10)
        assert(CRecords.max_daily == 100 and CRecords.max_global == 100 and CRecords.complete_failure == 2)
        local r = records_manager()
        assert(not r:IsOnlineAvailable() and r:IsUpdateComplete() == CRecords.not_started)
        assert(r:GetRecord(1, 99).name == "Nobody" and r:GetRecord(1, 99).generated)
        local ok, err = pcall(function() return r:GetRecord(0, 10) end)
        assert(not ok and string.find(err, "Wrong place passed to function CRecords::GetRecord !", 1, true), err)
        local top = r:GetRecord(0, 0)
        assert(r:AddRecord("Ann", 50, "1 - 2", 3, 35.0) == 0)
        assert(top.name == "Ann" and top.satisfaction == 4 and not top.sended)
        top.score = -5
        assert(r:GetRecord(0, 0).score == -5)
        -- The entered row is one more: a kept row past the end of the cleared table is an error.
        local last = r:GetRecord(0, 10)
        assert(last.generated and last.name == "Nobody")
        r:ClearRecords()
        ok, err = pcall(function() return last.name end)
        assert(not ok and string.find(err, "Wrong place passed to function CRecords::GetRecord !", 1, true), err)
        assert(top.generated)
        r:SetUrl("127.0.0.1:1/")
        assert(r:IsOnlineAvailable())
    )");
}

TEST_F(ProgressionApi, ConstantsAndGameplayConfiguration)
{
    folders.Write("c.xml",
                  R"(<data><constant group="look" name="tint" value="200 10 20"/>)"
                  R"(<constant group="look" name="speed" value="2.5"/></data>)");
    folders.Write("levels.xml",
                  "<Workbook><Worksheet><Table><Row/><Row><Cell><Data>7</Data></Cell></Row>"
                  "</Table></Worksheet></Workbook>");
    // The tint "200 10 20" fills alpha, red and green in that order, and the missing blue reads 0.
    // The two-column config yields one row, whose second cell is empty and whose third is out of
    // range.
    Run(R"(
        load_constants("c.xml")
        assert(get_number("look", "speed") == 2.5 and get_string("look", "speed") == "2.5")
        local c = get_color("look", "tint")
        assert(c.mAlpha == 200 and c.mRed == 10 and c.mGreen == 20 and c.mBlue == 0)
        assert(get_number("none", "x") == 0 and get_string("none", "x") == "")

        local config = CGameplayConfig(2)
        config:LoadConfig("levels.xml")
        assert(config:EnumConfigs() == 1)
        local row = config:GetConfig(0)
        assert(row:GetParameter(0) == "7" and row:GetParameter(1) == "")
        assert(not pcall(function() return row:GetParameter(2) end))
        local ok, err = pcall(function() config:LoadConfig("missing.xml") end)
        assert(not ok and string.find(err, "Unable to load XML document", 1, true), err)
        config = nil
        collectgarbage()
        assert(row:GetParameter(0) == "7")
    )");
    // Reading a missing constant from Lua leaves an entry for it in its group, so the group now
    // counts "x".
    EXPECT_EQ(kx::CConstants::Instance().GetGroup("none").count("x"), 1u);
}

} // namespace
