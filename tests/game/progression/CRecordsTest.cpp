/*
 * Tests the score tables and their online exchange. Table 0 is local and tables 1 and 2 are filled
 * from a server reply. A new result enters the local table and a send queue, BuildScoreRequest and
 * EncodeScoreRequest produce the posted text, and ParseScoreReply fills the server tables.
 * CRecords runs the exchange on a worker against a loopback HTTP server and reports it through
 * IsUpdateComplete. Texts lose their control bytes on the way in and out, and are logged escaped
 * and cut. The last test takes a result's time from a demo stream while it replays.
 */
#include "game/progression/CRecords.h"

#include "game/GameTestSupport.h"
#include "engine/app/AppTestSupport.h"
#include "engine/app/DemoSession.h"
#include "engine/net/LoopbackServer.h"
#include "framework/gui/DataText.h"
#include "game/progression/ScoreExchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using Record = kx::CRecords::Record;

// A fixed clock value injected through SetClock, so the queue ages written into requests are
// repeatable.
constexpr uint64_t kNow = 133000000000000000ull;
// The clock step these tests treat as one second.
constexpr uint64_t kSecond = 10000000ull;

std::vector<std::string> Names(kx::CRecords& r, int place, unsigned count)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < count; ++i)
        names.push_back(r.GetRecord(place, i).name);
    return names;
}

// The local table starts as ten filler rows with the given name, and the server tables hold 100.
// Fillers are marked generated and already sent, so they are never queued. An index past a table's
// end throws with the fixed message shown.
TEST(Records, FreshTablesAreFillerRows)
{
    kx::CRecords r("Nobody");
    const Record& filler = r.GetRecord(0, 9);
    EXPECT_EQ(filler.name, "Nobody");
    EXPECT_EQ(filler.level, "1 - 1");
    EXPECT_TRUE(filler.generated);
    EXPECT_TRUE(filler.sended);
    EXPECT_EQ(r.GetRecord(1, 99).name, "Nobody");
    EXPECT_EQ(r.GetRecord(7, 99).name, "Nobody");
    for (auto [place, index] : {std::pair<int, unsigned>{0, 10}, {1, 100}, {-3, 100}}) {
        try {
            r.GetRecord(place, index);
            ADD_FAILURE() << place;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Wrong place passed to function CRecords::GetRecord !");
        }
    }
    EXPECT_FALSE(r.IsOnlineAvailable());
    EXPECT_EQ(r.IsUpdateComplete(), kx::CRecords::not_started);
}

TEST(Records, ResultsEnterBelowEqualScoresAndTheLocalTableGrows)
{
    kx::CRecords r("-");
    // AddRecord returns the row index in the local table, or -1 when the score does not beat a
    // filler's 0. Nothing is queued then.
    EXPECT_EQ(r.AddRecord("Zero", 0, "1 - 1", 0, 0), -1); // fillers score 0
    EXPECT_TRUE(r.PendingSends().empty());
    // Satisfaction 34.0 will be stored as 3, in rounded tenths.
    EXPECT_EQ(r.AddRecord("Ann", 5, "1 - 2", 3, 34.0f), 0);
    // Nothing drops out: the ten fillers stay below the new row.
    EXPECT_EQ(r.GetRecord(0, 10).name, "-");
    // The local table now has 11 rows: the new result above the ten fillers.
    EXPECT_THROW(r.GetRecord(0, 11), std::out_of_range);
    EXPECT_EQ(r.PendingSends().size(), 1u);
    // An equal score enters below the earlier one, so Bob lands at 1 under Ann.
    EXPECT_EQ(r.AddRecord("Bob", 5, "1 - 3", 0, 0), 1);
    EXPECT_EQ(r.AddRecord("Cid", 9, "2 - 1", 0, 0), 0);
    EXPECT_EQ(Names(r, 0, 3), (std::vector<std::string>{"Cid", "Ann", "Bob"}));
    const Record& ann = r.GetRecord(0, 1);
    EXPECT_EQ(ann.gems, 3);
    EXPECT_EQ(ann.satisfaction, 3);
    EXPECT_FALSE(ann.generated);
    EXPECT_FALSE(ann.sended);
    EXPECT_EQ(r.PendingSends().size(), 3u);

    // Twelve more results grow the table to 15 results plus 10 fillers, which is 25 rows.
    for (int i = 0; i < 12; ++i)
        r.AddRecord("P" + std::to_string(i), 100 + i, "", 0, 0);
    EXPECT_EQ(r.GetRecord(0, 0).name, "P11");
    EXPECT_EQ(r.GetRecord(0, 14).name, "Bob");
    EXPECT_EQ(r.GetRecord(0, 24).name, "-");
    EXPECT_THROW(r.GetRecord(0, 25), std::out_of_range);
    EXPECT_EQ(r.AddRecord("Zero", 0, "", 0, 0), -1);

    // Clearing restores the ten fillers but keeps every queued send.
    r.ClearRecords();
    EXPECT_EQ(r.GetRecord(0, 9).name, "-");
    EXPECT_THROW(r.GetRecord(0, 10), std::out_of_range);
    EXPECT_EQ(r.PendingSends().size(), 15u); // the queue stays
}

