#pragma once
// Waiting for what another thread or process does: the condition is asked again and again until
// it holds or the deadline passes, never a fixed sleep. The deadline is long, for a loaded machine;
// a condition that holds returns at once.
#include <chrono>
#include <thread>

namespace qvtest {

constexpr int kDefaultWaitMs = 30000;

// Whether the condition held before the deadline; between looks, each action runs (a poll of the
// code under test), then a short pause.
template <typename Condition, typename Action>
bool WaitUntil(Condition condition, Action between, int timeoutMs = kDefaultWaitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        between();
    }
    return true;
}

template <typename Condition> bool WaitUntil(Condition condition, int timeoutMs = kDefaultWaitMs)
{
    return WaitUntil(
        condition, [] {}, timeoutMs);
}

} // namespace qvtest
