/*
 * Keeps the process's profiles as shares in a list, plus the current one, which is null or one of
 * the listed profiles. Each held profile points back to this manager through mManager, so its own
 * changes move this manager's change count. Every path that adds, removes or hands over profiles
 * sets or clears that back pointer. The stored form is a list of profile values plus a pointer to
 * the current one; load turns these back into shares and keeps at most kMaxProfiles.
 */
#include "game/progression/CProfileManager.h"

#include "framework/gui/SingletonHolder.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/list.hpp>
#include <boost/serialization/split_member.hpp>

#include <iterator>

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CProfileManager)

namespace kx {

CProfileManager& CProfileManager::Instance()
{
    return zr::gui::SingletonHolder<CProfileManager>::Instance();
}

CProfileManager* CProfileManager::CreateInstance()
{
    return new CProfileManager;
}

// Profiles a script still holds outlive the manager; clearing the back pointer keeps their
// NoteChange from reaching a destroyed manager.
CProfileManager::~CProfileManager()
{
    for (const ProfilePtr& p : mProfiles)
        p->mManager = nullptr;
}

void CProfileManager::CreateProfile(const std::string& name)
{
    // A full manager refuses silently and counts no change.
    if (mProfiles.size() >= kMaxProfiles)
        return;
    auto profile = std::make_shared<CProfile>(name);
    profile->mManager = this;
    mProfiles.push_back(std::move(profile));
    NoteChange();
}

void CProfileManager::DeleteProfile(const std::string& name)
{
    for (auto it = mProfiles.begin(); it != mProfiles.end(); ++it) {
        if ((*it)->GetName() != name)
            continue;
        if (mCurrent == *it)
            mCurrent.reset();
        (*it)->ClearSave();
        (*it)->mManager = nullptr;
        // Erasing invalidates the iterator; returning at once also means only the first profile of
        // that name goes.
        mProfiles.erase(it);
        NoteChange();
        return;
    }
}

CProfileManager::ProfilePtr CProfileManager::GetProfile(unsigned index) const
{
    if (index >= mProfiles.size())
        return nullptr;
    // A list has no random access, so this walks index nodes.
    return *std::next(mProfiles.begin(), index);
}

CProfileManager::ProfilePtr CProfileManager::GetProfile(const std::string& name) const
{
    for (const ProfilePtr& p : mProfiles)
        if (p->GetName() == name)
            return p;
    return nullptr;
}

void CProfileManager::SetCurrentProfile(unsigned index)
{
    MakeCurrent(GetProfile(index));
}

void CProfileManager::SetCurrentProfile(const std::string& name)
{
    MakeCurrent(GetProfile(name));
}

void CProfileManager::MakeCurrent(const ProfilePtr& profile)
{
    // Choosing the profile that is already current counts no change.
    if (!profile || profile == mCurrent)
        return;
    mCurrent = profile;
    NoteChange();
}

std::vector<int32_t> CProfileManager::SaveFileNumbers() const
{
    std::vector<int32_t> numbers;
    for (const ProfilePtr& p : mProfiles)
        numbers.push_back(p->GetSaveFileNum());
    return numbers;
}

void CProfileManager::Swap(CProfileManager& other)
{
    mProfiles.swap(other.mProfiles);
    mCurrent.swap(other.mCurrent);
    // Back pointers are reset on both sides after the swap, so each profile reports its changes to
    // the manager that now holds it.
    for (const ProfilePtr& p : mProfiles)
        p->mManager = this;
    for (const ProfilePtr& p : other.mProfiles)
        p->mManager = &other;
    NoteChange();
    other.NoteChange();
}

// The stored form is a list of profiles by value and a pointer to the current one, which the
// archive writes as a reference to the list element.
template <class Archive> void CProfileManager::save(Archive& ar, unsigned) const
{
    std::list<CProfile> profiles;
    const CProfile* current = nullptr;
    for (const ProfilePtr& p : mProfiles) {
        profiles.push_back(*p);
        // Address of the copy inside the list; list elements do not move, so it stays valid while
        // the archive writes.
        if (p == mCurrent)
            current = &profiles.back();
    }
    ar << profiles;
    ar << current;
}

template <class Archive> void CProfileManager::load(Archive& ar, unsigned)
{
    std::list<CProfile> profiles;
    CProfile* current = nullptr;
    // The list is read before the pointer, so a pointer to an element resolves to an object
    // already read.
    ar >> profiles;
    ar >> current;
    std::list<ProfilePtr> loaded;
    ProfilePtr loadedCurrent;
    bool inList = false;
    for (CProfile& p : profiles) {
        // A file made elsewhere may hold any number: the first ones are kept.
        if (loaded.size() >= kMaxProfiles) {
            // A current pointing at a dropped element still counts as in the list, so it is not
            // deleted here; the current profile ends up null. With 1001 profiles and the last one
            // current, 1000 are kept and none is current.
            inList = inList || current == &p;
            continue;
        }
        // Moving the value out leaves p at the same address, so the comparison with current below
        // still matches.
        auto profile = std::make_shared<CProfile>(std::move(p));
        profile->mManager = this;
        if (current == &p) {
            loadedCurrent = profile;
            inList = true;
        }
        loaded.push_back(std::move(profile));
    }
    // A damaged file may point at a profile of its own instead of one of the list.
    if (current && !inList)
        delete current;
    // The old profiles are detached here; those no script holds are released when loaded goes out
    // of scope.
    for (const ProfilePtr& p : mProfiles)
        p->mManager = nullptr;
    mProfiles.swap(loaded);
    // Null when the file stored no current profile or it was beyond kMaxProfiles.
    mCurrent = loadedCurrent;
    NoteChange();
}

template <class Archive> void CProfileManager::serialize(Archive& ar, unsigned version)
{
    // split_member calls save or load depending on the archive's direction.
    boost::serialization::split_member(ar, *this, version);
}

template void CProfileManager::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CProfileManager::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx
