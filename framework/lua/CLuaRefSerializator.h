#pragma once
// Saves a reference to a Lua machine by the machine's id, never its content: a class holding a
// `CLua*` writes one of these, made on the spot around the member, in its place. Loading looks a
// non-empty id up (CLua::FindById; null when no machine has it); an empty id leaves the member.
#include <boost/serialization/tracking.hpp>

namespace zr {
namespace lua {

class CLua;

class CLuaRefSerializator {
public:
    explicit CLuaRefSerializator(CLua*& ref) : mRef(ref) { }

    template <class Archive> void save(Archive& ar, unsigned) const;
    template <class Archive> void load(Archive& ar, unsigned);
    template <class Archive> void serialize(Archive& ar, unsigned version);

private:
    CLua*& mRef;
};

} // namespace lua
} // namespace zr

BOOST_CLASS_TRACKING(zr::lua::CLuaRefSerializator, boost::serialization::track_never)
