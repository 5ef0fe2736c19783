#pragma once
// A window whose behaviour lives in Lua: it holds a Lua machine and names of global script
// functions, and turns its children's actions, its own updates and its key presses into guarded
// calls of those functions, passing itself, the action text and the sending widget. Every screen
// of the game is one; the template keyword "lua_window" makes one. A window made from a
// top-level template of a watching loader is rebuilt when that template's file changes.
//
// Template: "lua" (the machine's id), "update", "generic_handler", "on_key_handler", and
// <handler action="..." widget_id="..." function="..."/> children.
#include "framework/gui/CBaseWindow.h"
#include "framework/serialization/ExportKeys.h"

#include <list>
#include <map>
#include <string>
#include <vector>

namespace zr {
namespace lua {
class CLua;
}
namespace gui {

class CLoader;

class CLuaWindow : public CBaseWindow {
public:
    // One specific action handler: the sender's id (empty: no sender, or a sender with an
    // empty id) and the function to call.
    class CHandler {
    public:
        CHandler() = default;
        CHandler(const std::string& widgetId, const std::string& function)
            : mWidgetId(widgetId), mFunction(function) { }

        template <class Archive> void serialize(Archive& ar, unsigned) { ar& mWidgetId& mFunction; }

        std::string mWidgetId;
        std::string mFunction;
    };

    // Each constructor ends by reporting "init" to the window itself.
    CLuaWindow();
    CLuaWindow(lua::CLua* lua, const CImage& background, const std::string& id, uint32_t layer);
    // Registers with a top-level template (for reloads), loads it ("load_template"), then "init".
    CLuaWindow(const CLoader::CTemplate* t, lua::CLua* lua);

    // The children's update, then the update handler with (window, elapsed ms); a disabled
    // window still calls its handler.
    void Update(float elapsed) override;
    const std::string& GetTypeId() const override;
    // The children first, then the key handler with (window, key, modifiers).
    void KeyDown(int key, int modifiers) override;
    // The base window's load, then "lua", the handler names and the handler children; reports
    // "load_template" to itself at the end.
    void LoadFromTemplate(const CLoader::CTemplate* t) override;
    // Calls the first handler of the action whose widget id is the sender's, else the generic
    // handler: at most one function, with (window, action, sender). Without a machine, nothing.
    void OnAction(const std::string& action, CBaseWidget* sender) override;

    void SetUpdateHandler(const std::string& function) { mUpdateHandler = function; }
    void SetGenericActionHandler(const std::string& function) { mGenericHandler = function; }
    void SetKeyHandler(const std::string& function) { mKeyHandler = function; }
    // Replaces the function of the action's handler for that widget id, or appends one.
    void SetActionHandler(const std::string& function, const std::string& widgetId, const std::string& action);

    lua::CLua* GetLua() const { return mLua; }
    void SetLua(lua::CLua* lua) { mLua = lua; }
    const std::string& GetUpdateHandler() const { return mUpdateHandler; }
    const std::string& GetKeyHandler() const { return mKeyHandler; }
    const std::string& GetGenericActionHandler() const { return mGenericHandler; }
    const std::map<std::string, std::list<CHandler>>& GetActionHandlers() const { return mHandlers; }

    // Read back from a save, a window keeps only the handlers that a template gives a window of
    // its id, each in its own slot (CLoader::GivesHandler): a save chooses no other function,
    // nor moves one template's handler to another window or slot. Handlers a script set while
    // the game ran are set again by the scripts after a load. A window whose widgets carry ids
    // its template does not give where they lie (CLoader::RefuseSavedWindow) is refused with
    // std::runtime_error: it would be another screen dressed as the one its id names.
    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    void KeepTemplateHandlers();
    // Calls a global function of the machine through the guarded call.
    template <class... Args> void Call(const std::string& function, const Args&... args);

    lua::CLua* mLua = nullptr;
    std::string mUpdateHandler;
    std::string mKeyHandler;
    std::string mGenericHandler;
    std::map<std::string, std::list<CHandler>> mHandlers;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CLuaWindow, "zr::gui::CLuaWindow")
