// A game save slot is outside input: read as the game loads one (the flag, the root with the
// whole screen under it, the current state, with the after-load steps held back), from a file,
// beside the game's Lua machine and under the limits the game reads with; any bytes are either
// read whole or refused with an exception, never followed out of bounds.
#include "FuzzFile.h"

#include "framework/gui/CCreatorRegistry.h"
#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/gui/ResourceAccess.h"
#include "framework/lua/CLua.h"
#include "framework/lua/FrameworkCreators.h"
#include "framework/lua/ReadLimits.h"
#include "framework/serialization/ArchiveFile.h"
#include "game/app/CAfterLoadQueue.h"
#include "game/app/CAppState.h"
#include "game/app/CGame.h"
#include "game/app/CLuaLayerWidget.h"
#include "game/app/CMainMenu.h"
#include "game/board/BoardCreators.h"
#include "game/board/CBonus.h"
#include "game/board/CFillShape.h"
#include "game/board/CHole.h"
#include "game/board/CShape.h"
#include "game/board/CStripe.h"
#include "game/board/CSwitchShape.h"
#include "game/progression/ProgressionCreators.h"

#include "engine/resources/ResourceManager.h"
#include "platform/ui/MessageSink.h"

#include <boost/serialization/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <typeinfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Kivo::ResourceManager* resources = [] {
        // Every class a save may name, with its export key, is linked in through the creators
        // and the classes no creator makes.
        zr::lua::RegisterFrameworkCreators();
        kx::RegisterBoardCreators();
        kx::RegisterProgressionCreators();
        for (const std::type_info* linked : {&typeid(kx::CGame), &typeid(kx::CMainMenu), &typeid(kx::CLuaLayerWidget),
                                             &typeid(kx::CBonus), &typeid(kx::CFillShape), &typeid(kx::CHole),
                                             &typeid(kx::CShape), &typeid(kx::CStripe), &typeid(kx::CSwitchShape)})
            (void)linked;
        auto* manager = new Kivo::ResourceManager(nullptr);
        zr::gui::g_ResourceManager = manager;
        return manager;
    }();
    (void)resources;
    // The machine saved objects name, with the game's libraries.
    static zr::lua::CLua machine("general lua machine");
    static FuzzScratchFile file("1");
    if (!file.Write(data, size))
        return 0;
    plat::MessageRecorder quiet;
    bool suppressed = false;
    std::shared_ptr<zr::gui::CKivoWidgetAgent> root;
    std::shared_ptr<kx::CAppState> state;
    kx::CAfterLoadQueue afterLoad; // dropped: the scripts are not there to run them
    zr::lua::ReadLimits limits(machine.GetLuaState());
    try {
        zr::serialization::ReadArchiveFile(file.Path(), [&](zr::serialization::CSaveIArchive& ar) {
            ar >> suppressed;
            ar >> root;
            ar >> state;
        });
    } catch (const std::bad_alloc&) {
        __builtin_trap(); // a length the reader should have refused
    } catch (const std::exception&) {
    }
    return 0;
}
