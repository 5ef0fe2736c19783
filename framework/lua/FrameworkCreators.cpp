#include "framework/lua/FrameworkCreators.h"

#include "framework/gui/CCreatorRegistry.h"
#include "framework/lua/CFlashHintWidget.h"
#include "framework/lua/CLuaWindow.h"

namespace zr {
namespace lua {

void RegisterFrameworkCreators()
{
    gui::CCreatorRegistry& registry = gui::CCreatorRegistry::Instance();
    registry.RegisterStandardCreators();
    registry.Register(&gui::CreateWidget<gui::CFlashHintWidget>, "flash_hint_widget");
    // A Lua window made from a template has no machine until its "lua" attribute names one.
    registry.Register(
        [](const gui::CLoader::CTemplate* t) -> std::shared_ptr<gui::CBaseWidget> {
            return std::make_shared<gui::CLuaWindow>(t, nullptr);
        },
        "lua_window");
}

} // namespace lua
} // namespace zr
