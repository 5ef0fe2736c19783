/*
 * A window that forwards its children's actions, its updates and its key presses to global Lua
 * functions through lua::CallLuaFunction. A template sets the machine and the handler names, while
 * OnAction picks a handler by action and then by sender id, falling back to the generic one. The
 * machine is saved by id. After a load the window is refused if the loader rejects it; otherwise
 * only the handlers that templates give its id are kept.
 */
#include "framework/lua/CLuaWindow.h"

#include "framework/lua/CLuaRefSerializator.h"
#include "framework/lua/LuaCall.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/list.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace zr {
namespace gui {

// A window built for reading a save has no machine, so the "init" report here returns at once
// without calling anything.
CLuaWindow::CLuaWindow() : CBaseWindow(CImage(), std::string(), 0)
{
    OnAction("init", nullptr);
}

CLuaWindow::CLuaWindow(lua::CLua* lua, const CImage& background, const std::string& id, uint32_t layer)
    : CBaseWindow(background, id, layer), mLua(lua)
{
    OnAction("init", nullptr);
}

CLuaWindow::CLuaWindow(const CLoader::CTemplate* t, lua::CLua* lua) : CBaseWindow(CImage(), std::string(), 0), mLua(lua)
{
    // Registration happens before the template is loaded.
    if (t && t->IsTopLevel())
        t->RegisterWindow(this);
    LoadFromTemplate(t);
    OnAction("init", nullptr);
}

const std::string& CLuaWindow::GetTypeId() const
{
    static const std::string type("CLuaWindow");
    return type;
}

template <class... Args> void CLuaWindow::Call(const std::string& function, const Args&... args)
{
    // The handler may drop the window's last owner; it stays alive until the call returns.
    const std::shared_ptr<CBaseWidget> keepAlive = weak_from_this().lock();
    lua::CallLuaFunction(mLua, function.c_str(), static_cast<CLuaWindow*>(this), args...);
}

void CLuaWindow::Update(float elapsed)
{
    CBaseWindow::Update(elapsed);
    if (!mUpdateHandler.empty() && mLua)
        Call(mUpdateHandler, elapsed);
}

void CLuaWindow::KeyDown(int key, int modifiers)
{
    CBaseWindow::KeyDown(key, modifiers);
    if (!mKeyHandler.empty() && mLua)
        Call(mKeyHandler, key, modifiers);
}

void CLuaWindow::LoadFromTemplate(const CLoader::CTemplate* t)
{
    if (!t)
        return;
    CLoader::CReadGuard reading;
    CBaseWindow::LoadFromTemplate(t);
    std::string text;
    // An id naming no machine sets mLua to null, which silences every handler.
    if (t->GetAttribute("lua", text))
        mLua = lua::CLua::FindById(text);
    t->GetAttribute("update", mUpdateHandler);
    t->GetAttribute("generic_handler", mGenericHandler);
    t->GetAttribute("on_key_handler", mKeyHandler);
    for (auto it = t->GetFirstChild(); it.Get(); it.Next()) {
        const CLoader::CTemplate* h = it.Get();
        // Children with any other name are left to the base window's load.
        if (h->Name() == "handler")
            SetActionHandler(h->GetAttribute("function"), h->GetAttribute("widget_id"), h->GetAttribute("action"));
    }
    OnAction("load_template", nullptr);
}

void CLuaWindow::OnAction(const std::string& action, CBaseWidget* sender)
{
    if (!mLua)
        return;
    auto handlers = mHandlers.find(action);
    if (handlers != mHandlers.end()) {
        const std::string senderId = sender ? sender->GetId() : std::string();
        for (const CHandler& h : handlers->second) {
            // Only the first entry for the sender's id runs, and the return keeps the generic
            // handler from being called as well.
            if (h.mWidgetId == senderId) {
                // Copied: the script may replace the handlers while it runs.
                const std::string function = h.mFunction;
                Call(function, action, sender);
                return;
            }
        }
    }
    if (!mGenericHandler.empty()) {
        const std::string function = mGenericHandler;
        Call(function, action, sender);
    }
}

void CLuaWindow::SetActionHandler(const std::string& function, const std::string& widgetId, const std::string& action)
{
    // operator[] creates an empty list the first time an action is seen.
    std::list<CHandler>& list = mHandlers[action];
    // Matching on the widget id keeps at most one handler for each pair of action and widget id.
    auto it = std::find_if(list.begin(), list.end(), [&](const CHandler& h) { return h.mWidgetId == widgetId; });
    if (it != list.end())
        it->mFunction = function;
    else
        list.emplace_back(widgetId, function);
}

template <class Archive> void CLuaWindow::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CBaseWindow>(*this);
    lua::CLuaRefSerializator lua(mLua);
    ar& lua;
    ar& mUpdateHandler& mGenericHandler& mHandlers& mKeyHandler;
    // The check runs after every field has been read; a refusal throws with the loader's own text.
    if constexpr (Archive::is_loading::value) {
        const std::string refused = CLoader::RefuseSavedWindow(*this);
        if (!refused.empty())
            throw std::runtime_error(refused);
        KeepTemplateHandlers();
    }
}

void CLuaWindow::KeepTemplateHandlers()
{
    using Slot = CLoader::HandlerSlot;
    const std::string& id = GetId();
    // The pairs hold pointers to the members, so clearing through them empties the window's own
    // handler names.
    for (auto [function, slot] : {std::pair(&mUpdateHandler, Slot::Update), std::pair(&mGenericHandler, Slot::Generic),
                                  std::pair(&mKeyHandler, Slot::Key)})
        if (!CLoader::GivesHandler(id, slot, *function))
            function->clear();
    for (auto it = mHandlers.begin(); it != mHandlers.end();) {
        const std::string& action = it->first;
        it->second.remove_if([&](const CHandler& h) {
            return !CLoader::GivesHandler(id, Slot::Action, h.mFunction, action, h.mWidgetId);
        });
        // An action whose list is now empty is erased, so the map never holds empty lists; erase
        // returns the next entry.
        it = it->second.empty() ? mHandlers.erase(it) : std::next(it);
    }
}

template void CLuaWindow::serialize(serialization::CSaveOArchive&, unsigned);
template void CLuaWindow::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CLuaWindow)
