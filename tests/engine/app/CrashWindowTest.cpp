/*
 * Tests the crash windows and the report data behind them. CrashWindow is driven by Press,
 * TypeText, Backspace, Close and Tick, moving from the crash screen through details and progress,
 * and to failed when the upload cannot connect. The tests read what it shows through GetControls,
 * GetTitle and GetProgressLabel. Uploads go through an HTTPTransfer to a LoopbackServer that
 * records each request. CrashReportData builds the multipart body and request and picks a
 * boundary. It reads the attached demo only while that is still the file recorded for it, and
 * round-trips through Serialize and Load.
 */
#include "engine/app/CrashReportData.h"
#include "engine/app/CrashWindow.h"
#include "engine/net/HTTPTransfer.h"
#include "../net/LoopbackServer.h"

#include "common/HostileFiles.h"
#include "common/TempDir.h"
#include "engine/app/DemoFile.h"
#include "platform/fs/FileSystem.h"
#include "platform/time/Clock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

using Kivo::CrashReportData;
using Kivo::CrashWindow;
using Kivo::HTTPTransfer;
using qvtest::LoopbackServer;

namespace {

// The server comes from the caller. With hasApplication false, as in the second window below, the
// send button is shown but disabled.
CrashReportData SampleData(const std::string& server, bool application = true)
{
    CrashReportData d;
    d.title = "Exception at 0002:000C126B";
    d.report = "Exception: Access Violation (code 0xc0000005) at address 1234ABCD in thread 1F\r\n";
    d.productName = "Quorvanta";
    d.productVersion = "1.03";
    d.server = server;
    d.hasApplication = application;
    return d;
}

// Time passes in 20 ms steps until the windows are done or the bound is reached.
void TickUntilDone(CrashWindow& w, int steps = 500)
{
    // Each step sleeps 5 ms of real time so the transfer can move on while the window's clock
    // gains 20 ms; the 500-step bound is 10 s of window time.
    for (int i = 0; i < steps && !w.IsDone(); ++i) {
        plat::SleepMs(5);
        w.Tick(20);
    }
}

// Answers null when no control has the id, which the tests use to see that a button is absent.
const CrashWindow::Control* Find(const std::vector<CrashWindow::Control>& cs, int id)
{
    for (const auto& c : cs)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace

TEST(CrashWindow, ButtonsDependOnServerAndApplication)
{
    HTTPTransfer t;
    {
        // With no server there is no send button, and the close button spans the window, from x 8
        // at width 384.
        CrashWindow w(SampleData(""), t);
        auto cs = w.GetControls();
        EXPECT_EQ(w.GetTitle(), "Fatal Error!");
        EXPECT_EQ(Find(cs, CrashWindow::ID_SEND_REPORT), nullptr);
        const auto* close = Find(cs, CrashWindow::ID_CLOSE_NOW);
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->x, 8);
        EXPECT_EQ(close->width, 384);
        EXPECT_EQ(Find(cs, CrashWindow::ID_TEXT)->text, SampleData("").report);
    }
    {
        // With a server, the send button takes width 188 and close starts at 204, that is 8 + 188
        // + 8.
        CrashWindow w(SampleData("reports.example:8080", false), t);
        auto cs = w.GetControls();
        const auto* send = Find(cs, CrashWindow::ID_SEND_REPORT);
        ASSERT_NE(send, nullptr);
        EXPECT_FALSE(send->enabled);
        EXPECT_EQ(send->width, 188);
        EXPECT_EQ(Find(cs, CrashWindow::ID_CLOSE_NOW)->x, 204);
        // Pressing the disabled button leaves the window on the crash screen.
        w.Press(CrashWindow::ID_SEND_REPORT);
        EXPECT_EQ(w.GetScreen(), CrashWindow::Screen::Crash);
        w.Close();
        EXPECT_TRUE(w.IsDone());
    }
    {
        CrashReportData d = SampleData("reports.example");
        d.uploadAllowed = false;
        // With uploadAllowed false the send button is hidden even though a server is set.
        CrashWindow w(d, t);
        EXPECT_EQ(Find(w.GetControls(), CrashWindow::ID_SEND_REPORT), nullptr);
    }
}

TEST(CrashWindow, UploadSendsTheFormToTheServerSetting)
{
    LoopbackServer server({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, false});
    std::string setting = "127.0.0.1:" + std::to_string(server.Port());
    HTTPTransfer t;
    CrashWindow w(SampleData(setting), t);
    w.Press(CrashWindow::ID_SEND_REPORT);
    EXPECT_EQ(w.GetTitle(), "Error Details");
    w.TypeText("It crashed\r\nat once.");
    w.TypeText("\r\n");
    // One Backspace removes the typed \r\n as a whole, so the text ends at "once.".
    w.Backspace();
    w.Press(CrashWindow::ID_CONTINUE);
    EXPECT_EQ(w.GetTitle(), "Submitting Report");
    TickUntilDone(w);
    EXPECT_TRUE(w.IsDone());
    const std::string b = "---------------------------7d3e1f30eec";
    // The fields come in this order: product, version, the user's text, title, then report. Each
    // value ends with CRLF before the next boundary, and the last boundary is closed with "--".
    std::string body = "--" + b +
        "\r\nContent-Disposition: form-data; name=\"prod\"\r\n\r\nQuorvanta\r\n"
        "--" +
        b +
        "\r\nContent-Disposition: form-data; name=\"version\"\r\n\r\n1.03\r\n"
        "--" +
        b +
        "\r\nContent-Disposition: form-data; name=\"usertext\"\r\n\r\nIt crashed\r\nat once.\r\n"
        "--" +
        b +
        "\r\nContent-Disposition: form-data; name=\"errortitle\"\r\n\r\nException at 0002:000C126B\r\n"
        "--" +
        b + "\r\nContent-Disposition: form-data; name=\"errortext\"\r\n\r\n" + SampleData("").report +
        "\r\n"
        "--" +
        b + "--\r\n";
    // Content-Length counts the body built above, and Host is the server setting as given, port
    // included.
    std::string expected = "POST /grandel_error.php HTTP/1.1\r\n"
                           "Content-Type: multipart/form-data; boundary=" +
        b +
        "\r\n"
        "User-Agent: Mozilla/4.0 (compatible; tembra)\r\n"
        "Host: " +
        setting +
        "\r\n"
        "Content-Length: " +
        std::to_string(body.size()) +
        "\r\n"
        "Connection: close\r\n"
        "\r\n" +
        body;
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], expected);
}

