#pragma once
// One running instance per user and product: the first start holds an flock on a lock file and
// listens on a Unix datagram socket beside it; a later start finds the lock taken and sends the
// first a datagram, which asks it to raise its window. Both files live in $XDG_RUNTIME_DIR when
// that is this user's and closed to others (0700), else in a private 0700 folder in /tmp: in a
// folder others may write, anyone could hold the lock. Datagrams from another user are ignored.
//
// The runtime folder differs between sessions (or is refused when another user took the one in
// /tmp), so it cannot tell two games on the same saved data apart from two on different data: a
// second lock, on the data folder itself, does (LockData). It is one object whatever is done to
// the names and modes inside the folder, and not the runtime lock's file, so a runtime folder
// that is the data folder does not lock the game out.
#include "platform/fs/FileLock.h"

#include <string>

namespace plat {

class SingleInstance {
public:
    // name: the product's mutex name; folder: where the files go (empty = the default place).
    explicit SingleInstance(const std::string& name, const std::string& folder = std::string());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process is the first: it now holds the lock and listens. A lock file that
    // cannot be had at all leaves no way for a later start to reach this one: it runs as the
    // only instance then (the data lock still keeps a second game off the same data).
    bool Acquire();
    // Locks the data kept in a folder (the per-user folder, held open) by locking the folder
    // itself, held while this lives; nothing is made there. The same folder again: Held. Another
    // folder: the lock held is given up first. Taken: another process (or another instance in
    // this one) holds it. Failed: problem says why.
    using DataLock = FileLock::State;
    DataLock LockData(const std::string& folder, std::string* problem = nullptr);
    // Second instance: tells the first to come forward; false when it could not be reached (and
    // always for the instance that holds the lock itself).
    bool NotifyFirst();
    // First instance: true when a notification arrived since the last call (never blocks).
    bool PollNotified();

    static std::string DefaultFolder();

private:
    FileLock mRuntimeLock;
    FileLock mDataLock;
    std::string mDataFolder; // the folder mDataLock holds
    std::string mLockPath;
    std::string mSocketPath;
    int mSocketFd = -1;
};

} // namespace plat
