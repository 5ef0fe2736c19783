#pragma once
// The one way a file is written: into a new temporary file beside the target (a random name,
// created exclusively, mode 0600, never through a link), flushed to the disk, renamed over the
// target and the folder flushed too. Readers see the old file or the whole new one, never a
// part; on any failure the temporary file is removed and the target is left as it was.
//
// A writer holds a lock on its temporary file until the rename, so the temporary file of a
// writer that was killed can be told from one still being written (see
// RemoveAbandonedTemporaryFiles).
#include "platform/ending/Ending.h"
#include "platform/fs/FileSystem.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace plat {

class AtomicWriteGroup;
class PathAt;

class AtomicFileWriter {
public:
    // Creates the temporary file; IsOpen() tells whether that worked. A writer handed a group
    // writes one of the group's files: its Commit only flushes it, and the group puts it in place
    // with the others (a write or flush refused fails the group).
    explicit AtomicFileWriter(const std::string& programPath, AtomicWriteGroup* group = nullptr);
    // Removes the temporary file unless committed.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool IsOpen() const { return mFile != nullptr; }
    bool Write(const void* bytes, size_t size);
    // For libraries that write through stdio (image encoders); null when not open.
    std::FILE* Stream() const { return mFile; }
    // Flushes, renames into place and flushes the folder; false (target untouched) when any
    // step failed, including an earlier write. A rename over a target that a save left
    // unfinished in the folder waits for that save (see AtomicWriteGroup).
    bool Commit();
    // Why the first refused step was refused; None while none was.
    const WriteError& Error() const { return mError; }

private:
    friend bool WriteFileBelow(const std::string&, const std::string&, const void*, size_t);
    friend bool WriteFileAtomically(const std::string&, const void*, size_t, AtomicWriteGroup*, WriteError*);
    friend class AtomicWriteGroup;
    explicit AtomicFileWriter(AtomicWriteGroup* group = nullptr) : mGroup(group) { }
    // Creates the temporary file beside the name at (opened with its folder, from the real path),
    // which it takes over; walked is why at's walk was refused.
    void BeginBeside(PathAt& at, const WriteError& walked, const std::string& realPath);
    // Takes over the open folder folderFd (of the real path folderPath, empty when not known) and
    // creates the temporary file for name in it.
    void Begin(int folderFd, const std::string& name, const std::string& folderPath);
    void Discard();
    // Keeps error as this writer's refusal (the first one counts) and fails its group.
    void Refuse(const WriteError& error);

    // A file being written is finished before the process ends (see EndProcessWithin).
    ProcessEndHold mHold;
    AtomicWriteGroup* mGroup = nullptr;
    int mFolder = -1;
    std::string mFolderPath; // real, to name what stands in the way
    std::string mName;
    std::string mTemp; // name inside the folder
    int mFd = -1;
    std::FILE* mFile = nullptr; // over mFd
    WriteError mError;
};

// Files that belong together (a game save and the files beside it), all in one folder, each
// written by an AtomicFileWriter handed the group. Commit puts them in place together: first it
// writes a note of the renames to come beside them; the moment that note is in place is the
// group's one commit point. Before it every target is as it was; after it the new files are
// the group's, and what a refusal or a kill leaves of the renames is finished from the note by
// the next that looks (a start's sweep, a read of one of the files, the next commit there).
// Only the writers handed the group are held back; every other write goes on by itself. A group
// whose names an earlier group still owes files to (a folder standing at one of them) is refused;
// any other goes into place while the earlier one waits, its note carrying the earlier renames on.
class AtomicWriteGroup {
public:
    enum class Outcome {
        Kept,       // every file in place
        NotKept,    // nothing changed: every target as it was, no temporary file left
        Unfinished, // committed, but the disk refused some renames: the files are read from the
                    // note until they are put in place (at the latest by the next start)
    };

    AtomicWriteGroup() = default;
    // A group not committed removes its temporary files, leaving every target as it was.
    ~AtomicWriteGroup();
    AtomicWriteGroup(const AtomicWriteGroup&) = delete;
    AtomicWriteGroup& operator=(const AtomicWriteGroup&) = delete;

    // A write of the group was refused (no room, no right, a folder that went, a file of
    // another folder).
    bool Failed() const { return mFailed; }
    Outcome Commit();
    // Why the group failed or its commit was NotKept, or, Unfinished, why its renames were left.
    const WriteError& Error() const { return mError; }

private:
    friend class AtomicFileWriter;
    struct Staged {
        std::string temp, name, path; // path: real, of the name
        std::FILE* file;              // still open, so its lock keeps a sweep away until its rename
    };
    void Take(AtomicFileWriter& writer);
    void Discard();
    void Close();
    // The commit was refused with error: nothing changes.
    Outcome NotKept(const WriteError& error);

    int mFolder = -1;
    std::string mFolderPath;
    bool mFailed = false;
    WriteError mError;
    std::vector<Staged> mStaged;
};

// A file that already holds the bytes is left as it is (nothing is written). With a group, the
// file is one of the group's (see AtomicFileWriter). When false, error (if given) receives why.
bool WriteFileAtomically(const std::string& programPath, const void* bytes, size_t size,
                         AtomicWriteGroup* group = nullptr, WriteError* error = nullptr);
bool WriteFileAtomically(const std::string& programPath, const std::string& bytes, AtomicWriteGroup* group = nullptr,
                         WriteError* error = nullptr);

// Writes relative (a '/'-separated path of plain names) below the folder, making the folders on
// the way (0700). Below the folder nothing is reached through a link: a link planted in place of
// one of those folders makes the write fail, one planted at the file's name is replaced. The
// folder itself may be named through a link (the user's own choice).
bool WriteFileBelow(const std::string& folder, const std::string& relative, const void* bytes, size_t size);

// A new file of a random name beginning with prefix in the folder, created exclusively with
// mode 0600 and holding the bytes; path receives its name. For hand-over files that no other
// name may meet.
bool WriteNewPrivateFile(const std::string& folder, const std::string& prefix, const std::string& bytes,
                         std::string& path);

// First finishes the renames of a group that committed in the folder but did not put all its
// files in place (a kill, a refusal); then removes the temporary files that killed writers left
// there: only regular files of this user with no other name, never one whose writer still runs,
// nor one that a note there names, the game's or one set aside. The number removed; unfinished,
// when given, is set when a rename the note owes was refused (by the disk, or by a folder that
// stands at the name now): its files are then read where they wait. folderInTheWay, when given,
// receives the name of such a folder (empty when none stands in the way: the disk refused).
// One rule tells the game's note: a regular file of this user, read never through a link and
// within a size cap, whose text is a note, and every temporary file of which that is still there
// is a regular file of this user. A second name on any of them (the folder copied with hard
// links) changes nothing. Anything else at the note's name (a link, a folder, a fifo, a device,
// another user's file, other text, or a note naming a link, a folder, a fifo, a device or another
// user's file) is set aside as ".pending-renames.not-ours", or under a further free name when
// something stands there (also when it was put there between the look and the rename): nothing is
// replaced, and nothing it names is renamed.
int RemoveAbandonedTemporaryFiles(const std::string& folder, bool* unfinished = nullptr,
                                  std::string* folderInTheWay = nullptr);

// The name to read for the file called name in the folder open at folderFd: the name itself, or,
// while a committed group's renames there are unfinished and the disk refuses to finish them,
// the temporary file that holds the group's new file of that name. Tries to finish them first.
std::string NameToRead(int folderFd, const std::string& name);
// The same name, the renames left as they are: nothing on the disk changes.
std::string NameWaiting(int folderFd, const std::string& name);

} // namespace plat
