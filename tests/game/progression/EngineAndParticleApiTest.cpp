// The engine-and-particle group of the game's script API, registered as the game registers it.
#include "game/progression/EngineAndParticleApi.h"

#include "engine/app/AppTestSupport.h"
#include "common/LuaChunk.h"
#include "common/ShownMessages.h"
#include "engine/resources/ResourceManager.h"
#include "engine/sound/MusicInterface.h"
#include "framework/lua/FrameworkApi.h"
#include "framework/lua/LuaCall.h"
#include "framework/particles/ParticleGameHooks.h"
#include "framework/particles/ParticleTestSupport.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <luabind/luabind.hpp>

namespace {

struct GameLua : zr::lua::CLua {
    GameLua() { EnsureBindings(); }
    void RegisterBindings(lua_State* L) override
    {
        zr::gui::RegisterFrameworkLuaBindings(L);
        kx::RegisterEngineAndParticleLuaBindings(L);
    }
};

} // namespace

TEST(EngineAndParticleApi, ScriptsReachParticlesVectorsAndTheApplication)
{
    // The folders are declared before the app so that they outlive it, since locals are destroyed
    // in reverse order.
    qvtest::UserFolders folders;
    qvtest::TestApp app;
    // The script below expects a loading progress of 1, which this flag is set to give.
    app.mLoaded = true;
    // The script reads this back through the mIsWindowed property and expects true.
    app.SetWindowed(true);
    GameLua lua;
    // Errors raised while check runs, failed Lua asserts among them, are left here as messages,
    // and the empty check after the call is what fails the test.
    plat::MessageRecorder messages;
    // Besides calling each constructor, the script round-trips the music volume through the bound
    // getter and setter, and writes mForceFullscreen so that the C++ side can check it afterwards.
    ASSERT_TRUE(lua.DoString(R"(
        function check(app)
            assert(type(CParticleNode) == 'function' and type(CTextParticleNode) == 'function')
            assert(type(CShapeParticleNode) == 'function' and type(ConvertToCParticleWidget) == 'function')
            local w = CParticleWidget('fx', 3)
            -- no shape (-1): the shape catalogue is not loaded here
            local n = CShapeParticleNode(CLuaParamStringEmitter(nil, 'f', 'p', 10), -1, CColor(1, 2, 3), false)
            n:AddAction(CSpiralMoveAction(CFloatVector(0, 0), CFloatVector(5, 5), 1, true))
            w:AddParticleNode(n)
            assert(ConvertToCParticleWidget(w) ~= nil and w:GetParticleNode(0) ~= nil)
            assert((CFloatVector(2, 3) * 2).x == 4)
            assert(app:GetLoadingThreadProgress() == 1)
            app:SetMusicVolume(0.25)
            assert(app:GetMusicVolume() == 0.25)
            assert(app.mIsWindowed == true)
            app.mForceFullscreen = true
        end
    )"));
    // The test app is passed as its base class, because luabind converts by static type and the
    // base is the class the bindings know.
    zr::lua::CallLuaFunction(lua, "check", static_cast<Kivo::KivoAppBase*>(&app));
    EXPECT_EQ(qvtest::Messages(messages), "");
    // This shows that the script's write to mForceFullscreen reached this app object.
    EXPECT_TRUE(app.IsFullscreenForced());
    zr::graphics::SetShapePictureProvider(nullptr); // installed by the registration
    // Both providers are process-wide settings, so each is cleared here to keep later tests from
    // seeing them.
    zr::graphics::SetShapeMaskProvider(nullptr);
}

namespace {

// The manager counts its own destruction into an int owned by the test, so the test can tell how
// many times each instance was deleted.
struct CountedResources : Kivo::ResourceManager {
    CountedResources(int& deleted, Kivo::KivoAppBase* app) : Kivo::ResourceManager(app), mDeleted(deleted) { }
    ~CountedResources() override { ++mDeleted; }
    int& mDeleted;
};

} // namespace

// A part a script sets in place of another goes to the application, which keeps the replaced one
// (the script still holds it) and deletes each exactly once at teardown; the resource manager
// cannot be taken away in between.
TEST(EngineAndParticleApi, PartsScriptsSetBelongToTheApplication)
{
    qvtest::UserFolders folders;
    int deletedFirst = 0, deletedSecond = 0;
    {
        qvtest::TestApp app;
        // Both managers are allocated here but never deleted by the test: the first is handed to
        // the app directly and the second by the script.
        auto* first = new CountedResources(deletedFirst, &app);
        auto* second = new CountedResources(deletedSecond, &app);
        app.SetResourceManager(first);
        GameLua lua;
        // The script checks that assigning nil raises an error, swaps in the other manager, and
        // confirms that the replaced one still works. It then swaps back and forth so that each
        // manager has been both replaced and reinstated.
        ASSERT_TRUE(lua.DoString(R"(
            function swap(app, other)
                local old = app.mResourceManager
                assert(not pcall(function() app.mResourceManager = nil end))
                app.mResourceManager = other
                assert(old:ParseResourcesFile('missing.xml') == false) -- the replaced part is still there
                app.mResourceManager = old
                app.mResourceManager = other
            end
        )"));
        zr::lua::CallLuaFunction(lua, "swap", static_cast<Kivo::KivoAppBase*>(&app),
                                 static_cast<Kivo::ResourceManager*>(second));
        EXPECT_EQ(app.GetResourceManager(), second);
        // Inside the scope nothing has been deleted, even though each manager was replaced at
        // least once.
        EXPECT_EQ(deletedFirst + deletedSecond, 0);
    }
    // Once the app is destroyed, each manager has been deleted exactly once, however many times it
    // was swapped.
    EXPECT_EQ(deletedFirst, 1);
    EXPECT_EQ(deletedSecond, 1);
    zr::graphics::SetShapePictureProvider(nullptr);
    zr::graphics::SetShapeMaskProvider(nullptr);
}

// Clearing the resource manager is a Lua error that leaves it in place; the music interface may be
// cleared, as the application runs without music.
TEST(EngineAndParticleApi, ScriptsClearOnlyThePartsTheApplicationRunsWithout)
{
    qvtest::UserFolders folders;
    qvtest::TestApp app;
    // The app is given a music interface so that there is a non-null part to clear.
    app.SetMusicInterface(new Kivo::MusicInterface());
    // Each row names a Lua property, a getter that reads that part from the app, and whether
    // clearing it must be refused.
    const struct {
        const char* property;
        std::function<const void*()> part;
        bool refused;
    } kParts[] = {
        {"mResourceManager", [&] { return static_cast<const void*>(app.GetResourceManager()); }, true},
        {"mMusicInterface", [&] { return static_cast<const void*>(app.GetMusicInterface()); }, false},
    };
    GameLua lua;
    // The app is exposed as a global so that the one-line chunks below can reach it.
    luabind::globals(lua.GetLuaState())["app"] = static_cast<Kivo::KivoAppBase*>(&app);
    for (const auto& c : kParts) {
        SCOPED_TRACE(c.property);
        const void* before = c.part();
        ASSERT_NE(before, nullptr);
        // RunLuaChunk returns the Lua error text, which is empty when the chunk succeeds.
        const std::string error = qvtest::RunLuaChunk(lua.GetLuaState(), std::string("app.") + c.property + " = nil");
        if (c.refused) {
            // The refusal message must name the property that the script tried to clear.
            EXPECT_NE(error.find(c.property), std::string::npos) << error;
            EXPECT_EQ(c.part(), before);
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(c.part(), nullptr);
        }
    }
    zr::graphics::SetShapePictureProvider(nullptr);
    zr::graphics::SetShapeMaskProvider(nullptr);
}
