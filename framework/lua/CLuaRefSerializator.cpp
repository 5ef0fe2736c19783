/*
 * Writes the id of the machine the owner's member points at, or an empty string for null; loading
 * looks the id up and writes the result back through the held reference.
 */
#include "framework/lua/CLuaRefSerializator.h"

#include "framework/lua/CLua.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>

#include <string>

namespace zr {
namespace lua {

template <class Archive> void CLuaRefSerializator::save(Archive& ar, unsigned) const
{
    const std::string id = mRef ? mRef->GetId() : std::string();
    ar << id;
}

template <class Archive> void CLuaRefSerializator::load(Archive& ar, unsigned)
{
    std::string id;
    ar >> id;
    // An empty id leaves the owner's member exactly as it was before loading.
    if (!id.empty())
        mRef = CLua::FindById(id);
}

template <class Archive> void CLuaRefSerializator::serialize(Archive& ar, unsigned version)
{
    boost::serialization::split_member(ar, *this, version);
}

template void CLuaRefSerializator::serialize(serialization::CSaveOArchive&, unsigned);
template void CLuaRefSerializator::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace lua
} // namespace zr
