#pragma once
// An exclusive lock tied to a file, held for as long as the lock lives: any other open of the same
// file, in this process or another, finds it taken. Taken on a file inside the folder it guards,
// it stays with that folder whatever path, runtime folder or session a second process comes by.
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
    // link; anywhere it must be a regular file of this user's. Taken: another open holds the
    // lock. Failed: problem, when given, says why ("it is a link", ...).
    State Lock(const std::string& programPath, std::string* problem = nullptr);
    void Release();
    bool IsHeld() const { return mFd >= 0; }

private:
    int mFd = -1;
};

} // namespace plat
