#pragma once
// Lets scripts, templates and the string table be edited while the game runs: each watched file
// is polled by its own thread, and the owner asks for the changed files when it wants to reload.
#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zr {
namespace gui {

class CFileChangesMonitor {
public:
    CFileChangesMonitor();
    ~CFileChangesMonitor();
    CFileChangesMonitor(const CFileChangesMonitor&) = delete;
    CFileChangesMonitor& operator=(const CFileChangesMonitor&) = delete;

    // Starts watching the file (a path as the program writes it); nothing when watching is
    // disabled or the name is already watched. A file missing now is never reported. The file
    // as it is now is what a change is measured from, so an edit right after this call counts.
    void AddFile(const std::string& fileName);
    // Looks at every watched file now, on the calling thread, as the watchers' next poll would
    // (for a caller that cannot wait for the poll interval, such as a test).
    void PollNow();
    // Files watched by a thread of their own (those that existed when added, while enabled).
    size_t WatchedCount() const;
    bool HasChanges() const;
    // Changed files in the order they were added.
    std::vector<std::string> GetChangedFiles() const;
    void ClearChanges();

    // Process-wide switch: while disabled, AddFile watches nothing.
    static void SetDisabled(bool disabled);
    static bool IsDisabled();
    // Polling interval of watchers started afterwards (1000 ms by default).
    static void SetPollInterval(int ms);

private:
    struct Stamp {
        long long sec = 0, nsec = 0, size = 0, inode = 0;
        bool operator!=(const Stamp& o) const;
    };
    struct Record {
        std::string fileName;
        std::string path; // as the file system has it
        Stamp last;       // under mStopMutex once the watcher runs
        std::atomic<bool> changed{false};
        std::thread thread;
    };
    static bool ReadStamp(const std::string& path, Stamp& out);
    void Watch(Record* record, int intervalMs);
    // Compares the file with its last stamp; called with mStopMutex held.
    void Poll(Record& record);

    std::list<std::unique_ptr<Record>> mRecords;
    // Wakes the watchers at once when the monitor is destroyed; guards the stamps.
    mutable std::mutex mStopMutex;
    std::condition_variable mStopSignal;
    bool mStop = false;
};

} // namespace gui
} // namespace zr
