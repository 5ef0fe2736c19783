#pragma once
// An exclusive lock tied to a file or a folder, held for as long as the lock lives: any other
// open of the same file or folder, in this process or another, finds it taken. Taken on a folder,
// it stays with that folder whatever path, runtime folder or session a second process comes by,
// and whatever names inside it are removed or modes changed meanwhile.
#include <string>

namespace plat {

class FileLock {
public:
    enum class State { Held, Taken, Failed };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on the file, made (0600) when missing, without waiting. Below a held
    // folder (HoldPrivateFolder) the file is reached as every path there is, never through a
    // link; anywhere it must be a regular file of this user's. One that may only be read is
    // locked all the same. Taken: another open holds the lock. Failed: problem, when given, says
    // why ("it is a link", ...).
    State Lock(const std::string& programPath, std::string* problem = nullptr);
    // Takes the lock on the folder itself, which must be this user's: a held folder
    // (HoldPrivateFolder) is the one held, whatever stands at its name now. Nothing is made in
    // it, so a folder that may only be read is locked as any other.
    State LockFolder(const std::string& programPath, std::string* problem = nullptr);
    void Release();
    bool IsHeld() const { return mFd >= 0; }

private:
    State Take(int fd, bool folder, std::string& why);

    int mFd = -1;
};

} // namespace plat
