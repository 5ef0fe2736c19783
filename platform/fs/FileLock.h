#pragma once
// An exclusive lock tied to a file, held for as long as the lock lives: any other open of the same
// file, in this process or another, finds it taken. Taken on a file inside the folder it guards,
// it stays with that folder whatever path, runtime folder or session a second process comes by.
#include <string>

namespace plat {

class FileLock {
public:
    enum class State { Held, Taken, Failed };
    // Where the file is missing and cannot be made (a read-only folder or file system).
    enum class WithoutFile { Fail, LockFolder };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on the file, made (0600) when missing, without waiting. Below a held
    // folder (HoldPrivateFolder) the file is reached as every path there is, never through a
    // link; anywhere it must be a regular file of this user's. One that may only be read (a
    // read-only folder or file system) is locked all the same; when there is none and none can
    // be made, LockFolder locks the folder the file would be in instead. Taken: another open
    // holds the lock. Failed: problem, when given, says why ("it is a link", ...).
    State Lock(const std::string& programPath, std::string* problem = nullptr,
               WithoutFile withoutFile = WithoutFile::Fail);
    void Release();
    bool IsHeld() const { return mFd >= 0; }

private:
    int mFd = -1;
};

} // namespace plat