TEST(CrashWindow, FieldsDemoAndBoundary)
{
    qvtest::TempDir dir;
    dir.Write("crash.dmo", std::string("DMO\0\x01", 5));
    CrashReportData d = SampleData("host");
    d.fields = {{"zeta", "last"}, {"alpha", "first"}};
    d.attachDemo = true;
    d.demoPath = dir.File("crash.dmo");
    // Extra fields come first in name order, alpha before zeta, then the fixed fields. The demo
    // bytes go in a file part named tembra.dmo.
    std::string body = d.BuildUploadBody(CrashReportData::kBoundary, "", std::string("DMO\0\x01", 5));
    EXPECT_EQ(body.find(std::string("--") + CrashReportData::kBoundary +
                        "\r\nContent-Disposition: form-data; name=\"alpha\"\r\n\r\nfirst\r\n"),
              0u);
    EXPECT_LT(body.find("name=\"zeta\""), body.find("name=\"prod\""));
    EXPECT_NE(body.find("name=\"demofile\"; filename=\"tembra.dmo\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
                        std::string("DMO\0\x01", 5) + "\r\n--"),
              std::string::npos);

    // A value holding the usual boundary gets one that no value holds.
    std::string user = std::string("see --") + CrashReportData::kBoundary + "--";
    // The user text holds the default boundary, so a different one, absent from that text, is
    // picked and used in the request header.
    std::string chosen = d.ChooseBoundary(user, "");
    EXPECT_NE(chosen, CrashReportData::kBoundary);
    EXPECT_EQ(user.find(chosen), std::string::npos);
    std::string request = d.BuildUploadRequest(user, "");
    EXPECT_NE(request.find("boundary=" + chosen + "\r\n"), std::string::npos);
}

