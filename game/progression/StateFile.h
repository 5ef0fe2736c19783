#pragma once
// The state file ("saves\state" in the per-user folder): the profiles and the score tables,
// read once at start-up before any script runs, written whenever they change and at the end.
#include <cstdint>
#include <string>

namespace plat {
struct WriteError;
}

namespace kx {

class CProfileManager;
class CRecords;

struct StateFileLoad {
    enum Outcome {
        Loaded,  // both parts read and put in place
        Missing, // no file (or a refused name): the defaults stay
        Damaged, // set aside (see asideAs); what read completely is in place
    };
    Outcome outcome = Missing;
    // What was wrong with a damaged file.
    std::string error;
    // The name a damaged file now has: the name + ".damaged", or + ".damaged.2" and so on when
    // earlier copies are there; empty when it could not be moved.
    std::string asideAs;
};

// Damaged state files kept aside at most; a later one replaces the last of them.
constexpr int kMaxDamagedStateCopies = 10;

// The profile manager, then the score tables, by value; written to a temporary file and renamed
// over the old one. False when the file could not be written (the old file stays).
bool WriteStateFile(const std::string& path, const CProfileManager& profiles, const CRecords& records);
// The bytes WriteStateFile writes.
std::string StateFileBytes(const CProfileManager& profiles, const CRecords& records);
// How many times StateFileBytes has run in this process: the tests count the work of an update.
uint64_t StateFileBytesCount();

// Reads into fresh objects and puts each part in place only once it has been read completely: a
// damaged file changes nothing, except that profiles read in full before damage in the score
// tables are kept. A damaged file is renamed aside, beside earlier damaged copies, so the next
// save does not overwrite it.
StateFileLoad ReadStateFile(const std::string& path, CProfileManager& profiles, CRecords& records);

// The application's calls, on the two singletons, with a name relative to the per-user folder;
// a damaged file is reported on standard error.
bool SaveProfilesAndRecords(const std::string& name);
// The bytes of the two singletons, and those bytes written under the name.
std::string CurrentStateBytes();
// The sum of the two singletons' change counts: it moves with every change to what the state
// file stores.
uint64_t CurrentStateChanges();
// When the bytes are refused, error (if given) receives why.
bool SaveStateBytes(const std::string& name, const std::string& bytes, plat::WriteError* error = nullptr);
StateFileLoad LoadProfilesAndRecords(const std::string& name);

} // namespace kx
