// Script API of the string table and the widget templates.
#include "framework/lua/FrameworkApi.h"

#include "framework/gui/CLoader.h"
#include "framework/gui/CStringTable.h"

#include <luabind/luabind.hpp>

namespace zr {
namespace gui {
namespace {

// Hands Lua a plain pointer to the singleton string table. Per the plain-pointer holders, the Lua
// value is only a reference, and collecting it never deletes the table.
CStringTable* StringTable()
{
    return &CStringTable::Instance();
}

} // namespace

luabind::scope TextAndTemplateLuaScope()
{
    using namespace luabind;
    using Template = CLoader::CTemplate;
    using Iterator = Template::CChildIterator;
    // The cast picks the GetAttribute overload that takes const std::string& and returns
    // std::string, since an overloaded name alone cannot be passed to def. CLoader is bound with a
    // plain constructor, not ScriptConstructor, so no adopting function can take a loader a script
    // builds.
    return class_<CStringTable>("CStringTable")
               .def("CheckChanges", &CStringTable::CheckChanges)
               .def("GetString", &CStringTable::GetString)
               .def("FormatByStringsID", &CStringTable::FormatByStringsID),
           def("string_table", &StringTable),
           class_<Template>("CTemplate")
               .def("Name", &Template::Name)
               .def("GetFirstChild", &Template::GetFirstChild)
               .def("GetAttribute",
                    static_cast<std::string (Template::*)(const std::string&) const>(&Template::GetAttribute))
               .def("IsAttribute", &Template::IsAttribute),
           class_<Iterator>("CChildIterator").def("Get", &Iterator::Get).def("Next", &Iterator::Next),
           class_<CLoader>("CLoader")
               .def(constructor<bool>())
               .def("LoadFile", &CLoader::LoadFile)
               .def("GetTemplate", &CLoader::GetTemplate)
               .def("UpdateFileChanges", &CLoader::UpdateFileChanges);
}

} // namespace gui
} // namespace zr
