#pragma once
// The process-wide objects (profiles, score tables, constants, ...) are made on first use by
// T::CreateInstance() and destroyed by an exit handler; a use after that raises
// std::logic_error "Dead Reference Detected" instead of touching freed memory.
#include <cstdlib>
#include <stdexcept>

namespace zr {
namespace gui {

template <class T> class SingletonHolder {
public:
    static T& Instance()
    {
        if (!sInstance) {
            if (sDead)
                throw std::logic_error("Dead Reference Detected");
            sInstance = T::CreateInstance();
            std::atexit(&Destroy);
        }
        return *sInstance;
    }

    // Destroys the object ahead of the exit handlers, for an object whose teardown needs other
    // process-wide objects that end at exit too; it counts as dead from then on.
    static void DestroyInstance() { Destroy(); }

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
