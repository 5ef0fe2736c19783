#include "framework/gui/CFileChangesMonitor.h"

#include "platform/fs/FileSystem.h"
#include "platform/fs/PathMap.h"

#include <chrono>

namespace zr {
namespace gui {
namespace {

std::atomic<bool> gDisabled{false};
std::atomic<int> gPollMs{1000};

// What tells one version of a file from the next: an editor that saves by writing a new file
// and renaming it over the old one changes the inode even when the time stamp is coarse.
struct Stamp {
    long long sec = 0, nsec = 0, size = 0, inode = 0;
    bool operator!=(const Stamp& o) const
    {
        return sec != o.sec || nsec != o.nsec || size != o.size || inode != o.inode;
    }
};

bool ReadStamp(const std::string& path, Stamp& out)
{
    plat::FileStatus st;
    if (!plat::GetFileStatus(path, st) || st.kind != plat::EntryKind::File)
        return false;
    out.sec = st.modifiedSeconds;
    out.nsec = st.modifiedNanoseconds;
    out.size = static_cast<long long>(st.size);
    out.inode = static_cast<long long>(st.fileId);
    return true;
}

} // namespace

CFileChangesMonitor::CFileChangesMonitor() = default;

CFileChangesMonitor::~CFileChangesMonitor()
{
    {
        std::lock_guard<std::mutex> lock(mStopMutex);
        mStop = true;
    }
    mStopSignal.notify_all();
    for (auto& r : mRecords)
        if (r->thread.joinable())
            r->thread.join();
}

void CFileChangesMonitor::AddFile(const std::string& fileName)
{
    if (gDisabled)
        return;
    for (auto& r : mRecords)
        if (r->fileName == fileName)
            return;
    mRecords.push_back(std::make_unique<Record>());
    Record* rec = mRecords.back().get();
    rec->fileName = fileName;
    rec->running = true;
    rec->thread = std::thread(&CFileChangesMonitor::Watch, this, rec, gPollMs.load());
}

void CFileChangesMonitor::Watch(Record* record, int intervalMs)
{
    const std::string path = plat::MapPath(record->fileName);
    Stamp last;
    if (ReadStamp(path, last)) {
        std::unique_lock<std::mutex> lock(mStopMutex);
        while (!mStop) {
            mStopSignal.wait_for(lock, std::chrono::milliseconds(intervalMs));
            if (mStop)
                break;
            lock.unlock();
            Stamp now;
            // A file briefly missing (between an editor's delete and create) keeps its old stamp.
            if (ReadStamp(path, now) && now != last) {
                last = now;
                record->changed = true;
            }
            lock.lock();
        }
    }
    record->running = false;
}

bool CFileChangesMonitor::HasChanges() const
{
    for (auto& r : mRecords)
        if (r->changed)
            return true;
    return false;
}

std::vector<std::string> CFileChangesMonitor::GetChangedFiles() const
{
    std::vector<std::string> out;
    for (auto& r : mRecords)
        if (r->changed)
            out.push_back(r->fileName);
    return out;
}

void CFileChangesMonitor::ClearChanges()
{
    for (auto& r : mRecords)
        r->changed = false;
}

void CFileChangesMonitor::SetDisabled(bool disabled) { gDisabled = disabled; }
bool CFileChangesMonitor::IsDisabled() { return gDisabled; }
void CFileChangesMonitor::SetPollInterval(int ms) { gPollMs = ms > 0 ? ms : 1; }

} // namespace gui
} // namespace zr
