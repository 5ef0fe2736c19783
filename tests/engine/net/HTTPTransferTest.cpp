/*
 * Runs HTTPTransfer against a local loopback server and checks the exact request bytes and how
 * URLs split into scheme, host, port and path. It also checks the result code and body for many
 * replies, failures before any reply, the abort, idle and deadline limits, and that reset and
 * destruction wait for the worker. The caller only polls PollResultCode, as a game loop would once
 * per frame. A static demo link, when set, lets transfers be recorded, or played back from records
 * keyed by transfer id instead of the network.
 */
#include "engine/net/HTTPDemoLink.h"
#include "engine/net/HTTPTransfer.h"
#include "LoopbackServer.h"

#include "platform/time/Clock.h"

#include <gtest/gtest.h>

using Kivo::HTTPTransfer;
using qvtest::LoopbackServer;

namespace {

std::string Local(int port, const std::string& path = "/")
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// Polls like a caller once per frame, with a bound so a fault fails instead of hanging.
int PollUntilDone(HTTPTransfer& t, uint32_t limitMs = 5000)
{
    // Returns the first code that is not pending, or RESULT_PENDING itself if limitMs passes
    // first; unsigned subtraction keeps the elapsed time right across a tick wraparound.
    uint32_t start = plat::TickMs();
    int r;
    while ((r = t.PollResultCode()) == HTTPTransfer::RESULT_PENDING && plat::TickMs() - start < limitMs)
        plat::SleepMs(5);
    return r;
}

} // namespace

TEST(HTTPTransfer, FormPostSendsExactBytes)
{
    LoopbackServer server({"HTTP/1.0 200 OK\r\n\r\nok", false, false});
    HTTPTransfer t;
    // A fresh transfer reports not started until a request is begun.
    EXPECT_EQ(t.PollResultCode(), HTTPTransfer::RESULT_NOT_STARTED);
    t.PostToUrl(Local(server.Port(), "/scores/submit.php?mode=daily"), "name=Ann&score=12");
    ASSERT_EQ(PollUntilDone(t), HTTPTransfer::RESULT_DONE);
    EXPECT_EQ(t.GetResponseContent(), "ok");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // 17 is the length of name=Ann&score=12; the Host header carries no port even though the URL
    // names one.
    EXPECT_EQ(requests[0],
              "POST /scores/submit.php?mode=daily HTTP/1.0\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "User-Agent: Mozilla/4.0 (compatible; tembra)\r\n"
              "Host: 127.0.0.1\r\n"
              "Content-Length: 17\r\n"
              "Connection: close\r\n"
              "\r\n"
              "name=Ann&score=12");
}

