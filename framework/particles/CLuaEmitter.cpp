/*
 * Adds up update time; on an Emit call at or past the period it resets the timer and calls the
 * named script function with the node.
 */
#include "framework/particles/CLuaEmitter.h"

#include "framework/lua/CLuaRefSerializator.h"
#include "framework/lua/LuaCall.h"
#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/string.hpp>

namespace zr {
namespace graphics {

CLuaEmitter::CLuaEmitter() = default;

CLuaEmitter::CLuaEmitter(lua::CLua* machine, const std::string& function, float period)
    : mLua(machine), mFunction(function), mPeriod(period)
{
}

CLuaEmitter::~CLuaEmitter() = default;

void CLuaEmitter::Update(float dt)
{
    // Counts even while the emitter is stopped.
    mTimer += dt;
}

void CLuaEmitter::Emit(CParticleNode* node)
{
    // The negated form also blocks emission when the timer or the period is not a number.
    if (!IsEnabled() || !(mTimer >= mPeriod))
        return;
    // The timer is set to zero, not reduced by the period: with period 100 and timer 130, the next
    // call comes 100 ms later and the extra 30 are lost. The reset happens even when the call
    // below is skipped.
    mTimer = 0;
    if (mLua && !mFunction.empty() && (!mFromSave || mLua->IsSavedFunction(mFunction)))
        lua::CallLuaFunction(*mLua, mFunction.c_str(), node);
}

template <class Archive> void CLuaEmitter::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleEmitter>(*this);
    lua::CLuaRefSerializator machine(mLua);
    ar& machine& mFunction& mPeriod& mTimer;
    mFromSave = Archive::is_loading::value;
}

template void CLuaEmitter::serialize(serialization::CSaveOArchive&, unsigned);
template void CLuaEmitter::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CLuaEmitter)
