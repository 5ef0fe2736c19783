/*
 * Writes the profile manager and then the score tables into one binary archive, and saves those
 * bytes by atomic replacement. Reading goes in the same order into fresh objects, so a read that
 * fails part way leaves the live objects as they were. The singleton wrappers first turn a name
 * into a per-user path; a refused name gives the default result, Missing, and touches nothing.
 */
#include "game/progression/StateFile.h"

#include "framework/gui/GrantSharedDataAccess.h"
#include "framework/serialization/ArchiveFile.h"
#include "game/core/UserFiles.h"
#include "game/progression/CProfileManager.h"
#include "game/progression/CRecords.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/PathMap.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <sstream>

namespace kx {
namespace {

// Atomic, so calls to StateFileBytes from different threads are each counted once.
std::atomic<uint64_t> gStateFileBytesCount{0};

} // namespace

uint64_t StateFileBytesCount()
{
    return gStateFileBytesCount;
}

std::string StateFileBytes(const CProfileManager& profiles, const CRecords& records)
{
    ++gStateFileBytesCount;
    std::ostringstream os(std::ios::binary);
    {
        zr::serialization::CSaveOArchive ar(os);
        ar << profiles;
        ar << records;
    }
    return os.str();
}

bool WriteStateFile(const std::string& path, const CProfileManager& profiles, const CRecords& records)
{
    return plat::WriteFileAtomically(path, StateFileBytes(profiles, records));
}

StateFileLoad ReadStateFile(const std::string& path, CProfileManager& profiles, CRecords& records)
{
    StateFileLoad result;
    CProfileManager loadedProfiles;
    // The fresh tables get the live filler name and clock before anything is read into them.
    CRecords loadedRecords(records.FillerName());
    loadedRecords.SetClock(records.GetClock());
    bool profilesRead = false;
    try {
        const bool opened = zr::serialization::ReadArchiveFile(path, [&](zr::serialization::CSaveIArchive& ar) {
            ar >> loadedProfiles;
            // Set only after the profile part has finished, so the catch below keeps profiles only
            // when they were read whole.
            profilesRead = true;
            ar >> loadedRecords;
        });
        // The file could not be opened: the result stays Missing, nothing is swapped and nothing
        // is set aside.
        if (!opened)
            return result;
        // Both parts are put in place only here, after both have been read.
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

std::string CurrentStateBytes()
{
    return StateFileBytes(CProfileManager::Instance(), CRecords::Instance());
}

uint64_t CurrentStateChanges()
{
    return CProfileManager::Instance().ChangeCount() + CRecords::Instance().ChangeCount();
}

bool SaveStateBytes(const std::string& name, const std::string& bytes, plat::WriteError* error)
{
    std::string path;
    if (!UserFilePath(name, path))
        return false;
    const bool written = plat::WriteFileAtomically(path, bytes, nullptr, error);
    // Access is granted even when the write failed; the result is still the write's.
    zr::gui::GrantSharedDataAccess(path);
    return written;
}

bool SaveProfilesAndRecords(const std::string& name)
{
    return SaveStateBytes(name, CurrentStateBytes());
}

StateFileLoad LoadProfilesAndRecords(const std::string& name)
{
    std::string path;
    if (!UserFilePath(name, path))
        return StateFileLoad();
    StateFileLoad result = ReadStateFile(path, CProfileManager::Instance(), CRecords::Instance());
    // asideAs begins with the full path, so substr(path.size()) leaves only the suffix, e.g.
    // ".damaged.2", which is then shown after the relative name.
    if (result.outcome == StateFileLoad::Damaged && !result.asideAs.empty())
        std::fprintf(stderr, "%s is damaged (%s): set aside as %s; what did not read whole keeps its defaults\n",
                     name.c_str(), result.error.c_str(), (name + result.asideAs.substr(path.size())).c_str());
    else if (result.outcome == StateFileLoad::Damaged)
        std::fprintf(stderr,
                     "%s is damaged (%s) and could not be set aside; what did not read whole keeps its defaults\n",
                     name.c_str(), result.error.c_str());
    return result;
}

} // namespace kx
