#include "platform/ui/MessageSink.h"

#include "common/ChildProcess.h"
#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "common/WaitUntil.h"
#include "platform/ending/Ending.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string Chars(char c, size_t n)
{
    return std::string(n, c);
}

// Whether the process has ended (a zombie nobody collected yet has ended too).
bool Ended(const std::string& pid)
{
    const std::string stat = qvtest::ReadFile("/proc/" + pid + "/stat");
    const size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0);
}

} // namespace

TEST(MessageSink, BoxTextWrapsLongLinesAtEightyColumns)
{
    const std::string path = "/home/" + Chars('p', 30) + "/" + Chars('q', 30) + "/" + Chars('r', 30);
    // e acute (0xE9) in UTF-8, 80 and 20 times.
    const std::string e = "\xC3\xA9";
    std::string e80;
    for (int i = 0; i < 80; ++i)
        e80 += e;
    const std::string e20 = e80.substr(0, 20 * e.size());
    struct {
        std::string text, shown;
    } cases[] = {
        {"", ""},
        {"Cannot open the file.", "Cannot open the file."},
        // The text's own line breaks, blank lines, indents and blanks between words stay.
        {"first\n\n  - second  line\n", "first\n\n  - second  line\n"},
        // Exactly 80 fit; 81 break at the blank, which goes, as do several blanks there.
        {Chars('a', 40) + " " + Chars('b', 39) + " c", Chars('a', 40) + " " + Chars('b', 39) + "\nc"},
        {Chars('a', 40) + " " + Chars('b', 40), Chars('a', 40) + "\n" + Chars('b', 40)},
        {Chars('a', 80) + "   b\n" + Chars('c', 81), Chars('a', 80) + "\nb\n" + Chars('c', 80) + "\nc"},
        // A path longer than a line fills the line up to a '/' (a '\' in data paths), and the
        // sentence goes on after it.
        {"The folder " + path + " is open to other users.",
         "The folder /home/" + Chars('p', 30) + "/" + Chars('q', 30) + "/\n" + Chars('r', 30) +
             " is open to other users."},
        {"see data\\" + Chars('i', 90), "see data\\\n" + Chars('i', 80) + "\n" + Chars('i', 10)},
        // A word with no place to break is cut where the line is full, on a line of its own.
        {"see " + Chars('x', 100), "see\n" + Chars('x', 80) + "\n" + Chars('x', 20)},
        {"/" + Chars('x', 99), "/" + Chars('x', 79) + "\n" + Chars('x', 20)},
        // Columns are characters of the code page, not bytes of UTF-8: none is split.
        {Chars('\xE9', 100), e80 + "\n" + e20},
        {"\x80" + Chars('\xE9', 80), "\xE2\x82\xAC" + e80.substr(0, 79 * e.size()) + "\n" + e},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::MessageBoxText(c.text), c.shown) << c.text;

    // Standard error and the recorder get the text as it is.
    const std::string text = "The folder " + path + " is open to other users.";
    testing::internal::CaptureStderr();
    plat::ShowMessage("Message", text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Message] " + text + "\n");
    plat::MessageRecorder rec;
    plat::ShowMessage("Message", text);
    ASSERT_EQ(rec.Records().size(), 1u);
    EXPECT_EQ(rec.Records()[0].text, text);
}

// The box goes through a process of its own, which gets the box (the style, the caption and the
// text as shown, in UTF-8) and whose answer comes back.
TEST(MessageSink, ABoxProcessGetsTheBoxAndItsAnswerComesBack)
{
    qvtest::TempDir dir;
    const std::string given = dir.File("given");
    const int status = qvtest::RunInChild([&] {
        ::setenv("QV_BOX_STAND_IN", ("answer 7 " + given).c_str(), 1);
        plat::MessageBoxProgram box(qvtest::HelperProgram("box_stand_in"));
        return plat::ShowMessage("Caf\xE9", "Start again?", plat::kMbYesNo | plat::kMbIconQuestion) == plat::kIdNo ? 0
                                                                                                                   : 40;
    });
    EXPECT_EQ(status, 0) << "40: the box's answer did not come back";
    EXPECT_EQ(qvtest::ReadFile(given), "36|Caf\xC3\xA9|Start again?");
}

// A box nobody answers goes when the process is asked to end (SIGTERM, SIGINT, SIGHUP): the call
// goes on with the box's default answer and its text on standard error, the box's processes are
// gone (the one it started as SDL does too), and the request is left for the main loop. A box
// asked for after that is not shown at all.
TEST(MessageSink, ABoxNobodyAnswersGoesAtARequestToEnd)
{
    struct Case {
        int signal;
        unsigned style;
        int answer;
    } const cases[] = {
        {SIGTERM, plat::kMbOk | plat::kMbIconError, plat::kIdOk},
        {SIGINT, plat::kMbYesNo, plat::kIdYes},
        {SIGHUP, plat::kMbOkCancel, plat::kIdOk},
    };
    for (const Case& c : cases) {
        qvtest::TempDir dir;
        const std::string pids = dir.File("pids"), err = dir.File("stderr");
        const int status = qvtest::RunInChild([&] {
            ::setenv("QV_BOX_STAND_IN", ("never " + pids).c_str(), 1);
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
                return 50;
            plat::NoteEndRequests();
            plat::MessageBoxProgram box(qvtest::HelperProgram("box_stand_in"));
            std::thread player([&] {
                if (qvtest::WaitUntil([&] { return qvtest::Exists(pids); }))
                    ::kill(::getpid(), c.signal);
            });
            const int answer = plat::ShowMessage("Caption", "Nobody answers.", c.style);
            player.join();
            if (!qvtest::Exists(pids))
                return 51;
            if (answer != c.answer)
                return 52;
            std::istringstream both(qvtest::ReadFile(pids));
            std::string shown, started;
            both >> shown >> started;
            if (!Ended(shown) || !Ended(started))
                return 53;
            if (!plat::TakeEndRequest())
                return 54;
            ::unlink(pids.c_str());
            if (plat::ShowMessage("Caption", "Asked later.", c.style) != c.answer || qvtest::Exists(pids))
                return 55;
            return 0;
        });
        EXPECT_EQ(status, 0) << "signal " << c.signal
                             << ": -1: the box stayed open after the request to end, 51: the box never came, 52: "
                                "not the default answer, 53: a process of the box is still there, 54: the request "
                                "was not left for the main loop, 55: a box was shown after the request";
        EXPECT_EQ(qvtest::ReadFile(err), "[Caption] Nobody answers.\n[Caption] Asked later.\n");
    }
}