// The upload takes the demo the crashed process wrote and nothing else: not a link or another
// file put at its name since, not a FIFO (no waiting), nothing over the demo size cap.
TEST(CrashWindow, UploadAttachesOnlyTheDemoTheCrashWrote)
{
    qvtest::TempDir dir;
    const std::string demo("DMO\0\x01", 5);
    dir.Write("secret", "the user's private key");
    // Builds report data for a file in the folder and records its identity from a status taken
    // without following links.
    auto written = [&](const std::string& name) {
        CrashReportData d = SampleData("host");
        d.attachDemo = true;
        d.demoPath = dir.File(name);
        plat::FileStatus st;
        if (plat::GetFileStatus(d.demoPath, st, plat::Links::DoNotFollow))
            d.demoIdentity = CrashReportData::FileIdentity(st);
        return d;
    };
    dir.Write("crash.dmo", demo);
    CrashReportData d = written("crash.dmo");
    EXPECT_EQ(d.ReadAttachedDemo(), demo);
    // Serialize carries the identity, so the loaded copy reads the same demo.
    dir.Write("data", d.Serialize()); // the identity goes over to the process of the windows
    CrashReportData handed;
    ASSERT_TRUE(handed.Load(dir.File("data")));
    EXPECT_EQ(handed.ReadAttachedDemo(), demo);
    d.attachDemo = false;
    // With attachDemo off, nothing is read.
    EXPECT_EQ(d.ReadAttachedDemo(), "");

    // Taken away and replaced after the crash: a link to a secret, a new file.
    CrashReportData linked = written("crash.dmo");
    ASSERT_EQ(::unlink(dir.File("crash.dmo").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("secret").c_str(), dir.File("crash.dmo").c_str()), 0);
    // The name now points at the secret, so the recorded identity no longer matches and nothing is
    // read.
    EXPECT_EQ(linked.ReadAttachedDemo(), "");
    linked.demoIdentity.clear();
    // Even with no identity recorded, the link is not read.
    EXPECT_EQ(linked.ReadAttachedDemo(), "");
    ASSERT_EQ(::unlink(dir.File("crash.dmo").c_str()), 0);
    dir.Write("crash.dmo", "DMO\x02 other");
    // A new regular file at the same name fails the identity that the handed copy holds.
    EXPECT_EQ(handed.ReadAttachedDemo(), "");

    // The demo at the window's upload, with a link in its place: the server never sees the secret.
    LoopbackServer server({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, false});
    // The identity is taken before the swap and the name then becomes a link to the secret, so the
    // window's own read has to refuse it.
    CrashReportData upload = written("crash.dmo");
    upload.server = "127.0.0.1:" + std::to_string(server.Port());
    ASSERT_EQ(::unlink(dir.File("crash.dmo").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("secret").c_str(), dir.File("crash.dmo").c_str()), 0);
    HTTPTransfer t;
    CrashWindow w(upload, t);
    w.Press(CrashWindow::ID_SEND_REPORT);
    w.Press(CrashWindow::ID_CONTINUE);
    TickUntilDone(w);
    ASSERT_EQ(server.Requests().size(), 1u);
    // The upload still goes out, but without the secret.
    EXPECT_EQ(server.Requests()[0].find("private key"), std::string::npos);

    // A FIFO, and a demo over the cap (sparse: nothing to read), are refused at once.
    qvtest::MakeFifo(dir.File("fifo.dmo"));
    const CrashReportData fifo = written("fifo.dmo");
    // RunWithin gives 7 only if the read comes back empty within its bound; an open that waited
    // for a FIFO writer would not.
    EXPECT_EQ(qvtest::RunWithin(10, [&] { return fifo.ReadAttachedDemo().empty() ? 7 : 1; }), 7);
    {
        // One byte past kMaxFileSize with the rest a hole, so the file is over the cap yet costs
        // nothing to make.
        std::ofstream big(dir.File("big.dmo"), std::ios::binary);
        big.seekp(std::streamoff(Kivo::DemoFile::kMaxFileSize));
        big.put('x');
    }
    EXPECT_EQ(written("big.dmo").ReadAttachedDemo(), "");
}

