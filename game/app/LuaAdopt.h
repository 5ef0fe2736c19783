#pragma once
// Ownership at the script boundary: a native holder (the application, a composition, a stripe
// area) that takes an object from a script takes a share of it when a shared pointer already owns
// it, and otherwise takes it over from Lua, which keeps only a reference from then on. An object
// that neither Lua nor a shared pointer owns has a native owner elsewhere and is refused.
#include <luabind/detail/object_rep.hpp>
#include <luabind/object.hpp>

#include <lua.hpp>

#include <memory>
#include <stdexcept>

namespace kx {

// value is nil (an empty pointer) or an object of T or of a class derived from it; any other value
// raises luabind's cast error, and an object with another owner std::logic_error.
template <class T>
std::shared_ptr<T> AdoptFromLua(const luabind::object& value)
{
    if (!value.is_valid() || luabind::type(value) == LUA_TNIL)
        return nullptr;
    T* object = luabind::object_cast<T*>(value);
    if (!object)
        return nullptr;
    if (object->HasOwner())
        return std::static_pointer_cast<T>(object->shared_from_this());
    lua_State* L = value.interpreter();
    value.push(L);
    luabind::detail::object_rep* rep = luabind::detail::get_instance(L, -1);
    lua_pop(L, 1);
    try {
        if (!rep)
            throw std::runtime_error("not a Lua object");
        rep->release();
    } catch (const std::runtime_error&) {
        throw std::logic_error("The object handed over belongs to another owner.");
    }
    return std::shared_ptr<T>(object);
}

} // namespace kx
