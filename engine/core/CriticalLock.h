#pragma once
// The engine's one locking primitive: a section the holding thread may enter again.
#include <mutex>

namespace Kivo {

class CriticalLock {
public:
    CriticalLock() = default;
    CriticalLock(const CriticalLock&) = delete;
    CriticalLock& operator=(const CriticalLock&) = delete;

    void Enter() { mMutex.lock(); }
    bool TryEnter() { return mMutex.try_lock(); }
    void Leave() { mMutex.unlock(); }

private:
    std::recursive_mutex mMutex;
};

class ScopedLock {
public:
    explicit ScopedLock(CriticalLock* lock) : mLock(lock) { mLock->Enter(); }
    explicit ScopedLock(CriticalLock& lock) : ScopedLock(&lock) { }
    ~ScopedLock() { mLock->Leave(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalLock* mLock;
};

} // namespace Kivo
