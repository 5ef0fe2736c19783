/*
 * Checks the profiling recorder, the timer and the allocation tracker by feeding them input
 * directly and reading back their fields and text. PerfRecorder takes begin and end events, either
 * through ProcessEvent or through MarkBegin and MarkEnd while recording, and folds them into one
 * record per name, which GetResultsString formats. MemoryLeakTracker keeps live allocations by
 * address, drops them on RemoveAllocation, and renders what is left as a report string or a file.
 */
#include "engine/app/MemoryLeakTracker.h"
#include "engine/app/PerfRecorder.h"
#include "engine/app/PerfTimer.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

using namespace Kivo;

TEST(PerfTest, RecorderNestsBeginsAndSharesNamesAcrossCase)
{
    PerfRecorder r;
    r.BeginRecording(true);
    EXPECT_FALSE(r.IsRecording());
    // Names that differ only in case share one record. The Draw begin at 150 nests inside the one
    // at 100, and the end at 170 closes the inner one, so only 400 - 100 = 300 ticks count, yet
    // each begin still adds a call.
    const PerfEvent events[] = {
        {"Draw", 100, true},    {"draw", 150, true},    {"DRAW", 170, false},  {"Draw", 400, false},
        {"Update", 500, false}, // an end without a begin is ignored
        {"Update", 600, true},  {"Update", 650, false}, {"Update", 700, true}, {"Update", 790, false},
    };
    for (const PerfEvent& e : events)
        r.ProcessEvent(e);
    ASSERT_EQ(r.mRecords.size(), 2u);
    const PerfRecord& draw = r.mRecords.at("draw");
    EXPECT_EQ(draw.calls, 2);
    EXPECT_EQ(draw.totalTicks, 300u); // only the outer pair counts
    EXPECT_EQ(draw.depth, 0);
    // Update counts 650 - 600 = 50 and 790 - 700 = 90 ticks, giving 140 in all with 90 the
    // longest.
    const PerfRecord& update = r.mRecords.at("Update");
    EXPECT_EQ(update.calls, 2);
    EXPECT_EQ(update.totalTicks, 140u);
    EXPECT_DOUBLE_EQ(update.longest, 90.0);

    // The report, with its figures set as EndRecording leaves them.
    r.mTotalTime = 200.0;
    r.mRecords.at("draw").totalMs = 50.0;
    r.mRecords.at("draw").longest = 40.0;
    r.mRecords.at("update").totalMs = 10.0;
    r.mRecords.at("update").longest = 6.5;
    // A share is totalMs over mTotalTime times 100, and the average is totalMs over calls: Draw
    // gets 50 / 200 = 25.00 percent and 50 / 2 = 25.00, Update gets 10 / 200 = 5.00 percent. The
    // spelling printed is the first one seen, "Draw", although lookups by "draw" and "update" find
    // the records.
    EXPECT_EQ(r.GetResultsString(),
              "Total Time: 200.00\n"
              "Draw (2 calls, %25.00 time): 50.00 (25.00 avg, 40.00 longest)\n"
              "Update (2 calls, %5.00 time): 10.00 (5.00 avg, 6.50 longest)\n");
    // No time at all reports zeros, not infinities.
    r.mTotalTime = 0.0;
    EXPECT_EQ(r.GetResultsString().find("inf"), std::string::npos);
    EXPECT_NE(r.GetResultsString().find("(2 calls, %0.00 time)"), std::string::npos);
}

TEST(PerfTest, RecordingCollectsMarksAndTimesThem)
{
    PerfRecorder r;
    r.MarkBegin("Ignored"); // not recording yet
    r.BeginRecording(false);
    EXPECT_TRUE(r.IsRecording());
    r.MarkBegin("Work");
    r.MarkEnd("Work");
    r.EndRecording();
    EXPECT_FALSE(r.IsRecording());
    ASSERT_EQ(r.mRecords.size(), 1u);
    EXPECT_EQ(r.mRecords.begin()->second.calls, 1);
    EXPECT_GE(r.mTotalTime, 0.0);
    EXPECT_GE(GetCpuFrequency(), 1);

    PerfRecorder empty;
    empty.BeginRecording(false);
    empty.EndRecording();
    std::string text = empty.GetResultsString();
    // An empty recorder's report is only the total line, so its single newline is the last
    // character.
    EXPECT_EQ(text.compare(0, 12, "Total Time: "), 0);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1);

    PerfTimer t;
    EXPECT_EQ(t.GetDuration(), 0.0);
    t.Start();
    t.Stop();
    double d = t.GetDuration();
    EXPECT_GE(d, 0.0);
    EXPECT_EQ(t.GetDuration(), d); // stopped: the reading stays
}

TEST(PerfTest, LeakReportListsAllocationsInAddressOrder)
{
    MemoryLeakTracker tracker;
    tracker.AddAllocation(0x2000, 2, "engine\\app\\Widget.cpp", 12);
    tracker.AddAllocation(0x1000, 1, "game\\Board.cpp", 7);
    tracker.AddAllocation(0x3000, 2045, "x.cpp", 1);
    tracker.AddAllocation(0x4000, 5, "gone.cpp", 1);
    tracker.RemoveAllocation(0x4000);
    // Allocations are listed by address, 0x1000 first, and the removed 0x4000 is absent. The total
    // is 1 + 2 + 2045 = 2048 bytes, which is 2048 / 1024 = 2KB, and a single byte is written
    // without the plural.
    EXPECT_EQ(tracker.ReportText("Mon Dec 14 06:00:00 2026\n"),
              "Memory Leak Report for Mon Dec 14 06:00:00 2026\n\n"
              "game\\Board.cpp(7) : Leak 1 byte\n"
              "engine\\app\\Widget.cpp(12) : Leak 2 bytes\n"
              "x.cpp(1) : Leak 2045 bytes\n"
              "-----------------------------------------------------------\n"
              "Total Unfreed: 2048 bytes (2KB)\n\n");
    tracker.RemoveAllocation(0x1000);
    // With 2047 bytes left, the kilobyte figure rounds down to 1.
    EXPECT_NE(tracker.ReportText("t\n").find("Total Unfreed: 2047 bytes (1KB)\n"), std::string::npos);

    qvtest::TempDir tmp;
    ASSERT_TRUE(tracker.WriteReport(tmp.File("mem_leaks.txt")));
    std::string written = tmp.Read("mem_leaks.txt");
    EXPECT_EQ(written.compare(0, 22, "Memory Leak Report for"), 0);
    EXPECT_NE(written.find("x.cpp(1) : Leak 2045 bytes\n"), std::string::npos);
    // Writing fails when the folder does not exist, and also when tracking is off even though
    // allocations remain.
    EXPECT_FALSE(tracker.WriteReport(tmp.File("no/such/folder/mem_leaks.txt")));
    tracker.mTracking = false;
    EXPECT_FALSE(tracker.WriteReport(tmp.File("off.txt")));
}
