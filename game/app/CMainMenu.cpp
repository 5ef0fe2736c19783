/*
 * Builds the main menu from a template and then sends it "init". The private default constructor
 * and serialize serve the save archives, which store only the CAppState part.
 */
#include "game/app/CMainMenu.h"

#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>

namespace kx {

CMainMenu::CMainMenu(const zr::gui::CLoader::CTemplate* t, zr::lua::CLua* lua)
    : CAppState(lua, zr::gui::CImage(), std::string(), 0)
{
    // Only a top-level template registers the window, and it does so before LoadFromTemplate
    // builds the children.
    if (t && t->IsTopLevel())
        t->RegisterWindow(this);
    LoadFromTemplate(t);
    OnAction("init", nullptr);
}

CMainMenu::CMainMenu() = default;

CMainMenu::~CMainMenu() = default;

template <class Archive> void CMainMenu::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CAppState>(*this);
}

template void CMainMenu::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CMainMenu::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CMainMenu)
