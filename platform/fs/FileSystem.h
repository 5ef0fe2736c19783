#pragma once
// Files and folders for the layers above: status, folder listings with a pattern, whole-file
// reads, removal, folder trees and the working folder. Every path is a program path (mapped
// through MapPath); answers come back in our own small types.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

enum class EntryKind { File, Folder, Link, Other };

struct FileStatus {
    EntryKind kind = EntryKind::Other;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;     // since 1970
    int32_t modifiedNanoseconds = 0; // within that second
    int64_t accessedSeconds = 0;
    uint64_t fileId = 0; // tells a file from another that took its name (the inode)
};

enum class Links { Follow, DoNotFollow };

// False when nothing is there (a dangling link counts as nothing unless links are not followed),
// or the disk refused to tell.
bool GetFileStatus(const std::string& programPath, FileStatus& out, Links links = Links::Follow);
// Whether anything is at the path, telling a look-up the disk refused (Unknown) from nothing
// there (Absent: the name or a folder on the way missing).
enum class Presence { Absent, Present, Unknown };
// In the per-user folder a file that a save has not put in place yet is found where it waits.
// Finish first tries to put it in place; LeaveAsItIs changes nothing on the disk.
enum class Waiting { Finish, LeaveAsItIs };
Presence LookFor(const std::string& programPath, FileStatus* status = nullptr, Links links = Links::Follow,
                 Waiting waiting = Waiting::Finish);
bool FileExists(const std::string& programPath);
bool IsFolder(const std::string& programPath);

// Pattern rules of ListFolder and MatchesPattern: '*', '?' and '[...]' as the shell has them.
enum MatchFlags : unsigned {
    kMatchIgnoreCase = 1,   // names are matched without regard to case
    kMatchHideDotNames = 2, // a leading '.' is matched only by a pattern's own '.'
};
bool MatchesPattern(const std::string& pattern, const std::string& name, unsigned flags = 0);

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::Other; // the entry itself: a link is not followed
};
// The entries whose names match, "." and ".." left out, sorted by name; false when the folder
// cannot be opened.
bool ListFolder(const std::string& programPath, std::vector<FolderEntry>& entries, const std::string& pattern = "*",
                unsigned flags = 0);

enum class FileError { None, Missing, NotAFile, TooLarge, NotOwned, Failed };
struct ReadOptions {
    uint64_t maxBytes = UINT64_MAX; // a larger file is refused before anything is read
    Links links = Links::Follow;
    bool mustBeOwn = false; // a file of another user is refused (NotOwned)
};
// Reads a whole regular file; false (bytes emptied, the reason in error) otherwise. Opening
// never blocks: a FIFO or a device at the name is refused (NotAFile) without waiting for it.
bool ReadWholeFile(const std::string& programPath, std::string& bytes, const ReadOptions& options = {},
                   FileError* error = nullptr);
// How the per-user files (saves, the state file, the scripts' files, the sound cache, the
// settings, the crash report's demo) are read: the name itself must be a regular file of this user, not a link,
// at most maxBytes long; the bytes are then parsed from memory. status, when given, receives
// what was read (to tell it from a file that took the name since).
bool ReadPrivateFile(const std::string& programPath, std::string& bytes, uint64_t maxBytes, FileError* error = nullptr,
                     FileStatus* status = nullptr);
// A short text for a read that failed ("it is not a regular file", ...).
std::string DescribeFileError(FileError error);

// Why a write was refused: made once, at the call that failed, and kept as it is from there. Only
// Disk is the disk's word; the other kinds are what the game found, and say so.
struct WriteError {
    enum class Kind {
        None,     // nothing was refused
        Disk,     // the disk refused a call: number is its errno
        Busy,     // another program held the lock of a save being put in place there
        InTheWay, // something the game writes over never stands at a name the write needs (at)
        Unknown,  // refused, and no call said why
    };
    Kind kind = Kind::None;
    int number = 0;         // Disk: the errno
    std::string at;         // InTheWay: the real path of what stands there; empty when not known
    bool folder = true;     // InTheWay: a folder stands there, else something that is none of the game's
    bool saveWaits = false; // InTheWay: an earlier save waits for that name, read where it waits

    WriteError() = default;
    WriteError(Kind k, int n = 0, std::string path = std::string(), bool isFolder = true, bool waits = false)
        : kind(k), number(n), at(std::move(path)), folder(isFolder), saveWaits(waits)
    {
    }
    static WriteError Disk(int number) { return {Kind::Disk, number}; }
    // The errno of the call just refused: a folder at at (EISDIR) is in the way, a lock held by
    // another (EWOULDBLOCK) is Busy, no errno at all is Unknown.
    static WriteError FromErrno(const std::string& at = std::string());
    static WriteError FolderAt(const std::string& at, bool saveWaits = false)
    {
        return {Kind::InTheWay, 0, at, true, saveWaits};
    }
    bool Refused() const { return kind != Kind::None; }
};

// A regular file opened for reading as a stream, or null; a FIFO or a device at the name is
// refused without waiting for a writer.
std::FILE* OpenFileForReading(const std::string& programPath);

