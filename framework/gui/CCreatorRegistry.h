#pragma once
// Template keywords to widgets: each keyword ("image_widget", "lua_window", the game's own) maps
// to a creator that builds the widget completely from its template element. Compositions ask the
// registry for a widget for each child element of their template (CWidgetComposition::
// LoadFromTemplate); an element whose name is no keyword ("handler", a widget's own
// sub-elements) gives no widget and is skipped.
//
// To add a widget kind: give the class a constructor from `const CLoader::CTemplate*` and
// register it once at start-up, or statically with a CCreatorRegistrar:
//     static CCreatorRegistrar reg(&CreateWidget<CMyWidget>, "my_widget");
// Keywords are lower case (element names are lower-cased when read).
#include "framework/gui/SingletonHolder.h"
#include "framework/gui/CLoader.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zr {
namespace gui {

class CBaseWidget;

using CreatorFunction = std::function<std::shared_ptr<CBaseWidget>(const CLoader::CTemplate*)>;

// The creator of a widget class constructed from a template.
template <class Widget> std::shared_ptr<CBaseWidget> CreateWidget(const CLoader::CTemplate* t)
{
    return std::make_shared<Widget>(t);
}

class CCreatorRegistry {
public:
    // Created on first use, destroyed at exit; use after that raises std::logic_error
    // "Dead Reference Detected".
    static CCreatorRegistry& Instance() { return SingletonHolder<CCreatorRegistry>::Instance(); }

    // A keyword registered before raises std::runtime_error "Trying to register creator on
    // keyword \"<keyword>\" twice!" and keeps the first; a null creator adds nothing.
    void Register(const CreatorFunction& creator, const std::string& keyword);
    // The creator's widget, or empty for a null template or a name that is no keyword.
    std::shared_ptr<CBaseWidget> Create(const CLoader::CTemplate* t) const;
    bool IsRegistered(const std::string& keyword) const { return mCreators.count(keyword) != 0; }

    // Registers the keywords of the widgets of gui/; zr::lua::RegisterFrameworkCreators adds the
    // script-driven windows to them.
    void RegisterStandardCreators();

    CCreatorRegistry(const CCreatorRegistry&) = delete;
    CCreatorRegistry& operator=(const CCreatorRegistry&) = delete;

private:
    friend class SingletonHolder<CCreatorRegistry>;
    static CCreatorRegistry* CreateInstance() { return new CCreatorRegistry; }
    CCreatorRegistry() = default;
    ~CCreatorRegistry() = default;

    std::map<std::string, CreatorFunction> mCreators;
};

// Registers one keyword when constructed.
class CCreatorRegistrar {
public:
    CCreatorRegistrar(const CreatorFunction& creator, const std::string& keyword);
};

} // namespace gui
} // namespace zr
