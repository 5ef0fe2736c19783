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
    // disabled or the name is already watched. A file missing now is never reported.
    void AddFile(const std::string& fileName);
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
    struct Record {
        std::string fileName;
        std::atomic<bool> running{false};
        std::atomic<bool> changed{false};
        std::thread thread;
    };
    void Watch(Record* record, int intervalMs);

    std::list<std::unique_ptr<Record>> mRecords;
    // Wakes the watchers at once when the monitor is destroyed.
    std::mutex mStopMutex;
    std::condition_variable mStopSignal;
    bool mStop = false;
};

} // namespace gui
} // namespace zr
