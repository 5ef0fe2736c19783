#pragma once
// A player's named profile: at most one saved game, identified by a small number that names
// the save files "saves\<n>" and "saves\<n>.lua" in the per-user folder, and a few preferences
// the scripts keep per player. Profiles belong to the profile manager.
#include "framework/serialization/ExportKeys.h"

#include <boost/serialization/tracking.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class CProfileManager;

class CProfile {
public:
    static constexpr unsigned kGodImages = 4;
    // Names are typed into a field of 12 characters; longer ones (from a script or a state file
    // made elsewhere) are cut to this many bytes, so a name never costs more than a name.
    static constexpr size_t kMaxNameBytes = 64;
    // God image names are resource names; longer ones are cut to this many bytes.
    static constexpr size_t kMaxGodImageBytes = 260;

    // The name cut to kMaxNameBytes.
    explicit CProfile(const std::string& name = std::string());

    const std::string& GetName() const { return mName; }
    // Cut to kMaxNameBytes.
    void SetName(const std::string& name);
    // 0 while the profile has no saved game.
    int32_t GetSaveFileNum() const { return mSaveFileNum; }
    bool IsSaved() const { return mSaveFileNum != 0; }
    // The name of the profile's game save ("saves\" and the number), empty while it has none.
    std::string GetSaveName() const;

    // Gives the profile the lowest number from 1 up that no profile of its manager uses; a
    // profile that has a number keeps it. A profile outside a manager gets none.
    void PrepareSave();
    // Deletes the files of the profile's save number ("saves\n" and "saves\n.*", number 0 too)
    // and sets the number to 0. A profile outside a manager deletes nothing.
    void ClearSave();

    bool IsHintsEnabled() const { return mHintsEnabled; }
    void EnableHints(bool enable);
    // Indexes 0 to 3; any other throws std::out_of_range. Names are cut to kMaxGodImageBytes.
    const std::string& GetGodImage(unsigned index) const;
    void SetGodImage(unsigned index, const std::string& image);

    template <class Archive> void serialize(Archive& ar, unsigned version);

private:
    friend class CProfileManager;

    // Tells the manager holding the profile that what it stores changed.
    void NoteChange();

    std::string mName;
    int32_t mSaveFileNum = 0;
    bool mHintsEnabled = true;
    std::vector<std::string> mGodImages;
    // Not stored: the manager holding the profile, null once it was deleted.
    CProfileManager* mManager = nullptr;
};

} // namespace kx

BOOST_CLASS_TRACKING(kx::CProfile, boost::serialization::track_always)
ZR_SERIALIZATION_EXPORT_KEY(kx::CProfile, "kx::CProfile")