TEST(CrashWindow, FailedUploadOffersRetryAndTheDotsRunOn)
{
    HTTPTransfer t;
    // A port with nothing listening, so the connection fails.
    const int port = LoopbackServer::ClosedPort();
    CrashWindow w(SampleData("127.0.0.1:" + std::to_string(port)), t);
    w.Press(CrashWindow::ID_SEND_REPORT);
    w.Press(CrashWindow::ID_CONTINUE);
    for (int i = 0; i < 500 && w.GetScreen() == CrashWindow::Screen::Progress; ++i) {
        plat::SleepMs(5);
        w.Tick(20);
    }
    ASSERT_EQ(w.GetScreen(), CrashWindow::Screen::Failed);
    EXPECT_EQ(w.GetTitle(), "Connection Failed");
    EXPECT_EQ(Find(w.GetControls(), CrashWindow::ID_HEADLINE)->text, "Failed to connect to server.");
    // After the failure the transfer reports RESULT_NOT_STARTED.
    EXPECT_EQ(t.PollResultCode(), HTTPTransfer::RESULT_NOT_STARTED);

    // Retry goes back to the progress window; the dots continue where they were. The retry finds a
    // server that never answers on the same port, so the upload stays in progress while it is looked at.
    LoopbackServer silent({"", false, true}, port);
    w.Press(CrashWindow::ID_RETRY);
    EXPECT_EQ(w.GetScreen(), CrashWindow::Screen::Progress);
    w.Press(CrashWindow::ID_CANCEL); // not on this screen: nothing
    EXPECT_EQ(w.GetScreen(), CrashWindow::Screen::Progress);
    // "Please Wait" is 11 characters and each dot adds " .", two more, so this counts the dots.
    auto dots = [&] { return (w.GetProgressLabel().size() - 11) / 2; };
    w.Tick(1000);
    size_t before = dots();
    EXPECT_GE(before, 1u);
    for (int i = 0; i < 3; ++i)
        w.Tick(1000);
    // The count wraps after nine dots, so three more than before is taken modulo 10.
    EXPECT_EQ(dots(), (before + 3) % 10);
    w.Close(); // closing the progress window aborts the upload, which then ends everything
    TickUntilDone(w);
    EXPECT_TRUE(w.IsDone());
}

TEST(CrashWindow, ProgressLabelCycles)
{
    LoopbackServer silent({"", false, true});
    HTTPTransfer t;
    CrashWindow w(SampleData("127.0.0.1:" + std::to_string(silent.Port())), t);
    w.Press(CrashWindow::ID_SEND_REPORT);
    w.Press(CrashWindow::ID_CONTINUE);
    // There are no dots at first; each 1000 ms of Tick adds one, and the tenth tick returns to
    // none.
    EXPECT_EQ(w.GetProgressLabel(), "Please Wait");
    w.Tick(1000);
    EXPECT_EQ(w.GetProgressLabel(), "Please Wait .");
    for (int i = 0; i < 8; ++i)
        w.Tick(1000);
    EXPECT_EQ(w.GetProgressLabel(), "Please Wait . . . . . . . . .");
    w.Tick(1000);
    EXPECT_EQ(w.GetProgressLabel(), "Please Wait");
    // Aborting the upload leads on to the end of the windows.
    w.Press(CrashWindow::ID_ABORT_UPLOAD);
    TickUntilDone(w);
    EXPECT_TRUE(w.IsDone());
}

TEST(CrashReportData, SavedAndLoadedWhole)
{
    qvtest::TempDir dir;
    CrashReportData d = SampleData("host:81");
    // A value holding a line break and a NUL has to come back whole.
    d.fields["build"] = std::string("a\nb\0c", 5);
    d.demoPath = "/tmp/x.dmo";
    d.attachDemo = true;
    d.copyToClipboard = true;
    dir.Write("data", d.Serialize());
    CrashReportData e;
    ASSERT_TRUE(e.Load(dir.File("data")));
    EXPECT_EQ(e.report, d.report);
    EXPECT_EQ(e.title, d.title);
    EXPECT_EQ(e.server, d.server);
    EXPECT_EQ(e.fields, d.fields);
    EXPECT_TRUE(e.attachDemo);
    EXPECT_TRUE(e.hasApplication);
    EXPECT_TRUE(e.copyToClipboard);
    // Equal requests show that the loaded data builds the same upload.
    EXPECT_EQ(e.BuildUploadRequest("u", ""), d.BuildUploadRequest("u", ""));

    std::string bytes = dir.Read("data");
    // The damaged inputs are: the file cut short by three bytes, a length of 99 over a shorter
    // text, a negative length, a wrong header, and an empty file.
    const std::string damaged[] = {bytes.substr(0, bytes.size() - 3), "QVCRASH 1\ntitle\n99\nshort\n",
                                   "QVCRASH 1\ntitle\n-1\n\n", "other file", ""};
    for (const std::string& bad : damaged) {
        dir.Write("bad", bad);
        CrashReportData f = SampleData("kept");
        EXPECT_FALSE(f.Load(dir.File("bad")));
        // A failed Load leaves the object as it was.
        EXPECT_EQ(f.server, "kept");
    }
    EXPECT_FALSE(e.Load(dir.File("missing")));
}
