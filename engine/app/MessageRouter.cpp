#include "engine/app/MessageRouter.h"

namespace Kivo {

bool MessageRouter::IsQueued(uint32_t m)
{
    using namespace plat;
    switch (m) {
    case WM_MOVE: case WM_SIZE: case WM_CLOSE: case WM_SYSCOLORCHANGE: case WM_DISPLAYCHANGE:
    case WM_ACTIVATEAPP: case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR: case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: case WM_TIMER: case WM_MOUSEWHEEL:
        return true;
    default:
        return m >= WM_MOUSEMOVE && m <= WM_MBUTTONUP;
    }
}

bool MessageRouter::Defer(const plat::Message& m)
{
    using namespace plat;
    const uint32_t last = mQueue.empty() ? WM_NULL : mQueue.back().message;
    if (m.message == WM_TIMER && last == WM_TIMER)
        return false;
    bool append = last != WM_CLOSE;
    if (m.message == WM_SYSCOLORCHANGE || m.message == WM_DISPLAYCHANGE) {
        for (const Message& q : mQueue)
            if (q.message == WM_SYSCOLORCHANGE || q.message == WM_DISPLAYCHANGE)
                append = false;
    }
    if (append)
        mQueue.push_back(m);
    return true;
}

bool MessageRouter::TakeNext(plat::Message& m)
{
    if (mQueue.empty())
        return false;
    m = mQueue.front();
    mQueue.pop_front();
    return true;
}

} // namespace Kivo
