/*
 * Passes each node update to a named script function. The machine pointer and the name are saved
 * and read back through CLuaRefSerializator.
 */
#include "framework/particles/CLuaAction.h"

#include "framework/lua/CLuaRefSerializator.h"
#include "framework/lua/LuaCall.h"
#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/string.hpp>

namespace zr {
namespace graphics {

CLuaAction::CLuaAction() = default;

CLuaAction::CLuaAction(lua::CLua* machine, const std::string& function) : mLua(machine), mFunction(function) { }

CLuaAction::~CLuaAction() = default;

void CLuaAction::Do(CParticleNode* node, float dt)
{
    // This never calls Advance, so the timing mode and clock stay unused. Without a machine or a
    // name nothing runs, and an action read from a save runs only a name IsSavedFunction accepts.
    if (mLua && !mFunction.empty() && (!mFromSave || mLua->IsSavedFunction(mFunction)))
        lua::CallLuaFunction(*mLua, mFunction.c_str(), node, dt);
}

template <class Archive> void CLuaAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
    lua::CLuaRefSerializator machine(mLua);
    ar& machine& mFunction;
    // is_loading is true only for the reading archive, so an action made by a load carries the
    // name check.
    mFromSave = Archive::is_loading::value;
}

template void CLuaAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CLuaAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CLuaAction)
