#include "game/app/CAfterLoadQueue.h"

namespace kx {
namespace {

thread_local CAfterLoadQueue* gCollecting = nullptr;

} // namespace

CAfterLoadQueue::CAfterLoadQueue() : mOuter(gCollecting)
{
    gCollecting = this;
}

CAfterLoadQueue::~CAfterLoadQueue()
{
    gCollecting = mOuter;
}

void CAfterLoadQueue::Add(std::function<void()> step)
{
    if (gCollecting)
        gCollecting->mSteps.push_back(std::move(step));
    else
        step();
}

void CAfterLoadQueue::Run()
{
    // A step may read another save (its own queue): this one stops collecting first.
    if (gCollecting == this)
        gCollecting = mOuter;
    std::vector<std::function<void()>> steps;
    steps.swap(mSteps);
    for (auto& step : steps)
        step();
}

} // namespace kx
