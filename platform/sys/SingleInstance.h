#pragma once
// One running instance per user and product: the first start holds an flock on a lock file and
// listens on a Unix datagram socket beside it; a later start finds the lock taken and sends the
// first a datagram, which asks it to raise its window. Both files live in $XDG_RUNTIME_DIR when
// that is this user's and closed to others (0700), else in a private 0700 folder in /tmp: in a
// folder others may write, anyone could hold the lock. Datagrams from another user are ignored.
#include <string>

namespace plat {

class SingleInstance {
public:
    // name: the product's mutex name; folder: where the files go (empty = the default place).
    explicit SingleInstance(const std::string& name, const std::string& folder = std::string());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process is the first: it now holds the lock and listens.
    bool Acquire();
    // Second instance: tells the first to come forward; false when it could not be reached.
    bool NotifyFirst();
    // First instance: true when a notification arrived since the last call (never blocks).
    bool PollNotified();

    static std::string DefaultFolder();

private:
    std::string mLockPath;
    std::string mSocketPath;
    int mLockFd = -1;
    int mSocketFd = -1;
};

} // namespace plat
