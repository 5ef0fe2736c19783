#pragma once
// The main-menu state: a script window built from its template that, once built, reports "init" to
// itself a second time so that the template's handler for "init" sets the menu up.
#include "game/app/CAppState.h"

namespace kx {

class CMainMenu : public CAppState {
public:
    CMainMenu(const zr::gui::CLoader::CTemplate* t, zr::lua::CLua* lua);
    ~CMainMenu() override;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CMainMenu();
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CMainMenu, "kx::CMainMenu")
