/*
 * Keeps this installation's score tables and the queue of results waiting for the score server,
 * and runs one HTTP exchange at a time. AddRecord inserts a result into the local table, which is
 * sorted best first, and appends a copy stamped by mClock to the queue. UpdateOnlineScores ages
 * the queue, builds a request from the queue and the local table, and posts it. IsUpdateComplete
 * then polls the transfer. On success it drops the queued results flagged inRequest, marks flagged
 * local rows as sent, and fills the global and daily tables from the reply. Every change to the
 * url, the local table or the queue goes through NoteChange. serialize trims what it writes and
 * repairs what it reads.
 */
#include "game/progression/CRecords.h"

#include "engine/app/Buffer.h"
#include "engine/app/KivoAppBase.h"
#include "framework/gui/CStringTable.h"
#include "framework/gui/SingletonHolder.h"
#include "framework/serialization/ArchiveExport.h"
#include "game/progression/ScoreExchange.h"

#include <boost/serialization/binary_object.hpp>
#include <boost/serialization/list.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CRecords)

namespace kx {
namespace {

// 100 ns units from 1601-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpoch = 116444736000000000ull;

// Request texts are far shorter; replies are cut to this in the log.
constexpr size_t kMaxLoggedRequestBytes = 64 * 1024;

// Escaped: names and the url come from the state file, the reply from the server.
void PrintBlock(const char* begin, const std::string& text, const char* end, size_t maxBytes)
{
    // The length is passed to fwrite explicitly, so the output is exactly the escaped text,
    // however it was cut.
    const std::string shown = PrintableText(text, maxBytes);
    std::fputs(begin, stdout);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputs(end, stdout);
}

// Applied to each row entered by AddRecord and to each row read from a state file, so no row
// anywhere is longer than a server row.
void CutTexts(CRecords::Record& r)
{
    if (r.name.size() > kMaxReplyTextBytes)
        r.name.resize(kMaxReplyTextBytes);
    if (r.level.size() > kMaxReplyTextBytes)
        r.level.resize(kMaxReplyTextBytes);
}

} // namespace

template <class Archive> void CRecords::Record::serialize(Archive& ar, unsigned)
{
    // The field order is the state-file format: reordering fields makes existing files unreadable.
    // inRequest is deliberately left out.
    ar& name& score& level& gems& satisfaction& generated& sended;
}

template <class Archive> void CRecords::SendRecord::serialize(Archive& ar, unsigned)
{
    ar& record;
    // The time is written as its raw eight bytes, so the stored byte order is that of the machine
    // that saved it.
    ar& boost::serialization::make_binary_object(&entryTime, sizeof entryTime);
}

uint64_t CRecords::SystemFileTime()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // Nanoseconds divided by 100 give the 100 ns units. At the Unix epoch itself, units is 0 and
    // the result is kUnixEpoch.
    const int64_t units = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
    return kUnixEpoch + static_cast<uint64_t>(units);
}

uint64_t CRecords::DemoFileTime()
{
    uint64_t now = SystemFileTime();
    Kivo::KivoAppBase* app = Kivo::gApp;
    // Only the main thread takes part in demo sync; other threads, or a process without an app,
    // get the real time.
    if (!app || !app->IsMainThread())
        return now;
    Kivo::Buffer value;
    // The value goes into the buffer in two halves, low half first. For example,
    // 0x01D0000080000000 is written as 0x80000000 and then 0x01D00000.
    value.WriteLong(int32_t(uint32_t(now)));
    value.WriteLong(int32_t(uint32_t(now >> 32)));
    app->SyncBufferWithDemo(value);
    // A damaged demo may hold a value of another size: the real time stands then.
    if (value.GetDataLen() == 8) {
        value.SeekFront();
        // ReadLong gives a signed value, so 0x80000000 comes back negative. The uint32_t cast
        // before widening stops the sign from filling the upper 32 bits.
        const uint64_t low = uint32_t(value.ReadLong());
        now = uint64_t(uint32_t(value.ReadLong())) << 32 | low;
    }
    return now;
}

CRecords& CRecords::Instance()
{
    return zr::gui::SingletonHolder<CRecords>::Instance();
}

CRecords* CRecords::CreateInstance()
{
    // The filler name is text 98 of the string table.
    return new CRecords(zr::gui::CStringTable::Instance().GetString(98));
}