TEST(Records, SatisfactionIsStoredAsRoundedTenths)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float in;
        int32_t stored;
    } cases[] = {{34.0f, 3},  {35.0f, 4}, {44.9f, 4},         {0.0f, 0},
                 {99.0f, 10}, {nan, 0},   {1e30f, INT32_MAX}, {-1e30f, INT32_MIN}};
    // Values are divided by ten and rounded half up: 34 gives 3, 35 gives 4, 44.9 gives 4 and 99
    // gives 10. NaN stores 0, and overflow saturates at the int32 limits.
    for (const Case& c : cases)
        EXPECT_EQ(kx::StoredSatisfaction(c.in), c.stored) << c.in;
}

TEST(Records, RequestTextListsQueuedResultsAndEachPlayersBestUnsentRow)
{
    std::list<kx::CRecords::SendRecord> pending;
    std::vector<Record> local(10);
    for (Record& row : local)
        row.sended = true;
    // The request has two sections, each headed by its row count. Here both are empty.
    EXPECT_EQ(kx::BuildScoreRequest(pending, local, kNow), "0\n0\n");

    auto row = [](const char* name, int score) {
        Record r;
        r.name = name;
        r.score = score;
        r.level = "1 - 2";
        r.gems = 4;
        r.satisfaction = -2;
        return r;
    };
    local[0] = row("Ann", 500);
    local[1] = row("Bob", 400);
    local[2] = row("Ann", 300);
    // A queued entry carries the time it was queued and whether the current request holds it.
    pending.push_back({row("Ann", 300), kNow - 90 * kSecond, false});
    // The first section lists each queued row's five fields and its age in whole minutes, so 90
    // seconds gives 1. The second lists each player's best unsent local row once, giving Ann 500
    // and not Ann 300.
    EXPECT_EQ(kx::BuildScoreRequest(pending, local, kNow),
              "1\nAnn\n300\n1 - 2\n4\n-2\n1\n"
              "2\nAnn\n500\n1 - 2\n4\n-2\nBob\n400\n1 - 2\n4\n-2\n");
    EXPECT_TRUE(pending.front().inRequest);
    // Ann's weaker row is marked as part of the request although only her best row is listed. A
    // filler that was already sent is not marked.
    EXPECT_TRUE(local[2].inRequest);
    EXPECT_FALSE(local[3].inRequest);

    // Encoding XORs each byte with the scramble byte and then Base64-encodes the result. The test
    // undoes both steps.
    const std::string encoded = kx::EncodeScoreRequest("0\n0\n");
    std::string back = zr::gui::Base64Decode(encoded);
    for (char& c : back)
        c = static_cast<char>(c ^ kx::ScoreScrambleByte());
    EXPECT_EQ(back, "0\n0\n");
}

