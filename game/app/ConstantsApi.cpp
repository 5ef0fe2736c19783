/*
 * Thin wrappers forward each script call to the CConstants singleton. They are split into a loader
 * scope and a reader scope so that the game group can register the two at different points.
 */
#include "game/app/ConstantsApi.h"

#include "game/core/CConstants.h"

#include <luabind/luabind.hpp>

namespace kx {
namespace {

void LoadConstants(const std::string& path)
{
    CConstants::Instance().Load(path);
}

// Group and name pass through unchanged, so CConstants decides what an unknown pair gives.
float GetNumber(const std::string& group, const std::string& name)
{
    return CConstants::Instance().GetNumber(group, name);
}

std::string GetString(const std::string& group, const std::string& name)
{
    return CConstants::Instance().GetString(group, name);
}

Kivo::Color GetColor(const std::string& group, const std::string& name)
{
    return CConstants::Instance().GetColor(group, name);
}

} // namespace

luabind::scope ConstantsLoaderLuaScope()
{
    return luabind::def("load_constants", &LoadConstants);
}

luabind::scope ConstantsReadersLuaScope()
{
    return luabind::def("get_number", &GetNumber), luabind::def("get_string", &GetString),
           luabind::def("get_color", &GetColor);
}

} // namespace kx
