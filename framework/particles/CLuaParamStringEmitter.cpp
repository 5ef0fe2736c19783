/*
 * Works like the plain script emitter, but passes a fixed text along with the node. Each emission
 * also checks that its machine is still the one registered under the general name.
 */
#include "framework/particles/CLuaParamStringEmitter.h"

#include "framework/lua/CLuaRefSerializator.h"
#include "framework/lua/LuaCall.h"
#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/string.hpp>

namespace zr {
namespace graphics {

CLuaParamStringEmitter::CLuaParamStringEmitter() = default;

CLuaParamStringEmitter::CLuaParamStringEmitter(lua::CLua* machine, const std::string& function,
                                               const std::string& parameter, float period)
    : mLua(machine), mFunction(function), mParameter(parameter), mPeriod(period)
{
}

CLuaParamStringEmitter::~CLuaParamStringEmitter() = default;

void CLuaParamStringEmitter::Update(float dt)
{
    mTimer += dt;
}

void CLuaParamStringEmitter::Emit(CParticleNode* node)
{
    if (!IsEnabled() || !(mTimer >= mPeriod))
        return;
    mTimer = 0;
    // The machine is looked up by name on every emission, so this emitter stops calling if another
    // machine takes that name later. An empty function name or an empty parameter also skips the
    // call, after the timer has already been reset.
    if (mLua && mLua == lua::CLua::FindById("general lua machine") && !mFunction.empty() && !mParameter.empty() &&
        (!mFromSave || mLua->IsSavedFunction(mFunction)))
        lua::CallLuaFunction(*mLua, mFunction.c_str(), node, mParameter);
}

template <class Archive> void CLuaParamStringEmitter::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleEmitter>(*this);
    lua::CLuaRefSerializator machine(mLua);
    ar& machine& mFunction& mParameter& mPeriod& mTimer;
    // Marks an emitter that was read from a save. The base, machine, texts, period and timer are
    // archived in the same order on both sides.
    mFromSave = Archive::is_loading::value;
}

template void CLuaParamStringEmitter::serialize(serialization::CSaveOArchive&, unsigned);
template void CLuaParamStringEmitter::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CLuaParamStringEmitter)
