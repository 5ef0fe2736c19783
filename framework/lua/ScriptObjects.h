#pragma once
// How objects cross the script boundary. Classes are bound with plain-pointer holders: an object
// a script builds with a constructor call belongs to its Lua value (collected with it) until an
// adopting function hands it to a native owner, wrapped into a shared pointer exactly once;
// objects native code returns are non-owning references. Bind the constructors of classes that
// adopting functions take with ScriptConstructor, so that adoption can tell a script's own
// object from a reference to one that native code owns.
#include <lua.hpp>
#include <luabind/class.hpp>
#include <luabind/detail/inheritance.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#ifndef LUABIND_USE_CXX11
#error "script-made objects are held in std::unique_ptr: build with LUABIND_USE_CXX11"
#endif

namespace luabind {
namespace detail {
class object_rep;
}
} // namespace luabind

namespace zr {
namespace lua {
namespace detail {

// Whether the unique_ptr at holder still owns its object.
using OwnsCheck = bool (*)(void* holder);
void RegisterScriptMadeClass(const std::type_info& type, luabind::detail::class_id holderId, OwnsCheck owns);

template <class T, class = void> struct KnowsItsOwner : std::false_type {
};
template <class T>
struct KnowsItsOwner<T, std::void_t<decltype(std::declval<const T&>().weak_from_this())>> : std::true_type {
};

std::string AlreadyOwned(const char* call);

// The Lua value on the calling function's stack that owns object (seen as the class of id):
// one made by a constructor call and not adopted yet. Raises std::logic_error naming the call
// when no value there owns it.
class ScriptOwner {
public:
    ScriptOwner(lua_State* L, const void* object, luabind::detail::class_id id, const char* call);
    // From now on the value only refers to the object.
    void Release();

private:
    luabind::detail::object_rep* mValue = nullptr;
};

} // namespace detail

// A constructor whose objects adopting functions can take from the script.
template <class T, class... Args> luabind::constructor<Args...> ScriptConstructor()
{
    detail::RegisterScriptMadeClass(
        typeid(T), luabind::detail::registered_class<std::unique_ptr<T>>::id,
        [](void* holder) { return static_cast<std::unique_ptr<T>*>(holder)->get() != nullptr; });
    return {};
}

// The adopting step of a bound function named call (called from inside a bound function, with
// its arguments on L's stack): gives add a new shared pointer to object, then takes the object
// out of the script's hands. Nil, or an object that already has an owner (a native one, or a
// composition that adopted it before), raises std::logic_error naming the call. When add throws,
// the script still owns the object (add must keep no share of it then).
template <class T, class Add> void AdoptFromScript(lua_State* L, T* object, const char* call, Add&& add)
{
    if (!object)
        throw std::logic_error(std::string(call) + ": nil given where an object is needed");
    if constexpr (detail::KnowsItsOwner<T>::value)
        if (!object->weak_from_this().expired())
            throw std::logic_error(detail::AlreadyOwned(call));
    detail::ScriptOwner owner(L, object, luabind::detail::registered_class<T>::id, call);
    // The new owner deletes the object only once add has taken it.
    auto taken = std::make_shared<bool>(false);
    std::shared_ptr<T> shared(object, [taken](T* p) {
        if (*taken)
            delete p;
    });
    std::forward<Add>(add)(shared);
    *taken = true;
    owner.Release();
}

// The cast functions of the script API: the same object typed as T, or nil.
template <class T, class Base> T* ConvertTo(Base* object)
{
    return dynamic_cast<T*>(object);
}

// A colour slot number from a script, for widgets whose colour table grows to the slot: kept
// to a small range so that no script value can make it allocate gigabytes. Raises
// std::out_of_range naming the call otherwise.
int ColorSlot(int slot, const char* call);

// Members returning a value type by reference are bound through this, so that Lua gets a copy
// instead of a reference into the object.
template <auto Member> struct ByValue;
template <class C, class R, R (C::*Member)() const> struct ByValue<Member> {
    static std::decay_t<R> Get(const C& object) { return (object.*Member)(); }
};

} // namespace lua
} // namespace zr
