/*
 * Maps template element names to the functions that build widgets from them. Register adds each
 * keyword once, Create looks up a template's name and runs the matching creator, and
 * RegisterStandardCreators enters the gui widgets.
 */
#include "framework/gui/CCreatorRegistry.h"

#include "framework/gui/CButtonWidget.h"
#include "framework/gui/CCheckboxWidget.h"
#include "framework/gui/CEditWidget.h"
#include "framework/gui/CFlashWidget.h"
#include "framework/gui/CHyperlinkWidget.h"
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CLabelWidget.h"
#include "framework/gui/CListWidget.h"
#include "framework/gui/CScrollWidget.h"
#include "framework/gui/CSliderWidget.h"

#include <stdexcept>

namespace zr {
namespace gui {

void CCreatorRegistry::Register(const CreatorFunction& creator, const std::string& keyword)
{
    // The duplicate check comes before the null check, so even a null creator under a taken
    // keyword throws.
    if (mCreators.count(keyword))
        throw std::runtime_error("Trying to register creator on keyword \"" + keyword + "\" twice!");
    // A null creator is dropped silently, and the keyword stays free.
    if (creator)
        mCreators.emplace(keyword, creator);
}

std::shared_ptr<CBaseWidget> CCreatorRegistry::Create(const CLoader::CTemplate* t) const
{
    if (!t)
        return nullptr;
    // Exact, case-sensitive match on the element name.
    auto it = mCreators.find(t->Name());
    return it == mCreators.end() ? nullptr : it->second(t);
}

void CCreatorRegistry::RegisterStandardCreators()
{
    // Calling this a second time throws on the first keyword, since it is already taken.
    Register(&CreateWidget<CCheckboxWidget>, "checkbox_widget");
    Register(&CreateWidget<CEditWidget>, "edit_widget");
    Register(&CreateWidget<CImageWidget>, "image_widget");
    Register(&CreateWidget<CLabelWidget>, "label_widget");
    Register(&CreateWidget<CSliderWidget>, "slider_widget");
    Register(&CreateWidget<CButtonWidget>, "button_widget");
    Register(&CreateWidget<CHyperlinkWidget>, "hyperlink_widget");
    Register(&CreateWidget<CScrollWidget>, "scroll_widget");
    Register(&CreateWidget<CListWidget>, "list_widget");
    Register(&CreateWidget<CFlashWidget>, "flash_widget");
}

CCreatorRegistrar::CCreatorRegistrar(const CreatorFunction& creator, const std::string& keyword)
{
    // Instance creates the registry on first use, so a static registrar can register during static
    // initialization.
    CCreatorRegistry::Instance().Register(creator, keyword);
}

} // namespace gui
} // namespace zr
