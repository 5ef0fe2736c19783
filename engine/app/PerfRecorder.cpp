/*
 * Collects named begin and end marks into a queue while recording, then folds them into per-name
 * records keyed without regard to case. ProcessEvents may run mid-recording to empty the queue,
 * and its own cost is summed in mOverhead. EndRecording folds the rest, takes that cost off the
 * total and turns ticks into milliseconds, after which GetResultsString reads the records.
 */
#include "engine/app/PerfRecorder.h"

#include "engine/app/PerfTimer.h"
#include "engine/core/Text.h"

namespace Kivo {

// Names that differ only in case are one key, so they share a record and the report lists them in
// case-blind order.
bool PerfRecorder::NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return CompareNoCase(a, b) < 0;
}

PerfRecorder& PerfRecorder::Get()
{
    static PerfRecorder recorder;
    return recorder;
}

// With onlyReset the results are cleared and the start tick moved, but mRecording keeps its
// current value.
void PerfRecorder::BeginRecording(bool onlyReset)
{
    mRecords.clear();
    mEvents.clear();
    mOverhead = 0;
    if (!onlyReset)
        mRecording = true;
    mStartTick = ReadTimeStampCounter();
}

void PerfRecorder::MarkBegin(const char* name)
{
    if (mRecording)
        mEvents.push_back(PerfEvent{name, ReadTimeStampCounter(), true});
}

void PerfRecorder::MarkEnd(const char* name)
{
    if (mRecording)
        mEvents.push_back(PerfEvent{name, ReadTimeStampCounter(), false});
}

void PerfRecorder::ProcessEvent(const PerfEvent& event)
{
    if (event.begin) {
        PerfRecord& r = mRecords[event.name];
        if (r.name.empty())
            r.name = event.name;
        ++r.calls;
        // Only the outermost of nested begins of one name starts the clock, so a name re-entered
        // inside itself is timed once per outermost span while every begin still counts as a call.
        if (r.depth++ == 0)
            r.startTick = event.tick;
        return;
    }
    auto it = mRecords.find(event.name);
    // An end whose name never began is dropped.
    if (it == mRecords.end())
        return;
    PerfRecord& r = it->second;
    if (--r.depth == 0) {
        uint64_t d = event.tick - r.startTick;
        r.totalTicks += d;
        if (double(d) > r.longest)
            r.longest = double(d);
    }
}

void PerfRecorder::ProcessEvents()
{
    uint64_t t0 = ReadTimeStampCounter();
    for (const PerfEvent& e : mEvents)
        ProcessEvent(e);
    mEvents.clear();
    mOverhead += ReadTimeStampCounter() - t0;
}

void PerfRecorder::EndRecording()
{
    uint64_t t = ReadTimeStampCounter();
    // Only work done inside the recorded interval is taken off it; the events processed now
    // come after its end.
    uint64_t overheadInside = mOverhead;
    ProcessEvents();
    mRecording = false;
    double f = double(GetCpuFrequency());
    // Signed, so an overhead larger than the span comes out as 0 ms rather than a huge time; e.g.
    // 6,000,000,000 ticks at 3,000,000,000 per second give 2000 ms.
    int64_t ticks = int64_t(t - mStartTick - overheadInside);
    mTotalTime = double(ticks > 0 ? ticks : 0) * 1000.0 / f;
    for (auto& entry : mRecords) {
        entry.second.totalMs = double(entry.second.totalTicks) * 1000.0 / f;
        entry.second.longest = entry.second.longest * 1000.0 / f;
    }
}

std::string PerfRecorder::GetResultsString() const
{
    std::string s = FormatString("Total Time: %.2f\n", mTotalTime);
    for (const auto& entry : mRecords) {
        const PerfRecord& r = entry.second;
        // A recording of no measurable time shares out nothing rather than dividing by zero.
        double share = mTotalTime > 0 ? r.totalMs / mTotalTime * 100 : 0.0;
        double average = r.calls > 0 ? r.totalMs / r.calls : 0.0;
        s += FormatString("%s (%d calls, %%%.2f time): %.2f (%.2f avg, %.2f longest)\n", entry.first.c_str(), r.calls,
                          share, r.totalMs, average, r.longest);
    }
    return s;
}

} // namespace Kivo
