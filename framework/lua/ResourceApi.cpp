// Script API of the image and font handles, the Lua machine and the engine's resource services.
#include "framework/lua/FrameworkApi.h"

#include "framework/gui/CFont.h"
#include "framework/gui/CImage.h"
#include "framework/lua/CLua.h"
#include "framework/lua/ScriptObjects.h"

#include "engine/graphics/Font.h"
#include "engine/resources/ResourceManager.h"
#include "engine/widgets/WidgetManager.h"

#include <luabind/luabind.hpp>

#include <stdexcept>
#include <string>

namespace zr {
namespace gui {
namespace {

// A character argument: a number (its low byte) or a string of one character.
char CharArgument(const luabind::object& value, const char* call)
{
    // A number keeps its low byte. Example: 321 gives 321 mod 256 = 65, the character 'A'.
    if (luabind::type(value) == LUA_TNUMBER)
        return static_cast<char>(luabind::object_cast<int>(value));
    if (luabind::type(value) == LUA_TSTRING) {
        const std::string text = luabind::object_cast<std::string>(value);
        // Only a string of exactly one byte is accepted; "" and "ab" fall through to the
        // exception.
        if (text.size() == 1)
            return text[0];
    }
    // The message names the script call that was made, so the error shows which method got the
    // wrong argument.
    throw std::invalid_argument(std::string(call) + ": a character is a number or a string of one character");
}

// Wraps Font::CharWidth so that scripts can pass the character either as a number or as a
// one-character string. The font arrives as the object the method is called on.
int CharWidth(Kivo::Font& font, const luabind::object& c)
{
    return font.CharWidth(CharArgument(c, "CharWidth"));
}

// Both the character and the one before it go through CharArgument. A bad argument in either
// position throws with the "CharWidthKern" name.
int CharWidthKern(Kivo::Font& font, const luabind::object& c, const luabind::object& previous)
{
    return font.CharWidthKern(CharArgument(c, "CharWidthKern"), CharArgument(previous, "CharWidthKern"));
}

} // namespace

// Returns one luabind scope that joins every class with the comma operator; it takes effect only
// when the caller registers it into a state. The script names differ from the C++ names, for
// example Kivo::Font is bound as "KivoFont".
luabind::scope ResourceLuaScope()
{
    using namespace luabind;
    using lua::ByValue;
    // enum_ makes the flags visible to scripts as constants, such as CImage.mirrored. The cast on
    // SetImage selects the overload that takes a string. CLua exposes LoadScript,
    // RegisterSavedFunction and CheckFileChanges. Only KivoFont and the two classes taking a
    // string have a constructor from Lua, so the CLua machine, the widget manager and the resource
    // manager can only be received from C++.
    return class_<CImage>("CImage")
               .def(constructor<const std::string&>())
               .enum_("flags")[value("backward_animation", CImage::backward_animation),
                               value("mirrored", CImage::mirrored), value("stop_animation", CImage::stop_animation),
                               value("box_image", CImage::box_image), value("center_pos", CImage::center_pos)]
               .def("Resize", &CImage::Resize)
               .def("GetSize", &CImage::GetSize)
               .def("SetImage", static_cast<void (CImage::*)(const std::string&)>(&CImage::SetImage))
               .def("GetImageId", &CImage::GetImageId)
               .def("GetImageSize", &CImage::GetImageSize)
               .def("SetCenterPos", &CImage::SetCenterPos)
               .def("GetCenterPos", &CImage::GetCenterPos)
               .def("SetAngle", &CImage::SetAngle)
               .def("GetAngle", &CImage::GetAngle)
               .def("SetScale", &CImage::SetScale)
               .def("GetScale", &CImage::GetScale)
               .def("SetColor", &CImage::SetColor)
               .def("GetColor", &ByValue<&CImage::GetColor>::Get)
               .def("SetSourceRect", &CImage::SetSourceRect)
               .def("GetSourceRect", &ByValue<&CImage::GetSourceRect>::Get)
               .def("SetFlags", &CImage::SetFlags)
               .def("GetFlags", &CImage::GetFlags)
               .def("AddFlags", &CImage::AddFlags)
               .def("RemFlags", &CImage::RemFlags)
               .def("IsAnimated", &CImage::IsAnimated)
               .def("PlayAnimationTimes", &CImage::PlayAnimationTimes)
               .def("IsAnimating", &CImage::IsAnimating)
               .def("RandomizeTime", &CImage::RandomizeTime)
               .def("SetTime", &CImage::SetTime)
               .def("GetTime", &CImage::GetTime)
               .def("GetCurrentFrame", &CImage::GetCurrentFrame)
               .def("GetFrameCount", &CImage::GetFrameCount),
           class_<lua::CLua>("CLua")
               .def("LoadScript", &lua::CLua::LoadScript)
               .def("RegisterSavedFunction", &lua::CLua::RegisterSavedFunction)
               .def("CheckFileChanges", &lua::CLua::CheckFileChanges),
           // Scripts only pass the manager on (to CKivoWidgetAgent).
           class_<Kivo::WidgetManager>("KivoWidgetManager"),
           class_<Kivo::Font>("KivoFont")
               .def(constructor<>())
               .def("CharWidthKern", &CharWidthKern)
               .def("CharWidth", &CharWidth)
               .def("StringWidth", &Kivo::Font::StringWidth)
               .def("GetHeight", &Kivo::Font::GetHeight),
           class_<CFont>("CFont").def(constructor<const std::string&>()).def("GetFont", &CFont::GetFont),
           class_<Kivo::ResourceManager>("KivoResourceManager")
               .def("LoadResources", &Kivo::ResourceManager::LoadResources)
               .def("ParseResourcesFile", &Kivo::ResourceManager::ParseResourcesFile)
               .def("GetFont", &Kivo::ResourceManager::GetFont);
}

} // namespace gui
} // namespace zr
