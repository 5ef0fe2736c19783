#pragma once
// The score tables: the local table of this installation, and the global and daily tables of the
// score server. A finished game is entered into the local table and queued for sending; on the
// scripts' request the queued and unsent results go to the score server in one HTTP POST, whose
// answer replaces the global and daily tables. One instance for the whole process, reached by
// scripts through "records_manager"; url, local table and queue live in the state file.
#include "engine/net/HTTPTransfer.h"
#include "framework/serialization/ExportKeys.h"

#include <boost/serialization/access.hpp>
#include <boost/serialization/tracking.hpp>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace kx {

class CRecords {
public:
    struct Record {
        std::string name;
        int32_t score = 0;
        std::string level;
        int32_t gems = 0;
        int32_t satisfaction = 0;
        bool generated = false; // a filler row
        bool sended = false;    // needs no sending
        bool inRequest = false; // not stored: unsent when the running exchange was posted

        template <class Archive> void serialize(Archive& ar, unsigned version);
    };

    struct SendRecord {
        Record record;
        // When the result was entered: 100 ns units since 1601-01-01 UTC.
        uint64_t entryTime = 0;
        bool inRequest = false; // not stored: part of the running exchange

        template <class Archive> void serialize(Archive& ar, unsigned version);
    };

    enum score_type : int32_t {
        max_local = 10,
        max_global = 100,
        max_daily = 100,
        not_started = -1,
        not_completed = 0,
        complete_success = 1,
        complete_failure = 2,
    };

    // The current time in the units of SendRecord::entryTime.
    using Clock = std::function<uint64_t()>;
    static uint64_t SystemFileTime();
    // The system time as a demo carries it: a replayed run reads the recorded time.
    static uint64_t DemoFileTime();
    // A queued result this old (one day) is no longer sent.
    static constexpr uint64_t kSendLifetime = 864000000000ull;
    // The local table grows by a row for every result entered; the state file keeps the best
    // this many.
    static constexpr size_t kMaxStoredLocalRows = 1000;
    // Results waiting to be sent: far more than a day of play enters. When the queue is full the
    // oldest goes; a state file made elsewhere is read down to the newest this many.
    static constexpr size_t kMaxPendingSends = 1000;

    // Created on first use with the string-table text 98 as the filler name, destroyed at exit;
    // a use after that raises std::logic_error "Dead Reference Detected".
    static CRecords& Instance();

    static CRecords* CreateInstance();

    // Filler tables of 10, 100 and 100 rows named fillerName, no url, nothing queued.
    explicit CRecords(const std::string& fillerName);
    CRecords(const CRecords&) = delete;
    CRecords& operator=(const CRecords&) = delete;

    // Enters the result below every row with a higher or equal score and queues it for sending;
    // the table grows by that row. The position of the new row, or -1 when it does not enter.
    // Name and level are cut to kMaxReplyTextBytes, as the server's rows are.
    int32_t AddRecord(const std::string& name, int32_t score, const std::string& level, int32_t gems,
                      float satisfaction);
    // place 0 the local table, 1 the global table, any other the daily table. An index past the
    // table throws std::out_of_range. Rows move when the local table grows: scripts hold a place
    // in a table instead (see the script API).
    Record& GetRecord(int32_t place, unsigned index);
    // Every table back to filler rows; queue, url and exchange untouched.
    void ClearRecords();

    void SetUrl(const std::string& url);
    const std::string& GetUrl() const { return mUrl; }
    bool IsOnlineAvailable() const { return !mUrl.empty(); }

    // Posts the queued and unsent results (always true). Without a url nothing is posted and the
    // exchange ends as failed.
    bool UpdateOnlineScores();
    // not_started, not_completed while the transfer runs, then once complete_success or
    // complete_failure. Success takes out only the results that were in the request.
    int32_t IsUpdateComplete();
    void AbortOnlineUpdate();

    const std::list<SendRecord>& PendingSends() const { return mPending; }
    const std::string& FillerName() const { return mFillerName; }
    void SetClock(Clock clock) { mClock = std::move(clock); }
    const Clock& GetClock() const { return mClock; }
    // Takes over what the state file stores (url, local table, queue) from a freshly read object.
    void TakeStored(CRecords& from);

    // Counts every change to what the state file stores (url, local table, queue), made by the
    // game or by scripts: the state file is written when the count moved.
    uint64_t ChangeCount() const { return mChanges; }
    void NoteChange() { ++mChanges; }

    template <class Archive> void serialize(Archive& ar, unsigned version);

private:
    friend class boost::serialization::access;
    // For the archive's registration of the class; the game never makes one this way.
    CRecords() : CRecords(std::string()) { }

    Record Filler() const;
    void ResetTable(std::vector<Record>& table, size_t rows) const;
    // Drops queued results a day old; those dated in the future (the clock went back) get now.
    // True when the queue changed.
    bool AgePendingSends();
    void EndRequest();

    std::string mFillerName;
    Clock mClock;
    std::string mUrl;
    bool mUpdateStarted = false;
    bool mFailedUnposted = false;
    std::vector<Record> mLocal;
    std::list<SendRecord> mPending;
    std::vector<Record> mGlobal;
    std::vector<Record> mDaily;
    uint64_t mChanges = 0;
    // Last, so it goes first: destroying it aborts a running transfer and waits for its worker.
    Kivo::HTTPTransfer mTransfer;
};

} // namespace kx

BOOST_CLASS_TRACKING(kx::CRecords::Record, boost::serialization::track_never)
BOOST_CLASS_TRACKING(kx::CRecords::SendRecord, boost::serialization::track_never)
BOOST_CLASS_TRACKING(kx::CRecords, boost::serialization::track_always)
ZR_SERIALIZATION_EXPORT_KEY(kx::CRecords, "kx::CRecords")
