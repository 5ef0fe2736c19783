#pragma once
// The process-wide objects of the framework (creator registry, cursor manager, ...): created on
// first use, destroyed at exit, and never brought back: a use after destruction raises
// std::logic_error "Dead Reference Detected". T befriends SingletonHolder<T> and keeps its
// constructor and destructor private.
#include <cstdlib>
#include <stdexcept>

namespace zr {
namespace gui {

template <class T>
class SingletonHolder {
public:
    static T& Instance()
    {
        if (!sInstance) {
            if (sDead)
                throw std::logic_error("Dead Reference Detected");
            sInstance = new T;
            std::atexit(&Destroy);
        }
        return *sInstance;
    }

private:
    static void Destroy()
    {
        delete sInstance;
        sInstance = nullptr;
        sDead = true;
    }

    static inline T* sInstance = nullptr;
    static inline bool sDead = false;
};

} // namespace gui
} // namespace zr