// The entry time of every queued result comes through mClock. With DemoFileTime as the default, a
// replayed demo dates its results as the recording did; SetClock can replace it.
CRecords::CRecords(const std::string& fillerName) : mFillerName(fillerName), mClock(&CRecords::DemoFileTime)
{
    // ClearRecords calls NoteChange, so a new object already has a change count of 1.
    ClearRecords();
}

CRecords::Record CRecords::Filler() const
{
    Record r;
    r.name = mFillerName;
    r.level = "1 - 1";
    // Filler rows are marked as needing no sending, so they are never counted as unsent results.
    r.generated = true;
    r.sended = true;
    return r;
}

void CRecords::ResetTable(std::vector<Record>& table, size_t rows) const
{
    table.assign(rows, Filler());
}

void CRecords::ClearRecords()
{
    ResetTable(mLocal, max_local);
    ResetTable(mGlobal, max_global);
    ResetTable(mDaily, max_daily);
    NoteChange();
}

void CRecords::SetUrl(const std::string& url)
{
    // An unchanged url does not move the change count, so setting it again does not cause a
    // state-file write.
    if (url == mUrl)
        return;
    mUrl = url;
    NoteChange();
}

int32_t CRecords::AddRecord(const std::string& name, int32_t score, const std::string& level, int32_t gems,
                            float satisfaction)
{
    size_t at = 0;
    // The new row goes after every row with an equal or higher score, so among equal scores the
    // older row stays first. For example, with scores 500, 300, 0, … and a new score of 300, at is
    // 2. A score of 0 against a table that ends in fillers of score 0 reaches the end and gives
    // -1.
    while (at < mLocal.size() && mLocal[at].score >= score)
        ++at;
    if (at == mLocal.size())
        return -1;
    Record r;
    r.name = name;
    r.score = score;
    r.level = level;
    r.gems = gems;
    r.satisfaction = StoredSatisfaction(satisfaction);
    CutTexts(r);
    // The local table grows without limit in memory; only serialize trims it, to
    // kMaxStoredLocalRows.
    mLocal.insert(mLocal.begin() + static_cast<std::ptrdiff_t>(at), r);
    // The oldest result is dropped before the push, so the queue never holds more than
    // kMaxPendingSends results.
    if (mPending.size() >= kMaxPendingSends)
        mPending.pop_front();
    mPending.push_back({r, mClock(), false});
    NoteChange();
    return static_cast<int32_t>(at);
}

CRecords::Record& CRecords::GetRecord(int32_t place, unsigned index)
{
    std::vector<Record>& table = place == 0 ? mLocal : place == 1 ? mGlobal : mDaily;
    if (index >= table.size())
        throw std::out_of_range("Wrong place passed to function CRecords::GetRecord !");
    return table[index];
}

