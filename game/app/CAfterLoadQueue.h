#pragma once
// Script calls that objects read from a game save ask for (a game state's "init_game"). While a
// save is being read they wait here, and run only once the whole save has been read and put in
// place: a save that turns out damaged halfway never reaches the scripts, and the game goes on
// as it was. Without a queue collecting (an object read outside a game load), a step runs at once.
#include <functional>
#include <vector>

namespace kx {

class CAfterLoadQueue {
public:
    // Collects the steps asked for on this thread until it is destroyed (queues nest).
    CAfterLoadQueue();
    // Steps that were not run are dropped.
    ~CAfterLoadQueue();
    CAfterLoadQueue(const CAfterLoadQueue&) = delete;
    CAfterLoadQueue& operator=(const CAfterLoadQueue&) = delete;

    static void Add(std::function<void()> step);
    // Runs the collected steps in the order they were asked for, each once.
    void Run();

private:
    std::vector<std::function<void()>> mSteps;
    CAfterLoadQueue* mOuter;
};

} // namespace kx