TEST(HTTPTransfer, RawRequestGoesOutUnchangedToThePortOfTheUrl)
{
    LoopbackServer server({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", true, false});
    const std::string raw = "POST /x HTTP/1.1\r\nHost: example:99\r\nContent-Length: 3\r\n\r\nabc";
    HTTPTransfer t;
    // A bare host with a port and no path, as the crash reporter's server setting is given.
    t.SendRawRequest("127.0.0.1:" + std::to_string(server.Port()), raw);
    // A URL without a path gets /.
    EXPECT_EQ(t.GetPath(), "/");
    ASSERT_EQ(PollUntilDone(t), HTTPTransfer::RESULT_DONE);
    EXPECT_EQ(server.Requests().at(0), raw);
    EXPECT_EQ(t.GetResponseContent(), "hi");
}

TEST(HTTPTransfer, UrlForms)
{
    struct Case {
        std::string url, scheme, host;
        int port;
        std::string path;
    } cases[] = {
        {"127.0.0.1/a/b?c=d", "", "127.0.0.1", 80, "/a/b?c=d"},
        {"http://127.0.0.1:8080/p", "http", "127.0.0.1", 8080, "/p"},
        {"http://127.0.0.1", "http", "127.0.0.1", 80, "/"},
        {"127.0.0.1:81", "", "127.0.0.1", 81, "/"},
        {"https://127.0.0.1/s", "https", "127.0.0.1", 80, "/s"},
        {"http://127.0.0.1:x/", "http", "127.0.0.1", 0, "/"},
    };
    // Per the cases: no scheme leaves it empty, a missing port means 80 even for https, a port
    // that is not a number reads as 0, and a missing path becomes /.
    for (const Case& c : cases) {
        HTTPTransfer t;
        t.SendRawRequest(c.url, "");
        EXPECT_EQ(t.GetScheme(), c.scheme) << c.url;
        EXPECT_EQ(t.GetHost(), c.host) << c.url;
        EXPECT_EQ(t.GetPort(), c.port) << c.url;
        EXPECT_EQ(t.GetPath(), c.path) << c.url;
        // Each case starts a real transfer, which is aborted before the object goes out of scope.
        t.RequestAbort();
    }
}

TEST(HTTPTransfer, RepliesAndResultCodes)
{
    struct Case {
        const char* name;
        LoopbackServer::Reply reply;
        int result;
        std::string content;
    } cases[] = {
        {"length-limited, connection kept open",
         {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, false},
         0,
         "hello"},
        {"not found at once", {"HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\n\r\n", true, false}, 3, ""},
        {"other status", {"HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", false, false}, 4, ""},
        {"chunked",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", true, false},
         0,
         "hello world"},
        {"any other encoding is chunked",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n3\r\nabc\r\n0\r\n\r\n", true, false},
         0,
         "abc"},
        {"identity is plain",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n3\r\nabc", false, false},
         0,
         "3\r\nabc"},
        {"until close", {"HTTP/1.0 200 OK\r\n\r\nrest of the body", false, false}, 0, "rest of the body"},
        {"no status line", {"garbage\r\n\r\nbody", false, false}, 4, ""},
        {"a status line only after a header", {"Server: x\r\nHTTP/1.0 200 OK\r\n\r\nbody", false, false}, 4, ""},
        {"bare line feeds never end the headers", {"HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", false, false}, 4, ""},
        {"closed within the headers", {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n", false, false}, 4, ""},
        {"nothing at all", {"", false, false}, 4, ""},
        {"any 2xx status", {"HTTP/1.1 201 Created\r\n\r\nmade", false, false}, 0, "made"},
        {"a malformed status", {"HTTP/1.1 2000 OK\r\n\r\nbody", false, false}, 4, ""},
        {"closed before the announced length",
         {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc", false, false},
         0,
         "abc"},
        {"chunk extension ends the body",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n3;x=y\r\ncde\r\n0\r\n\r\n", true, false},
         0,
         "ab"},
        {"huge chunk size is an error",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\nab", true, false},
         4,
         ""},
    };
    // Result 0 is success, 3 a 404 and 4 any other failed reply. A Transfer-Encoding other than
    // identity is read as chunked, and a chunk extension ends the body after the chunks before it.
    // A connection closed before the announced length still succeeds with the bytes that arrived.
    std::vector<LoopbackServer::Reply> replies;
    for (const Case& c : cases)
        replies.push_back(c.reply);
    // The cases rely on the server handing out the replies in list order, one per transfer.
    LoopbackServer server(replies);
    HTTPTransfer t; // reused, as callers do
    // The same object serves every case, so each PostToUrl must clear the previous body and
    // result.
    for (const Case& c : cases) {
        t.PostToUrl(Local(server.Port()), "a=1");
        EXPECT_EQ(PollUntilDone(t), c.result) << c.name;
        EXPECT_EQ(t.GetResponseContent(), c.content) << c.name;
    }
}

TEST(HTTPTransfer, FailuresBeforeTheReply)
{
    HTTPTransfer t;
    // An empty host fails as host not found, before any connection.
    t.PostToUrl("http:///nohost", "a=1");
    EXPECT_EQ(PollUntilDone(t), HTTPTransfer::RESULT_HOST_NOT_FOUND);

    t.PostToUrl(Local(LoopbackServer::ClosedPort()), "a=1");
    EXPECT_EQ(PollUntilDone(t), HTTPTransfer::RESULT_CONNECT_FAILED);

    // Port 70000 lies outside the 16-bit port range and fails like a refused connection.
    t.PostToUrl("http://127.0.0.1:70000/", "a=1");
    EXPECT_EQ(PollUntilDone(t), HTTPTransfer::RESULT_CONNECT_FAILED);

    // Only plain http is spoken: a secure scheme must not go out in clear.
    LoopbackServer server({"HTTP/1.0 200 OK\r\n\r\n", false, false});
    t.PostToUrl("https://127.0.0.1:" + std::to_string(server.Port()) + "/", "secret=1");
    EXPECT_EQ(PollUntilDone(t), HTTPTransfer::RESULT_CONNECT_FAILED);
    // Neither may a URL whose spaces or control bytes would add request lines.
    const std::string local = "http://127.0.0.1:" + std::to_string(server.Port());
    // Each rejected URL fails before reaching the server, so the single request counted below
    // comes from the final good post alone.
    for (const std::string& bad : {local + "/x HTTP/1.0\r\nX-Injected: 1\r\n\r\nGET /", local + "/a b",
                                   local + "/\x1b[2J", local + std::string("/\0x", 3), local + "/\x7f"}) {
        t.PostToUrl(bad, "a=1");
        EXPECT_EQ(PollUntilDone(t), HTTPTransfer::RESULT_CONNECT_FAILED) << bad;
    }
    t.PostToUrl(local + "/", "a=1");
    EXPECT_EQ(PollUntilDone(t), HTTPTransfer::RESULT_DONE);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].find("X-Injected"), std::string::npos);
}

TEST(HTTPTransfer, AbortEndsASilentTransferPromptly)
{
    LoopbackServer server({"", false, true});
    HTTPTransfer t;
    t.PostToUrl(Local(server.Port()), "a=1");
    server.Requests();
    // The server sends nothing, so the transfer stays pending with an empty body until it is
    // aborted.
    EXPECT_EQ(t.PollResultCode(), HTTPTransfer::RESULT_PENDING);
    EXPECT_EQ(t.GetResponseContent(), "");
    uint32_t start = plat::TickMs();
    t.RequestAbort();
    EXPECT_EQ(PollUntilDone(t), HTTPTransfer::RESULT_ABORTED);
    // Every wait is one short poll, so the worker notices well within a second.
    EXPECT_LT(plat::TickMs() - start, 1000u);
}

TEST(HTTPTransfer, IdleTransferEndsAsAborted)
{
    LoopbackServer server({"", false, true});
    // The limit is static and shared by every transfer, so it is set back to 0 afterwards; EXPECT
    // rather than ASSERT lets that reset run even on failure.
    HTTPTransfer::SetIdleLimitMs(300);
    HTTPTransfer t;
    t.PostToUrl(Local(server.Port()), "a=1");
    EXPECT_EQ(PollUntilDone(t), HTTPTransfer::RESULT_ABORTED);
    HTTPTransfer::SetIdleLimitMs(0);
}

// Servers that send without end: each transfer ends with the HTTP-error result long before the
// server would stop (it sends at most 4 MiB, for at most its time limit).
TEST(HTTPTransfer, EndlessHeadersEndTheTransfer)
{
    struct Case {
        const char* name;
        LoopbackServer::Reply reply;
    } cases[] = {
        {"one endless header line",
         LoopbackServer::Reply("HTTP/1.0 200 OK\r\nX-Long: ").Repeat(std::string(4096, '\r'), 1024)},
        {"endless header lines", LoopbackServer::Reply("HTTP/1.0 200 OK\r\n").Repeat("X-Again: and again\r\n", 200000)},
        {"endless chunk-size line",
         LoopbackServer::Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
             .Repeat(std::string(4096, '0'), 1024)},
    };
    // 4096 bytes repeated 1024 times is 4 MiB, and 200000 lines of 20 bytes are 4,000,000 bytes;
    // the parser's bounds must end each transfer long before either total.
    std::vector<LoopbackServer::Reply> replies;
    for (const Case& c : cases)
        replies.push_back(c.reply);
    LoopbackServer server(replies);
    HTTPTransfer t;
    for (const Case& c : cases) {
        t.PostToUrl(Local(server.Port()), "a=1");
        EXPECT_EQ(PollUntilDone(t), HTTPTransfer::RESULT_HTTP_ERROR) << c.name;
    }
}

TEST(HTTPTransfer, DeadlineEndsASteadyTrickle)
{
    // A byte every 20 ms is progress, so only the overall deadline ends the transfer.
    LoopbackServer server(LoopbackServer::Reply("HTTP/1.0 200 OK\r\n\r\n").Repeat("x", 200, 20));
    // 200 bytes spaced 20 ms apart would take about four seconds, ten times the 400 ms deadline;
    // the deadline is static, so it is set back to 0 afterwards.
    HTTPTransfer::SetDeadlineMs(400);
    HTTPTransfer t;
    t.PostToUrl(Local(server.Port()), "a=1");
    EXPECT_EQ(PollUntilDone(t), HTTPTransfer::RESULT_ABORTED);
    HTTPTransfer::SetDeadlineMs(0);
}

TEST(HTTPTransfer, ResetAndDestroyWaitForTheWorker)
{
    LoopbackServer server({{"", false, true}, {"", false, true}});
    {
        HTTPTransfer t;
        int32_t before = t.GetTransferId();
        t.PostToUrl(Local(server.Port()), "a=1");
        // Each begin resets first, so the id moves on by two.
        EXPECT_EQ(t.GetTransferId(), before + 2);
        server.Requests(1);
        // Reset returns the object to not started while the silent transfer is still running.
        t.Reset();
        EXPECT_EQ(t.PollResultCode(), HTTPTransfer::RESULT_NOT_STARTED);
        t.PostToUrl(Local(server.Port()), "a=1");
        server.Requests(2);
    } // the destructor aborts the silent transfer and waits for its worker
}

namespace {

// Demo link for the tests: it keeps every record the transfers write and plays back queued
// records.
class FakeDemo : public Kivo::HTTPDemoLink {
public:
    bool playing = false;
    bool recording = false;
    struct Record {
        int32_t id;
        int result;
        std::string content;
    };
    std::vector<Record> written;
    std::vector<Record> toPlay;

    bool IsPlayingDemo() override { return playing; }
    bool IsRecordingDemo() override { return recording; }
    // Only the front record can be played, and only for a matching id; it is removed once read, so
    // a record for another id holds back all the ones behind it.
    bool ReadTransferRecord(int32_t id, int& result, std::string& content) override
    {
        if (toPlay.empty() || toPlay.front().id != id)
            return false;
        result = toPlay.front().result;
        content = toPlay.front().content;
        toPlay.erase(toPlay.begin());
        return true;
    }
    void WriteTransferRecord(int32_t id, int result, const std::string& content) override
    {
        written.push_back({id, result, content});
    }
};

// Sets the static demo link for one scope and clears it on exit, so later tests never keep a link
// to a destroyed FakeDemo; declared after the demo, it is destroyed first.
struct DemoLinkScope {
    explicit DemoLinkScope(Kivo::HTTPDemoLink* l) { HTTPTransfer::SetDemoLink(l); }
    ~DemoLinkScope() { HTTPTransfer::SetDemoLink(nullptr); }
};

} // namespace

TEST(HTTPTransfer, PlaybackOpensNoSocketAndReturnsTheRecord)
{
    FakeDemo demo;
    demo.playing = true;
    DemoLinkScope scope(&demo);
    HTTPTransfer t;
    // The port is closed, so any result other than pending would mean a socket had been tried.
    t.PostToUrl(Local(LoopbackServer::ClosedPort()), "a=1");
    plat::SleepMs(50);
    EXPECT_EQ(t.PollResultCode(), HTTPTransfer::RESULT_PENDING);
    // A record for the next id does not match and is left in place.
    demo.toPlay.push_back({t.GetTransferId() + 1, 4, "other"});
    EXPECT_EQ(t.PollResultCode(), HTTPTransfer::RESULT_PENDING);
    // Rewriting that same front record to this transfer's id lets the next poll complete with it.
    demo.toPlay.front().id = t.GetTransferId();
    demo.toPlay.front().result = 0;
    demo.toPlay.front().content = "recorded";
    EXPECT_EQ(t.PollResultCode(), HTTPTransfer::RESULT_DONE);
    EXPECT_EQ(t.GetResponseContent(), "recorded");
}

TEST(HTTPTransfer, RecordingWritesEachChangeWithTheBodyCutToItsLengthField)
{
    std::string big(40000, 'x');
    LoopbackServer server({"HTTP/1.0 200 OK\r\n\r\n" + big, false, false});
    FakeDemo demo;
    demo.recording = true;
    DemoLinkScope scope(&demo);
    HTTPTransfer t;
    t.PostToUrl(Local(server.Port()), "a=1");
    ASSERT_EQ(PollUntilDone(t), HTTPTransfer::RESULT_DONE);
    EXPECT_EQ(t.GetResponseContent().size(), big.size());
    ASSERT_GE(demo.written.size(), 1u);
    const auto& last = demo.written.back();
    EXPECT_EQ(last.id, t.GetTransferId());
    EXPECT_EQ(last.result, 0);
    // The live body keeps all 40000 bytes, while the recorded copy is cut to 32767.
    EXPECT_EQ(last.content.size(), 32767u);
    // Nothing new to write when the result did not change.
    size_t n = demo.written.size();
    // A poll with no new result writes no further record.
    t.PollResultCode();
    EXPECT_EQ(demo.written.size(), n);
}
