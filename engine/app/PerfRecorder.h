#pragma once
// A sampling profiler on the time-stamp counter: while recording, named begin and end marks are
// queued; ending the recording turns them into per-name totals and a text report.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Kivo {

struct PerfRecord {
    std::string name;
    uint64_t startTick = 0; // of the outermost open begin
    uint64_t totalTicks = 0;
    double totalMs = 0.0;
    double longest = 0.0; // ticks while recording, milliseconds after EndRecording
    int32_t depth = 0;
    int32_t calls = 0;
};

struct PerfEvent {
    std::string name;
    uint64_t tick = 0;
    bool begin = false;
};

class PerfRecorder {
public:
    // The engine-wide recorder.
    static PerfRecorder& Get();

    // Forgets earlier results; starts collecting unless onlyReset.
    void BeginRecording(bool onlyReset);
    void EndRecording();
    void ProcessEvents();
    void ProcessEvent(const PerfEvent& event);
    std::string GetResultsString() const;
    bool IsRecording() const { return mRecording; }

    // Marks the beginning and end of a named piece of work while recording.
    void MarkBegin(const char* name);
    void MarkEnd(const char* name);

    struct NoCaseLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, PerfRecord, NoCaseLess> mRecords;
    std::vector<PerfEvent> mEvents;
    bool mRecording = false;
    uint64_t mStartTick = 0;
    uint64_t mOverhead = 0;
    double mTotalTime = 0.0;
};

} // namespace Kivo
