#include "framework/gui/CFileChangesMonitor.h"

#include "platform/fs/FileSystem.h"
#include "platform/fs/PathMap.h"

#include <chrono>

namespace zr {
namespace gui {
namespace {

std::atomic<bool> gDisabled{false};
std::atomic<int> gPollMs{1000};

} // namespace

// What tells one version of a file from the next: an editor that saves by writing a new file
// and renaming it over the old one changes the inode even when the time stamp is coarse.
bool CFileChangesMonitor::Stamp::operator!=(const Stamp& o) const
{
    return sec != o.sec || nsec != o.nsec || size != o.size || inode != o.inode;
}

bool CFileChangesMonitor::ReadStamp(const std::string& path, Stamp& out)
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
    rec->path = plat::MapPath(fileName);
    // Taken here, not by the watcher when it first runs: an edit made before then is not lost.
    if (ReadStamp(rec->path, rec->last))
        rec->thread = std::thread(&CFileChangesMonitor::Watch, this, rec, gPollMs.load());
}

void CFileChangesMonitor::Watch(Record* record, int intervalMs)
{
    std::unique_lock<std::mutex> lock(mStopMutex);
    while (!mStop) {
        mStopSignal.wait_for(lock, std::chrono::milliseconds(intervalMs));
        if (!mStop)
            Poll(*record);
    }
}

void CFileChangesMonitor::Poll(Record& record)
{
    Stamp now;
    // A file briefly missing (between an editor's delete and create) keeps its old stamp.
    if (ReadStamp(record.path, now) && now != record.last) {
        record.last = now;
        record.changed = true;
    }
}

void CFileChangesMonitor::PollNow()
{
    std::lock_guard<std::mutex> lock(mStopMutex);
    for (auto& r : mRecords)
        if (r->thread.joinable())
            Poll(*r);
}

size_t CFileChangesMonitor::WatchedCount() const
{
    size_t n = 0;
    for (auto& r : mRecords)
        n += r->thread.joinable();
    return n;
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

void CFileChangesMonitor::SetDisabled(bool disabled)
{
    gDisabled = disabled;
}
bool CFileChangesMonitor::IsDisabled()
{
    return gDisabled;
}
void CFileChangesMonitor::SetPollInterval(int ms)
{
    gPollMs = ms > 0 ? ms : 1;
}

} // namespace gui
} // namespace zr