bool CRecords::AgePendingSends()
{
    bool changed = false;
    for (auto it = mPending.begin(); it != mPending.end();) {
        const uint64_t now = mClock();
        // The subtraction is reached only when entryTime is not later than now, so it cannot wrap.
        // A result exactly kSendLifetime old is dropped, because the test is >=.
        if (it->entryTime > now) {
            it->entryTime = now;
            changed = true;
            ++it;
        } else if (now - it->entryTime >= kSendLifetime) {
            it = mPending.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    return changed;
}

void CRecords::EndRequest()
{
    // Clears both sets of flags. This runs before each request and on each failure, so a flag left
    // over from an earlier exchange never marks a result as delivered.
    for (SendRecord& s : mPending)
        s.inRequest = false;
    for (Record& r : mLocal)
        r.inRequest = false;
}

bool CRecords::UpdateOnlineScores()
{
    // The queue is aged before the request is built, so results older than a day are not sent.
    if (AgePendingSends())
        NoteChange();
    EndRequest();
    mUpdateStarted = true;
    if (mUrl.empty()) {
        // Nothing to post to: the exchange fails at once, without a connection.
        mTransfer.Reset();
        // IsUpdateComplete sees this flag and reports complete_failure without polling the
        // transfer.
        mFailedUnposted = true;
        return true;
    }
    mFailedUnposted = false;
    const std::string text = BuildScoreRequest(mPending, mLocal, mClock());
    PrintBlock("TRANSFER STRING BEGIN\n", text, "\nTRANSFER STRING END\n", kMaxLoggedRequestBytes);
    const std::string encoded = EncodeScoreRequest(text);
    PrintBlock("TRANSFER CRYPTED STRING BEGIN\n", encoded, "\nTRANSFER CRYPTED STRING END\n", kMaxLoggedRequestBytes);
    // Request, encoded request and url are logged in every build, not only in debug builds.
    std::printf("URL = \"%s\"\n", PrintableText(mUrl, kMaxLoggedRequestBytes).c_str());
    mTransfer.PostToUrl(mUrl, "Data=" + encoded);
    std::fflush(stdout);
    return true;
}

int32_t CRecords::IsUpdateComplete()
{
    if (!mUpdateStarted)
        return not_started;
    if (mFailedUnposted) {
        mUpdateStarted = mFailedUnposted = false;
        EndRequest();
        return complete_failure;
    }
    const int code = mTransfer.PollResultCode();
    // mUpdateStarted stays set while the transfer is pending, so later calls keep polling.
    if (code == Kivo::HTTPTransfer::RESULT_PENDING)
        return not_completed;
    // Cleared as soon as the transfer has ended, so each finished exchange is reported only once.
    mUpdateStarted = false;
    const std::string content = mTransfer.GetResponseContent();
#ifndef NDEBUG
    // What a server sends is shown only to developers, escaped and cut short.
    std::printf("TRANSFER RESULT %i\n", code);
    PrintBlock("CONTENT IN BEGIN\n", content, "\nCONTENT IN END\n", kMaxLoggedReplyBytes);
    std::fflush(stdout);
#endif
    // A reply too long for score tables is something else (an error page): try again later.
    if (code != Kivo::HTTPTransfer::RESULT_DONE || content.size() > kMaxScoreReplyBytes) {
        // On failure the queue keeps every result and the flags are cleared, so the next
        // UpdateOnlineScores sends them all again.
        EndRequest();
        return complete_failure;
    }
    // Results entered while the transfer ran were queued with inRequest false, so they stay queued
    // for the next exchange.
    mPending.remove_if([](const SendRecord& s) { return s.inRequest; });
    for (Record& r : mLocal) {
        if (r.inRequest)
            r.sended = true;
        r.inRequest = false;
    }
    ParseScoreReply(content, mGlobal, mDaily);
    // The change count moves because the queue and the local table changed. The global and daily
    // tables are not stored.
    NoteChange();
    return complete_success;
}

void CRecords::AbortOnlineUpdate()
{
    // mUpdateStarted is left as it is, so IsUpdateComplete still ends the exchange.
    mTransfer.RequestAbort();
    std::printf("Online update aborted!");
    std::fflush(stdout);
}

void CRecords::TakeStored(CRecords& from)
{
    // The swaps give `from` this object's old url and queue, while `from`'s local table is left as
    // it was.
    mUrl.swap(from.mUrl);
    mPending.swap(from.mPending);
    // Copied into the rows in place, which scripts may hold.
    mLocal.assign(from.mLocal.begin(), from.mLocal.end());
    NoteChange();
}

template <class Archive> void CRecords::serialize(Archive& ar, unsigned)
{
    // The order url, local table, queue is the file format.
    ar& mUrl;
    if constexpr (Archive::is_saving::value) {
        // The best rows only, so the state file stays small however many games were played.
        const auto kept = mLocal.begin() + static_cast<std::ptrdiff_t>(std::min(mLocal.size(), kMaxStoredLocalRows));
        std::vector<Record> best(mLocal.begin(), kept);
        ar& best;
    } else {
        ar& mLocal;
    }
    ar& mPending;
    if constexpr (Archive::is_loading::value) {
        // A file from elsewhere may hold any number of rows: at most what is stored, at least ten.
        if (mLocal.size() > kMaxStoredLocalRows)
            mLocal.resize(kMaxStoredLocalRows);
        // Tops the table up with fillers to ten rows.
        while (mLocal.size() < max_local)
            mLocal.push_back(Filler());
        while (mPending.size() > kMaxPendingSends)
            mPending.pop_front();
        // And texts of any length: cut as a result entered here is.
        for (Record& r : mLocal)
            CutTexts(r);
        for (SendRecord& s : mPending) {
            CutTexts(s.record);
            // No exchange runs for results that have just been read.
            s.inRequest = false;
        }
        // Ages the results with the current clock, so a file saved long ago drops results that
        // have expired since.
        AgePendingSends();
        NoteChange();
    }
}

// Explicit instantiations for the two archive types the state file uses.
template void CRecords::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CRecords::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx
