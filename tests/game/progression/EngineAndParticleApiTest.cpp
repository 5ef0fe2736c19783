// The engine-and-particle group of the game's script API, registered as the game registers it.
#include "game/progression/EngineAndParticleApi.h"

#include "engine/app/AppTestSupport.h"
#include "common/ShownMessages.h"
#include "framework/lua/FrameworkApi.h"
#include "framework/lua/LuaCall.h"
#include "framework/particles/ParticleGameHooks.h"
#include "framework/particles/ParticleTestSupport.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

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
    qvtest::UserFolders folders;
    qvtest::TestApp app;
    app.mLoaded = true;
    app.mIsWindowed = true;
    GameLua lua;
    plat::MessageRecorder messages;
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
    zr::lua::CallLuaFunction(lua, "check", static_cast<Kivo::KivoAppBase*>(&app));
    EXPECT_EQ(qvtest::Messages(messages), "");
    EXPECT_TRUE(app.mForceFullscreen);
    zr::graphics::SetShapePictureProvider(nullptr); // installed by the registration
    zr::graphics::SetShapeMaskProvider(nullptr);
}