// Names and levels go into the line-based request without their control bytes, as they come out
// of a reply: a line feed in a name adds no line, field or row, and names that differ only in
// control bytes are one player.
TEST(Records, RequestTextsCarryNoControlBytes)
{
    std::list<kx::CRecords::SendRecord> pending;
    std::vector<Record> local(10);
    for (Record& row : local)
        row.sended = true;
    Record r;
    r.name = "Ann\n999\nEve";
    r.score = 5;
    r.level = "1 - 2\r\n\x1b[2J\x7f";
    local[0] = r;
    pending.push_back({r, kNow, false});
    r.name = "Ann999\tEve";
    r.score = 4;
    local[1] = r;
    // A name of 300 bytes is cut to kMaxReplyTextBytes in the request, the same limit a reply's
    // texts get.
    local[2].name = std::string(300, 'L');
    local[2].sended = false;
    // Removing the control bytes makes both names Ann999Eve, so the best unsent row is listed once
    // with score 5. The level loses its CR, LF, ESC and DEL bytes.
    EXPECT_EQ(kx::BuildScoreRequest(pending, local, kNow),
              "1\nAnn999Eve\n5\n1 - 2[2J\n0\n0\n0\n"
              "2\nAnn999Eve\n5\n1 - 2[2J\n0\n0\n" +
                  std::string(kx::kMaxReplyTextBytes, 'L') + "\n0\n\n0\n0\n");
    // Bytes below 0x20 and DEL are dropped. Space through '~' and every byte from 0x80 up stay.
    EXPECT_EQ(kx::ExchangeText(std::string("a\0b\x01\x1f\x20\x7e\x7f\x80", 9)), "ab \x7e\x80");
}

TEST(Records, RepliesFillTheServerTablesAsFarAsTheyGo)
{
    // Each row is five lines: name, score, level, gems and satisfaction. Scores count down from
    // 1000.
    auto rows = [](int n, const char* prefix) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += std::string(prefix) + std::to_string(i) + "\n" + std::to_string(1000 - i) + "\n1 - 1\n0\n0\n";
        return s;
    };
    struct Case {
        const char* what;
        std::string reply;
        std::vector<std::string> global3, daily3;
        int32_t globalScore0;
        const char* global99;
    } cases[] = {
        {"two global rows, no daily",
         "2\n" + rows(2, "g") + "0\n",
         {"g0", "g1", "old"},
         {"old", "old", "old"},
         1000,
         "old"},
        {"lines ending in CR LF",
         "1\r\nAnn\r\n77\r\n2 - 2\r\n1\r\n2\r\n1\r\nBo\r\n5\r\n",
         {"Ann", "old", "old"},
         {"Bo", "old", "old"},
         77,
         "old"},
        {"more rows than the table: the next count is the line after the hundredth row (g100: 0)",
         "101\n" + rows(101, "g") + "1\n" + rows(1, "d"),
         {"g0", "g1", "g2"},
         {"old", "old", "old"},
         1000,
         "g99"},
        {"a negative count means every row; the reply runs out",
         "-1\n" + rows(1, "g"),
         {"g0", "", ""},
         {"old", "old", "old"},
         1000,
         ""},
        {"blanks, signs and text in numbers",
         "1\nX\n  -42abc\n\n\n\n0\n",
         {"X", "old", "old"},
         {"old", "old", "old"},
         -42,
         "old"},
        {"numbers saturate", "1\nX\n99999999999999\n", {"X", "old", "old"}, {"old", "old", "old"}, INT32_MAX, "old"},
        {"empty reply", "", {"old", "old", "old"}, {"old", "old", "old"}, 0, "old"},
    };
    for (const Case& c : cases) {
        std::vector<Record> global(100), daily(100);
        for (Record& r : global)
            r.name = "old", r.generated = true;
        for (Record& r : daily)
            r.name = "old";
        // Rows after a count's end keep their old text, while a negative count overwrites every
        // row and leaves blanks once the reply runs out. Numbers are read after leading blanks, up
        // to the first non-digit, and an empty line reads as 0.
        kx::ParseScoreReply(c.reply, global, daily);
        EXPECT_EQ((std::vector<std::string>{global[0].name, global[1].name, global[2].name}), c.global3) << c.what;
        EXPECT_EQ((std::vector<std::string>{daily[0].name, daily[1].name, daily[2].name}), c.daily3) << c.what;
        EXPECT_EQ(global[0].score, c.globalScore0) << c.what;
        EXPECT_EQ(global[99].name, c.global99) << c.what;
        // A filled row loses its generated mark, which only an empty reply leaves in place.
        EXPECT_EQ(global[0].generated, c.reply.empty()) << c.what;
    }
    std::vector<Record> global(100), daily(100);
    // A reply text longer than the limit is cut to kMaxReplyTextBytes.
    kx::ParseScoreReply("1\n" + std::string(1000, 'n') + "\n", global, daily);
    EXPECT_EQ(global[0].name.size(), kx::kMaxReplyTextBytes);
}

