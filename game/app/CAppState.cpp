/*
 * Gives an application state its defaults and its save-file form: the script window's data, then
 * the pause counter, built here for both save archives.
 */
#include "game/app/CAppState.h"

#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>

namespace kx {

CAppState::CAppState(zr::lua::CLua* lua, const zr::gui::CImage& background, const std::string& id, uint32_t layer)
    : CLuaWindow(lua, background, id, layer)
{
}

CAppState::CAppState() = default;

CAppState::~CAppState() = default;

void CAppState::GotFocus() { }

void CAppState::LostFocus() { }

// No automatic save on leaving unless a derived state overrides this.
bool CAppState::IsNeedSaving() const
{
    return false;
}

template <class Archive> void CAppState::serialize(Archive& ar, unsigned)
{
    // The base's data must come first: the save file has this order.
    ar& boost::serialization::base_object<CLuaWindow>(*this);
    ar& mPauseCounter;
}

// The template is defined here, so both archive directions are built here.
template void CAppState::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CAppState::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CAppState)
