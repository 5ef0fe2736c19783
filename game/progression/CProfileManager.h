#pragma once
// The list of profiles and which one is current, for the whole process. Scripts reach it through
// "profile_manager" and do all choosing, naming and deleting through it. Profiles are handed out
// as shares: a profile a script still holds after its deletion is detached (it keeps its values
// but has no save files to prepare or clear).
#include "game/progression/CProfile.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace kx {

class CProfileManager {
public:
    using ProfilePtr = std::shared_ptr<CProfile>;

    // Created on first use, destroyed at exit; a use after that raises std::logic_error
    // "Dead Reference Detected".
    static CProfileManager& Instance();

    CProfileManager() = default;
    ~CProfileManager();
    CProfileManager(const CProfileManager&) = delete;
    CProfileManager& operator=(const CProfileManager&) = delete;

    // More profiles than any household keeps: CreateProfile refuses more, and a state file made
    // elsewhere is read up to this many.
    static constexpr unsigned kMaxProfiles = 1000;

    // Appends a profile (its name cut as CProfile cuts it); names need not be unique; the current
    // profile does not change. Nothing happens when kMaxProfiles are held.
    void CreateProfile(const std::string& name);
    // The first profile of that name: no longer current, its save files deleted, removed.
    void DeleteProfile(const std::string& name);
    unsigned EnumProfiles() const { return static_cast<unsigned>(mProfiles.size()); }
    // Null past the end or for an unknown name (the first of equal names is found).
    ProfilePtr GetProfile(unsigned index) const;
    ProfilePtr GetProfile(const std::string& name) const;
    ProfilePtr GetCurrentProfile() const { return mCurrent; }
    // An index past the end or an unknown name leaves the current profile as it was.
    void SetCurrentProfile(unsigned index);
    void SetCurrentProfile(const std::string& name);

    // Save-file numbers of every profile held (0 included).
    std::vector<int32_t> SaveFileNumbers() const;

    // Takes over the other manager's profiles and current profile; the profiles held before are
    // detached. Used to put a completely read state file in place.
    void Swap(CProfileManager& other);

    // Counts every change to what the manager stores (its profiles, their values, the current
    // one), made by the game or by scripts: the state file is written when the count moved, never
    // compared byte for byte.
    uint64_t ChangeCount() const { return mChanges; }
    void NoteChange() { ++mChanges; }

    template <class Archive> void save(Archive& ar, unsigned version) const;
    template <class Archive> void load(Archive& ar, unsigned version);
    template <class Archive> void serialize(Archive& ar, unsigned version);

    static CProfileManager* CreateInstance();

private:
    // A null profile or the current one changes nothing.
    void MakeCurrent(const ProfilePtr& profile);

    std::list<ProfilePtr> mProfiles;
    ProfilePtr mCurrent;
    uint64_t mChanges = 0;
};

} // namespace kx

BOOST_CLASS_TRACKING(kx::CProfileManager, boost::serialization::track_always)
ZR_SERIALIZATION_EXPORT_KEY(kx::CProfileManager, "kx::CProfileManager")
