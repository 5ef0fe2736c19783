// The state file is outside input: damage is refused with an archive error, and whatever reads
// whole leaves consistent profiles and score tables.
#include "game/progression/CProfileManager.h"
#include "game/progression/CRecords.h"
#include "game/progression/StateFile.h"

#include "FuzzFile.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    if (!file.Ok())
        return 0;
    kx::CProfileManager profiles;
    kx::CRecords records("-");
    records.SetClock([] { return uint64_t(133000000000000000ull); });
    kx::ReadStateFile(file.Path(), profiles, records);
    for (unsigned i = 0; i < kx::CRecords::max_local; ++i)
        records.GetRecord(0, i); // the local table always has its ten rows
    try {
        records.GetRecord(0, unsigned(kx::CRecords::kMaxStoredLocalRows)); // and never more than are stored
        __builtin_trap();
    } catch (const std::out_of_range&) {
    }
    bool currentListed = !profiles.GetCurrentProfile();
    for (unsigned i = 0; i < profiles.EnumProfiles(); ++i) {
        profiles.GetProfile(i)->GetGodImage(3); // every profile has its four names
        currentListed = currentListed || profiles.GetProfile(i) == profiles.GetCurrentProfile();
    }
    if (!currentListed)
        __builtin_trap();
    return 0;
}