// The exchange against a score server on the loopback interface.
class ScoreServerTest : public ::testing::Test {
protected:
    // A minimal HTTP/1.0 success reply whose Content-Length matches the body.
    static std::string HttpReply(const std::string& body)
    {
        return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    // Polls until the exchange ends, as a script would each update.
    static int32_t WaitForEnd(kx::CRecords& r)
    {
        for (int i = 0; i < 1000; ++i) {
            const int32_t s = r.IsUpdateComplete();
            if (s != kx::CRecords::not_completed)
                return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return kx::CRecords::not_completed;
    }
    static std::string RequestText(const std::string& request)
    {
        // The body follows the blank line and the "Data=" field name, 9 bytes in all, and is
        // reversed like EncodeScoreRequest.
        const size_t body = request.find("\r\n\r\nData=");
        if (body == std::string::npos)
            return "no form body";
        std::string text = zr::gui::Base64Decode(request.substr(body + 9));
        for (char& c : text)
            c = static_cast<char>(c ^ kx::ScoreScrambleByte());
        return text;
    }

    // The exchange prints what it sends and receives; the tests keep that out of their output.
    void SetUp() override
    {
        // The clock reads the fixture's now, so a test moves time by changing that field.
        records.SetClock([this] { return now; });
        ::testing::internal::CaptureStdout();
    }
    // Ends the capture started in SetUp; a test that reads the capture itself must start a new
    // one.
    void TearDown() override { ::testing::internal::GetCapturedStdout(); }

    uint64_t now = kNow;
    kx::CRecords records{"-"};
};

TEST_F(ScoreServerTest, SuccessTakesOutOnlyWhatWasSent)
{
    qvtest::LoopbackServer server(qvtest::LoopbackServer::Reply{HttpReply("1\nTop\n900\n9 - 9\n1\n50\n0\n")});
    records.SetUrl("127.0.0.1:" + std::to_string(server.Port()) + "/scores/post.php");
    records.AddRecord("Ann", 500, "1 - 2", 4, 35.0f);
    // Ann has been queued 90 seconds by the time the request is built, and Old 0 seconds.
    now += 90 * kSecond;
    records.AddRecord("Old", 5, "1 - 1", 0, 0);
    // Entered a day before: no longer sent.
    records.SetClock([this] { return now - 25 * 36000000000ull; });
    records.AddRecord("Stale", 1, "1 - 1", 0, 0);
    records.SetClock([this] { return now; });

    EXPECT_TRUE(records.UpdateOnlineScores());
    records.AddRecord("Late", 700, "3 - 1", 0, 0); // during the transfer
    EXPECT_EQ(WaitForEnd(records), kx::CRecords::complete_success);
    EXPECT_EQ(records.IsUpdateComplete(), kx::CRecords::not_started);

    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("POST /scores/post.php HTTP/1.0\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    // Stale is too old for the queued section but still appears among the best unsent rows.
    // Satisfaction 35 goes out as 4.
    EXPECT_EQ(RequestText(requests[0]),
              "2\nAnn\n500\n1 - 2\n4\n4\n1\nOld\n5\n1 - 1\n0\n0\n0\n"
              "3\nAnn\n500\n1 - 2\n4\n4\nOld\n5\n1 - 1\n0\n0\nStale\n1\n1 - 1\n0\n0\n");

    // The late result stays queued and unsent; the others are done.
    ASSERT_EQ(records.PendingSends().size(), 1u);
    EXPECT_EQ(records.PendingSends().front().record.name, "Late");
    // Late at 700 tops the table, and every row that went into the request is now marked sent.
    EXPECT_EQ(Names(records, 0, 4), (std::vector<std::string>{"Late", "Ann", "Old", "Stale"}));
    EXPECT_FALSE(records.GetRecord(0, 0).sended);
    EXPECT_TRUE(records.GetRecord(0, 1).sended);
    EXPECT_TRUE(records.GetRecord(0, 3).sended);
    // The reply's global row fills table 1, and its daily count of 0 leaves table 2 as fillers.
    EXPECT_EQ(records.GetRecord(1, 0).name, "Top");
    EXPECT_EQ(records.GetRecord(1, 0).satisfaction, 50);
    EXPECT_FALSE(records.GetRecord(1, 0).generated);
    EXPECT_EQ(records.GetRecord(1, 1).name, "-");
}

TEST_F(ScoreServerTest, FailuresKeepEverythingForTheNextExchange)
{
    // A single queued result must survive every failure below.
    records.AddRecord("Ann", 500, "1 - 2", 0, 0);
    struct Case {
        const char* what;
        std::string reply; // empty: nobody listens
        std::string path = "/";
    } cases[] = {
        {"nobody listens", ""},
        {"server error", "HTTP/1.0 500 Oops\r\nContent-Length: 0\r\n\r\n"},
        {"a reply too long for score tables", HttpReply("1\nX\n" + std::string(kx::kMaxScoreReplyBytes, '1'))},
        {"a reply without a status line", "1\nX\n900\n9 - 9\n1\n50\n0\n"},
        {"a reply that ends within its headers", "HTTP/1.0 200 OK\r\nContent-Length: 30\r\n"},
        {"a url that would add request headers", HttpReply("0\n0\n"), "/\r\nX-Injected: 1\r\n\r\nPOST /"},
        {"a url with a space", HttpReply("0\n0\n"), "/a b"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<qvtest::LoopbackServer> server;
        // With no reply text nobody listens, so the exchange targets a port that is closed.
        int port = qvtest::LoopbackServer::ClosedPort();
        if (!c.reply.empty()) {
            server.reset(new qvtest::LoopbackServer(qvtest::LoopbackServer::Reply{c.reply}));
            port = server->Port();
        }
        records.SetUrl("http://127.0.0.1:" + std::to_string(port) + c.path);
        records.UpdateOnlineScores();
        EXPECT_EQ(WaitForEnd(records), kx::CRecords::complete_failure) << c.what;
        // URLs holding CR LF or a space are refused before any byte reaches the server.
        if (c.path != "/") {
            EXPECT_TRUE(server->Requests(0).empty()) << c.what << ": the request went out";
        }
        // Each failure leaves the queue, the unsent mark and the server tables as they were, ready
        // for the next exchange.
        EXPECT_EQ(records.IsUpdateComplete(), kx::CRecords::not_started) << c.what;
        EXPECT_EQ(records.PendingSends().size(), 1u) << c.what;
        EXPECT_FALSE(records.GetRecord(0, 0).sended) << c.what;
        EXPECT_EQ(records.GetRecord(1, 0).name, "-") << c.what;
    }
}

// What a hostile server sends back: names with terminal escapes and NULs, and a body meant for
// the log. The tables get the text without control bytes; the log gets nothing of it raw.
TEST_F(ScoreServerTest, RepliesAreCleanedAndNeverLoggedRaw)
{
    static const char kEvil[] = "\x1b]0;owned\x07\x1b[2J\0Eve\x7f";
    // The string holds a NUL, so its length comes from the array, less its terminator.
    const std::string evil(kEvil, sizeof kEvil - 1);
    qvtest::LoopbackServer server(qvtest::LoopbackServer::Reply{
        HttpReply("1\n" + evil + "\n900\n9 -\x1b[1m 9\n1\n50\n1\nDan\x01\n5\n1 - 1\n0\n0\n")});
    records.SetUrl("127.0.0.1:" + std::to_string(server.Port()) + "/");
    records.UpdateOnlineScores();
    EXPECT_EQ(WaitForEnd(records), kx::CRecords::complete_success);
    // ESC, BEL, NUL and DEL are removed, and the printable rest is kept in order.
    EXPECT_EQ(records.GetRecord(1, 0).name, "]0;owned[2JEve");
    EXPECT_EQ(records.GetRecord(1, 0).level, "9 -[1m 9");
    EXPECT_EQ(records.GetRecord(2, 0).name, "Dan");
    // Logged text may contain only newlines and printable ASCII. A new capture is started for
    // TearDown to end.
    const std::string log = ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    for (char c : log)
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f))
            << "a raw byte " << int(static_cast<unsigned char>(c)) << " in the log";
#ifdef NDEBUG
    EXPECT_EQ(log.find("CONTENT IN"), std::string::npos) << "the reply is logged only in debug builds";
#endif
}

TEST(Records, ExchangeTextsAreLoggedEscapedAndCut)
{
    // Newlines stay, and other control bytes and bytes from 0x80 up become \x with two upper-case
    // hex digits. A backslash is doubled, and text past the limit is cut and followed by "...".
    EXPECT_EQ(kx::PrintableText("Ann\n\x1b[2J\\ \xe9", 100), "Ann\n\\x1B[2J\\\\ \\xE9");
    EXPECT_EQ(kx::PrintableText(std::string(10, 'a'), 4), "aaaa...");
    EXPECT_EQ(kx::PrintableText(std::string("\0", 1), 4), "\\x00");
}

TEST_F(ScoreServerTest, WithoutAUrlNothingIsPosted)
{
    records.AddRecord("Ann", 500, "1 - 2", 0, 0);
    // Without a URL the call still returns true, but the status is a failure from the first read,
    // and the queue keeps the result.
    EXPECT_TRUE(records.UpdateOnlineScores());
    EXPECT_EQ(records.IsUpdateComplete(), kx::CRecords::complete_failure);
    EXPECT_EQ(records.IsUpdateComplete(), kx::CRecords::not_started);
    EXPECT_EQ(records.PendingSends().size(), 1u);
}

TEST_F(ScoreServerTest, AnAbortedExchangeEndsAsFailed)
{
    // A silent server accepts the connection and never answers, so only an abort ends the
    // exchange.
    qvtest::LoopbackServer::Reply silent;
    silent.silent = true;
    qvtest::LoopbackServer server(silent);
    records.SetUrl("127.0.0.1:" + std::to_string(server.Port()) + "/");
    records.UpdateOnlineScores();
    EXPECT_EQ(records.IsUpdateComplete(), kx::CRecords::not_completed);
    records.AbortOnlineUpdate();
    EXPECT_EQ(WaitForEnd(records), kx::CRecords::complete_failure);
    EXPECT_EQ(records.IsUpdateComplete(), kx::CRecords::not_started);
}

// A score's time comes from outside: a replayed demo gives the recorded time, a demo damaged
// there (no value of the right size) the real one.
TEST(CRecordsDemoTest, ATimeRecordedInADemoIsTheTimeItReplays)
{
    qvtest::UserFolders folders;
    uint64_t recorded = 0;
    Kivo::Buffer stream;
    {
        qvtest::TestApp app;
        app.Demo().SetRecording(true);
        // While recording, the time that DemoFileTime returns is also written into the demo
        // stream.
        recorded = kx::CRecords::DemoFileTime();
        stream = app.Demo().Stream();
        app.Demo().SetRecording(false);
    }
    // The recording must have written more than eight bytes, enough for one 64-bit time.
    ASSERT_GT(stream.GetDataLen(), 8);
    // The real clock must pass the recorded time, or the damaged case could not be told apart from
    // the recorded one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (const bool damaged : {false, true}) {
        qvtest::TestApp app;
        // The damaged case replays an empty stream, which has no value of the right size.
        app.Demo().Stream() = damaged ? Kivo::Buffer() : stream;
        // The replay must read from the start of the stream, where the recorded time sits.
        app.Demo().Stream().SeekFront();
        app.Demo().SetPlaying(true);
        const uint64_t replayed = kx::CRecords::DemoFileTime();
        if (damaged)
            EXPECT_GT(replayed, recorded);
        else
            EXPECT_EQ(replayed, recorded);
        app.Demo().SetPlaying(false);
    }
}

} // namespace
