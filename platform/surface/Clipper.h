#pragma once
// Clips blits onto a surface to the client area of a window. Windows here never overlap, so the
// clip list is the window's client rectangle.
#include "platform/dx/DxResult.h"
#include "platform/surface/RefCounted.h"

namespace plat {

class Clipper : public RefCounted {
public:
    HRESULT SetHWnd(void* window)
    {
        mWindow = window;
        return DD_OK;
    }
    void* Window() const { return mWindow; }

private:
    void* mWindow = nullptr;
};

} // namespace plat
