#include "framework/particles/CLuaStringAction.h"

#include "framework/lua/CLua.h"
#include "framework/lua/CLuaRefSerializator.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/string.hpp>

#include <stdexcept>

namespace zr {
namespace graphics {

CLuaStringAction::CLuaStringAction() = default;

CLuaStringAction::CLuaStringAction(lua::CLua* machine, const std::string& code) : mLua(machine), mCode(code) { }

CLuaStringAction::~CLuaStringAction() = default;

void CLuaStringAction::Do(CParticleNode*, float dt)
{
    if (Advance(dt) && mLua && !mCode.empty())
        mLua->DoString(mCode);
}

template <class Archive> void CLuaStringAction::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CParticleAction>(*this);
    lua::CLuaRefSerializator machine(mLua);
    // A save holds no code: the text is written empty (the scripts make the action again after
    // a load), and a save that brings a text is refused rather than run.
    std::string code;
    ar& machine& code;
    if (Archive::is_loading::value && !code.empty())
        throw std::runtime_error("it holds script code (the text of a particle action); a save may not carry code");
}

template void CLuaStringAction::serialize(serialization::CSaveOArchive&, unsigned);
template void CLuaStringAction::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CLuaStringAction)
