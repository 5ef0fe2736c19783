#pragma once
// The queue between the window procedure and the main loop. Input, focus, size and close
// messages are not acted on inside the procedure: they are queued here and handed out one per
// loop pass, which is also where a demo records them. A timer tick right behind another adds
// nothing, a second colour or display change waits for the first, and nothing joins the queue
// behind a close.
#include "platform/window/Messages.h"

#include <cstddef>
#include <list>

namespace Kivo {

class MessageRouter {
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

} // namespace Kivo
