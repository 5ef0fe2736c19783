#include "framework/lua/ScriptObjects.h"

#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>
#include <luabind/typeid.hpp>

#include <map>
#include <mutex>

namespace zr {
namespace lua {
namespace detail {
namespace {

struct MadeClass {
    luabind::detail::class_id holderId;
    OwnsCheck owns;
};

// Classes whose constructors ScriptConstructor bound, by type: a value a constructor call made
// holds its object in a std::unique_ptr of exactly that class.
class MadeClasses {
public:
    void Add(const std::type_info& type, const MadeClass& made)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mClasses.emplace(luabind::type_id(type), made);
    }
    bool Find(const luabind::type_id& type, MadeClass& made)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mClasses.find(type);
        if (it == mClasses.end())
            return false;
        made = it->second;
        return true;
    }

private:
    std::mutex mMutex;
    std::map<luabind::type_id, MadeClass> mClasses;
};

MadeClasses& Made()
{
    static MadeClasses classes;
    return classes;
}

// Whether the value holds its object in a constructor's unique_ptr that still owns it.
bool OwnsItsObject(luabind::detail::object_rep* value)
{
    MadeClass made;
    if (!value->crep() || !Made().Find(value->crep()->type(), made))
        return false;
    const std::pair<void*, int> holder = value->get_instance(made.holderId);
    return holder.first && made.owns(holder.first);
}

} // namespace

void RegisterScriptMadeClass(const std::type_info& type, luabind::detail::class_id holderId, OwnsCheck owns)
{
    Made().Add(type, MadeClass{holderId, owns});
}

std::string AlreadyOwned(const char* call)
{
    return std::string(call) + ": the object already has an owner";
}

ScriptOwner::ScriptOwner(lua_State* L, const void* object, luabind::detail::class_id id, const char* call)
{
    for (int i = 1, top = lua_gettop(L); i <= top; ++i) {
        luabind::detail::object_rep* value = luabind::detail::get_instance(L, i);
        if (value && value->get_instance(id).first == object && OwnsItsObject(value)) {
            mValue = value;
            return;
        }
    }
    throw std::logic_error(AlreadyOwned(call));
}

void ScriptOwner::Release()
{
    mValue->release();
}

} // namespace detail
} // namespace lua
} // namespace zr
