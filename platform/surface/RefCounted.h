#pragma once
// Reference counting in the manner of the display interfaces: the creator holds one reference,
// AddRef takes another, the last Release deletes the object.
#include <atomic>
#include <cstdint>

namespace plat {

class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    uint32_t AddRef() { return ++mRefs; }
    uint32_t Release()
    {
        uint32_t left = --mRefs;
        if (left == 0)
            delete this;
        return left;
    }
    uint32_t RefCount() const { return mRefs; }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<uint32_t> mRefs{1};
};

// Releases and nulls a reference when it is set.
template <class T> void SafeRelease(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

} // namespace plat
