/*
 * Keeps a source text and its expansion through the string table. Each instance registers with the
 * table when built and unregisters on destruction if the table still exists, so the table can
 * re-expand every live one. SetText and load both store the source and expand it at once, so
 * GetText matches the strings in force at that moment.
 */
#include "framework/gui/CLocalString.h"

#include "framework/gui/CStringTable.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>

namespace zr {
namespace gui {

CLocalString::CLocalString()
{
    // Registration lets the table reach this object when the strings change; the delegating
    // constructor registers through this one.
    CStringTable::Instance().Register(this);
}

CLocalString::CLocalString(const std::string& source) : CLocalString()
{
    SetText(source);
}

CLocalString::CLocalString(const CLocalString& other)
    : mSource(other.mSource), mText(other.mText), mChanged(other.mChanged)
{
    // A copy is a distinct object and registers itself; assignment below copies only the values
    // because both sides are already registered.
    CStringTable::Instance().Register(this);
}

CLocalString& CLocalString::operator=(const CLocalString& other)
{
    mSource = other.mSource;
    mText = other.mText;
    mChanged = other.mChanged;
    return *this;
}

CLocalString::~CLocalString()
{
    // Local strings held by objects that outlive the table must not bring it back.
    if (CStringTable* table = CStringTable::Existing())
        table->Unregister(this);
}

void CLocalString::SetText(const std::string& source)
{
    mSource = source;
    Reexpand();
}

void CLocalString::Reexpand()
{
    // Only the text is replaced; the source is kept so a later reload of the strings can expand it
    // again.
    mText = CStringTable::Instance().FormatByStringsID(mSource);
}

void CLocalString::Refresh()
{
    mChanged = true;
    Reexpand();
}

template <class Archive> void CLocalString::save(Archive& ar, unsigned) const
{
    ar << mSource;
}

// Only the source is read, and it is expanded through the table as it stands at load time.
template <class Archive> void CLocalString::load(Archive& ar, unsigned)
{
    std::string source;
    ar >> source;
    SetText(source);
}

template <class Archive> void CLocalString::serialize(Archive& ar, unsigned version)
{
    boost::serialization::split_member(ar, *this, version);
}

template void CLocalString::serialize(serialization::CSaveOArchive&, unsigned);
template void CLocalString::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr
