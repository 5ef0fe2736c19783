#include "game/progression/StateFile.h"

#include "framework/gui/GrantSharedDataAccess.h"
#include "framework/serialization/ArchiveFile.h"
#include "game/app/UserFiles.h"
#include "game/progression/CProfileManager.h"
#include "game/progression/CRecords.h"
#include "platform/fs/FileSystem.h"

#include <cstdio>
#include <exception>

namespace kx {

bool WriteStateFile(const std::string& path, const CProfileManager& profiles, const CRecords& records)
{
    return zr::serialization::WriteArchiveFile(path, [&](zr::serialization::CSaveOArchive& ar) {
        ar << profiles;
        ar << records;
    });
}

StateFileLoad ReadStateFile(const std::string& path, CProfileManager& profiles, CRecords& records)
{
    StateFileLoad result;
    CProfileManager loadedProfiles;
    CRecords loadedRecords(records.FillerName());
    loadedRecords.SetClock(records.GetClock());
    bool profilesRead = false;
    try {
        const bool opened = zr::serialization::ReadArchiveFile(path, [&](zr::serialization::CSaveIArchive& ar) {
            ar >> loadedProfiles;
            profilesRead = true;
            ar >> loadedRecords;
        });
        if (!opened)
            return result;
        profiles.Swap(loadedProfiles);
        records.TakeStored(loadedRecords);
        result.outcome = StateFileLoad::Loaded;
        return result;
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    // Profiles are worth more than score tables: keep them when only the tables are damaged.
    if (profilesRead)
        profiles.Swap(loadedProfiles);
    result.outcome = StateFileLoad::Damaged;
    plat::SetFileAside(path, ".damaged", kMaxDamagedStateCopies, &result.asideAs);
    return result;
}

bool SaveProfilesAndRecords(const std::string& name)
{
    std::string path;
    if (!UserFilePath(name, path))
        return false;
    const bool written = WriteStateFile(path, CProfileManager::Instance(), CRecords::Instance());
    zr::gui::GrantSharedDataAccess(path);
    return written;
}

StateFileLoad LoadProfilesAndRecords(const std::string& name)
{
    std::string path;
    if (!UserFilePath(name, path))
        return StateFileLoad();
    StateFileLoad result = ReadStateFile(path, CProfileManager::Instance(), CRecords::Instance());
    if (result.outcome == StateFileLoad::Damaged && !result.asideAs.empty())
        std::fprintf(stderr, "%s is damaged (%s): set aside as %s; what did not read whole keeps its defaults\n",
                     name.c_str(), result.error.c_str(), (name + result.asideAs.substr(path.size())).c_str());
    else if (result.outcome == StateFileLoad::Damaged)
        std::fprintf(stderr, "%s is damaged (%s) and could not be set aside; what did not read whole keeps its defaults\n",
                     name.c_str(), result.error.c_str());
    return result;
}

} // namespace kx
