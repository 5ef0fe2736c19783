#pragma once
// A mapped path made ready for the *at calls (openat, fstatat, unlinkat, ...).
//
// Below a folder held open as private (HoldPrivateFolder) the path's folders are opened one at a
// time from the held folder, never through a link, and each must be this user's and written by
// no one else; Folder() is then the last of them and Name() a plain name ("." for the held folder
// itself). What now stands at the held folder's name does not matter: a folder renamed away and
// replaced by a link or another folder after the check leads nowhere.
//
// Elsewhere Folder() is AT_FDCWD and Name() the path as given, so the calls go exactly as the
// calls by name went (links followed where they always were).
#include <memory>
#include <string>
#include <vector>

namespace plat {

struct HeldFolder;

class PathAt {
public:
    struct Options {
        // Also outside held folders, Folder() is the open folder of the name and Name() the last
        // name alone (for writers that create a file beside the name).
        bool openFolder = false;
        // Missing folders on the way below a held folder are made with this mode (0: none).
        unsigned makeFolders = 0;
    };

    explicit PathAt(const std::string& realPath) : PathAt(realPath, Options()) { }
    PathAt(const std::string& realPath, const Options& options);
    ~PathAt();
    PathAt(const PathAt&) = delete;
    PathAt& operator=(const PathAt&) = delete;

    // False when a folder on the way is missing, a link, not this user's own or open to others;
    // errno was set then (ENOENT, ELOOP, ENOTDIR, EACCES).
    bool Ok() const { return mOk; }
    int Folder() const { return mFolder; }
    const char* Name() const { return mName.c_str(); }
    // Below a held folder: no link is followed there, the last name's included.
    bool Held() const { return mHeld != nullptr; }
    // The open flags, with O_NOFOLLOW added below a held folder.
    int OpenFlags(int flags) const;
    // The AT_ flags for fstatat, with AT_SYMLINK_NOFOLLOW added below a held folder.
    int StatFlags(int flags) const;
    // openat of the name with OpenFlags(flags); -1 (errno set) when the path is not Ok.
    int Open(int flags) const;
    // Opens the name itself as a folder, checked as the folders on the way are; -1 (errno set)
    // when it cannot.
    int OpenAsFolder() const;
    // Hands over Folder() as a descriptor the caller closes (a duplicate when this does not own
    // it); -1 for AT_FDCWD or when the path is not Ok.
    int ReleaseFolder();

    // From now on paths below realPath (a mapped folder path) are reached from the open folder fd,
    // which this takes over. A folder held already gets the new descriptor; holds are counted.
    static void Hold(const std::string& realPath, int fd);
    // Undoes one Hold; the descriptor is closed once the last hold and the last user are gone.
    static void Release(const std::string& realPath);

    // The names along a path, empty and "." ones left out.
    static std::vector<std::string> Names(const std::string& path);

private:
    bool Walk(const std::string& rest, const Options& options);
    bool Fail();

    std::shared_ptr<const HeldFolder> mHeld;
    int mFolder;
    bool mOwnFolder = false;
    bool mOk = true;
    std::string mName;
};

} // namespace plat