// Removes one file or link (never a folder); true when it is gone.
bool RemoveFile(const std::string& programPath);
// Removes the folder when it is empty; true when it is gone.
bool RemoveEmptyFolder(const std::string& programPath);

// Creates the folder (not its parents) with the given mode; true when a folder is there afterwards.
bool MakeFolder(const std::string& programPath, unsigned mode = 0755);
// Creates every missing folder along the path. Folders that exist may be reached through links
// (the user's own setup); each folder this makes is made and entered without following a link,
// so a link put in its place meanwhile leads nowhere. True when the whole path is a folder.
bool MakeFolderTree(const std::string& programPath, unsigned mode = 0755);
// The per-user folder: made (with its missing parents, 0700) when missing. Its parents may be
// reached through links. A link at the folder's own name is used only when it is this user's and
// leads straight to a folder of this user's that no one else may enter (a link a dotfile manager
// made, say): it is resolved once and that folder is the one checked (and held). Any other link
// there is refused: one of another user's (LinkNotOwned), one that leads to no folder or to
// another link (LinkLeadsNowhere), to another user's folder (NotOwned) or to one that others may
// enter (OpenToOthers, left as it is). Something that is no folder on the folder's path (a
// file at its name, or at the name of a folder above it) keeps it from being made (NotAFolder:
// problem names what stands there).
// The folder and everything below it must belong to this user, and is made private in place:
// folders and files lose the group's and others' bits (0755 becomes 0700, 0644 becomes 0600, as
// files written anew are), and keep the owner's. Only what is the game's is changed: a file with
// more than one name (a hard link to a file elsewhere) keeps its mode, and below a folder reached
// through the player's link (which may hold anything of theirs) nothing is changed at all, that
// folder being closed already. The pass stays on the file system of the folder it started on,
// as `find -xdev` does: a folder or file mounted inside (another file system, or a bind mount
// from anywhere) must be this user's too but is neither entered nor changed, nor anything below
// it. Every folder below is checked the same way without following a link; in each the renames
// a save left unfinished are finished, and then the temporary files that killed writers left are
// removed (RemoveAbandonedTemporaryFiles); everything else is kept. A link below that leads to a folder is
// refused (Linked): nothing there is reached through links. Ready, or MadePrivate when something
// was changed: the folder may be used; otherwise problem names what was refused.
enum class PrivateFolder {
    Ready,
    MadePrivate,
    NotOwned,
    Linked,
    Failed,
    LinkNotOwned,
    LinkLeadsNowhere,
    OpenToOthers,
    NotAFolder,
};
PrivateFolder MakePrivateFolder(const std::string& programPath, std::string* problem = nullptr);
// Ready or MadePrivate: the folder may be used.
inline bool IsUsable(PrivateFolder check)
{
    return check == PrivateFolder::Ready || check == PrivateFolder::MadePrivate;
}
// MakePrivateFolder, and a folder that may be used is then held open: from here on every path
// below it that these functions are given is reached from the folder checked, one folder at a
// time, never through a link, each folder this user's own and written by no one else. Renaming
// the folder away and putting a link or another folder at its name changes nothing for them.
// Each hold that succeeded wants one release. The folders where a save was left unfinished and
// still cannot be finished (see AtomicWriteGroup) go to unfinished, when given.
struct UnfinishedSave {
    std::string folder;
    // The real path of a folder standing where the save still owes a file; empty when nothing
    // stands in the way and the disk refused.
    std::string folderInTheWay;
};
PrivateFolder HoldPrivateFolder(const std::string& programPath, std::string* problem = nullptr,
                                std::vector<UnfinishedSave>* unfinished = nullptr);
void ReleasePrivateFolder(const std::string& programPath);
// Tests only: called while a private folder is checked with the path of each file there that
// others may read, after its status was read and before it is changed (a test puts another file
// at the name there). Empty: nothing is called.
void SetPrivateFileCheckHook(std::function<void(const std::string& path)> hook);

// Renames the file aside as name + suffix, or, when that is taken, name + suffix + ".2" and so
// on up to maxCopies names; the last of them is replaced once all are taken, so the first
// copies are never lost. The name it now has goes to aside. False when it could not be moved.
bool SetFileAside(const std::string& programPath, const std::string& suffix, int maxCopies,
                  std::string* aside = nullptr);
// Removes the folder and everything in it; links inside are removed, never followed, and the
// folder itself must not be a link. True when all went.
bool RemoveFolderTree(const std::string& programPath);

// A folder for this user's short-lived files (locks, sockets, hand-over files) that no other
// user can enter: $XDG_RUNTIME_DIR when it is this user's and closed to others (0700), else a
// 0700 folder of our own in /tmp; empty when neither can be had.
std::string PrivateRuntimeFolder();
// A new folder of a random name beginning with prefix in $TMPDIR (else /tmp), made by mkdtemp:
// 0700, this user's, at a name no one could have taken before. Its full path, or empty.
std::string MakeFreshPrivateFolder(const std::string& prefix);

// The working folder (empty when it cannot be read) and changing it.
std::string CurrentFolder();
bool ChangeFolder(const std::string& programPath);

} // namespace plat
