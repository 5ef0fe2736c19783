/*
 * Holds a font looked up by id. SetFont resolves the font and keeps its id, and a save stores only
 * that id, so loading looks the font up again by name.
 */
#include "framework/gui/CFont.h"

#include "framework/gui/ResourceAccess.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>

namespace zr {
namespace gui {

CFont::CFont(const std::string& id)
{
    SetFont(id);
}

void CFont::SetFont(const std::string& id)
{
    mFont = FindFontById(id);
    mId = id;
}

template <class Archive> void CFont::save(Archive& ar, unsigned) const
{
    ar << mId;
}

template <class Archive> void CFont::load(Archive& ar, unsigned)
{
    std::string id;
    ar >> id;
    // An empty saved id leaves the font as it was constructed instead of looking up an empty id.
    if (!id.empty())
        SetFont(id);
}

template <class Archive> void CFont::serialize(Archive& ar, unsigned version)
{
    boost::serialization::split_member(ar, *this, version);
}

template void CFont::serialize(serialization::CSaveOArchive&, unsigned);
template void CFont::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr
