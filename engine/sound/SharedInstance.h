#pragma once
// The process's one instance of a player's entry points, counted: the first Acquire makes it,
// the Release that brings the count to 0 destroys it.
#include <mutex>

namespace Kivo {

template <class T> class SharedInstance {
public:
    static T* Acquire()
    {
        std::lock_guard<std::mutex> lock(sMutex);
        if (!sInstance)
            sInstance = new T();
        ++sCount;
        return sInstance;
    }

    static void Release()
    {
        std::lock_guard<std::mutex> lock(sMutex);
        if (sCount == 0 || --sCount > 0)
            return;
        delete sInstance;
        sInstance = nullptr;
    }

private:
    static inline std::mutex sMutex;
    static inline T* sInstance = nullptr;
    static inline int sCount = 0;
};

} // namespace Kivo
