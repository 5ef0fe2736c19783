// A saved widget tree is outside input: a damaged root agent or Lua machine is refused with an
// exception, never followed out of bounds, and a tree that reads draws and takes the mouse. No resources are loaded, so images and fonts read
// back as handles without a picture; no machine is registered, so windows read back without one.
// The templates of the seed's window are loaded, beside another screen's, so that the windows
// read are checked against them (the ids of their widgets).
#include "framework/gui/CCreatorRegistry.h"
#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/gui/CLoader.h"
#include "framework/gui/ResourceAccess.h"
#include "framework/lua/CLua.h"
#include "framework/lua/FrameworkCreators.h"
#include "framework/serialization/ArchiveExport.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ResourceManager.h"
#include "platform/ui/MessageSink.h"

#include "FuzzFile.h"

#include <boost/serialization/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Kivo::ResourceManager* resources = [] {
        // Every framework widget class, and with it its export key, is linked in through the
        // creators.
        zr::lua::RegisterFrameworkCreators();
        auto* manager = new Kivo::ResourceManager(nullptr);
        zr::gui::g_ResourceManager = manager;
        static const char kScreens[] =
            "<t><screen id='screen'><label_widget id='label'/><image_widget id='picture'/>"
            "<button_widget id='button'/><checkbox_widget id='check'/><edit_widget id='edit'/>"
            "<hyperlink_widget id='link'/><scroll_widget id='scroll'/><slider_widget id='slider'/>"
            "<list_widget id='list'/><flash_widget id='flash'/><flash_hint_widget id='hint'/>"
            "<lua_window id='inner'/><handler action='pressed' widget_id='button' function='on_button'/></screen>"
            "<menu id='menu'><button_widget id='exit'/><button_widget id='back'/><button_widget id='top'/>"
            "<handler action='pressed' widget_id='exit' function='on_exit'/></menu></t>";
        static FuzzScratchFile screens("screens.xml");
        static zr::gui::CLoader loader(false);
        if (screens.Write(reinterpret_cast<const uint8_t*>(kScreens), sizeof kScreens - 1))
            loader.LoadFile(screens.Path());
        return manager;
    }();
    (void)resources;
    plat::MessageRecorder quiet; // missing scripts and the string table report through the sink
    std::istringstream is(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    try {
        zr::serialization::CSaveIArchive ia(is);
        std::shared_ptr<zr::gui::CKivoWidgetAgent> agent;
        std::shared_ptr<zr::lua::CLua> lua;
        ia >> agent >> lua;
        if (agent) {
            // What was read draws, updates and takes the mouse without a fault.
            Kivo::MemoryImage screen;
            screen.ResetToSize(64, 48);
            Kivo::Graphics g(&screen);
            agent->Draw(&g);
            for (int x : {1, 40}) {
                agent->MouseMove(x, x / 2);
                agent->MouseDown(x, x / 2, 0, 0);
                agent->MouseUp(x, x / 2, 0);
            }
            agent->Update(10);
        }
    } catch (const std::bad_alloc&) {
        __builtin_trap(); // a length the reader should have refused
    } catch (const std::exception&) {
    }
    return 0;
}
