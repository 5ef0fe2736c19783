#pragma once
// The way of a window message. The window procedure handles paint, cursor, system commands and
// the like at once; input, focus, size and close messages it queues, and the main loop hands
// them out one per pass (which is also where a demo records them) to the widget tree, the
// screen-mode switch and the debug keys.
#include "platform/window/Messages.h"

#include <cstddef>
#include <cstdint>
#include <list>

namespace plat {
class Window;
}

namespace Kivo {

class KivoAppBase;
enum class MouseClick : int;

// The button a mouse-button message names and whether it presses; false for any other message.
// The router acts on it and a recorded demo stores it, so both read it here.
bool ButtonOfMessage(uint32_t message, bool& press, MouseClick& click);

// The queue between the window procedure and the main loop: a timer tick right behind another
// adds nothing, a second colour or display change waits for the first, and nothing joins the
// queue behind a close.
class MessageQueue {
public:
    // Whether the window procedure queues the message (the others it handles at once).
    static bool IsQueued(uint32_t message);

    // Queues the message by the rules above; false (and nothing queued) for a timer tick that
    // directly follows another, which the procedure then passes on as unhandled.
    bool Defer(const plat::Message& m);
    bool Empty() const { return mQueue.empty(); }
    size_t Size() const { return mQueue.size(); }
    // The oldest queued message; false when none waits.
    bool TakeNext(plat::Message& m);
    void Clear() { mQueue.clear(); }
    const std::list<plat::Message>& Pending() const { return mQueue; }

private:
    std::list<plat::Message> mQueue;
};

// The application's dispatch of window messages, through its queue.
class MessageRouter : public MessageQueue {
public:
    explicit MessageRouter(KivoAppBase& app) : mApp(app) { }

    // The window procedure's body for a window of the application.
    intptr_t WindowMessage(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Hands out the queued messages (while a demo plays, to its playback controls; while one is
    // recorded, each is recorded first); true while more wait.
    bool ProcessQueued(bool oneOnly);
    // One queued message, live or replayed.
    void HandleQueued(const plat::Message& m);

private:
    // The default processing of a message the procedure does not take itself.
    intptr_t DefaultHandling(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void HandleTimer();
    void HandleMouse(uint32_t message, intptr_t lParam);

    KivoAppBase& mApp;
};

} // namespace Kivo
