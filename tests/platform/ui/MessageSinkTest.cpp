#include "platform/ui/MessageSink.h"

#include "common/ChildProcess.h"
#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "common/WaitUntil.h"
#include "platform/ending/Ending.h"
#include "platform/window/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// What the process's descriptor refers to ("pipe:[1234]", "/dev/null"); empty when it has none.
std::string Target(const std::string& pid, int fd)
{
    char target[256];
    const ssize_t n = ::readlink(("/proc/" + pid + "/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// Standard error goes to the file from now on.
bool ErrorsTo(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool moved = fd == STDERR_FILENO || ::dup2(fd, STDERR_FILENO) >= 0;
    if (fd != STDERR_FILENO)
        ::close(fd);
    return moved;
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
        // A line break written as the game's texts write it ("\r\n", or a lone '\r') is one, never a
        // letter of its own.
        {"Num Images: 95\r\nNum Sounds: 0\r\n\r\nend\rlast", "Num Images: 95\nNum Sounds: 0\n\nend\nlast"},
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
        // A path with blanks is not broken at them where it fits a line: it goes to the next
        // line whole, and the words after it follow as usual.
        {"The game could not be saved to /root/.local/share/Dorvik Tolmerry/Quorvanta/saves/1.",
         "The game could not be saved to\n/root/.local/share/Dorvik Tolmerry/Quorvanta/saves/1."},
        {"Saved to /home/" + Chars('a', 30) + " b/c d/e and then " + Chars('w', 40) + " more",
         "Saved to /home/" + Chars('a', 30) + " b/c d/e and then\n" + Chars('w', 40) + " more"},
        // Longer than a line with its blanks: broken at them, and after a '/' in a word too long.
        {"at /" + Chars('a', 50) + " " + Chars('b', 20) + "/" + Chars('c', 30),
         "at /" + Chars('a', 50) + "\n" + Chars('b', 20) + "/" + Chars('c', 30)},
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

// A text that names a path is UTF-8 (the path as the system has it, the program's own words
// converted once): the box shows it as it is, wrapped at 80 characters (not bytes) and never
// inside a character; standard error and the recorder get it unchanged, the caption converted from
// the code page as ever.
TEST(MessageSink, AUtf8TextIsShownAsItIsAndWrappedByCharacters)
{
    const auto times = [](const std::string& s, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const std::string home = "/home/\xC3\x84nnchen \xC3\x98re \xE2\x82\xAC"; // "/home/Ännchen Øre €"
    // 80 characters, 84 bytes: it fits one line.
    const std::string saved = "The game was not saved to " + home + "/.local/share/Dorvik/saves/1: full.";
    const std::string o = "\xC3\xB6", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80", bad = "\xEF\xBF\xBD";
    struct {
        std::string text, shown;
    } cases[] = {
        {home, home},
        {saved, saved},
        {saved + " Kept.", saved + "\nKept."},
        // A word longer than a line is cut where 80 characters are, whatever their bytes.
        {times(o, 100), times(o, 80) + "\n" + times(o, 20)},
        {times(euro, 81), times(euro, 80) + "\n" + euro},
        {"at " + times(smile, 90), "at\n" + times(smile, 80) + "\n" + times(smile, 10)},
        // A folder's name with blanks and words without a '/' in it is kept on one line.
        {"The folder for your settings cannot be used: /tmp/words-manual/\xC3\x84nnchen \xC3\x98re " + euro +
             "/config/quorvanta is a file, where a folder is needed.",
         "The folder for your settings cannot be used:\n/tmp/words-manual/\xC3\x84nnchen \xC3\x98re " + euro +
             "/config/quorvanta is a file, where a folder is\nneeded."},
        // A path longer than a line is broken after a '/', counted in characters.
        {"see " + home + "/" + times(o, 50) + "/" + times(euro, 40),
         "see " + home + "/" + times(o, 50) + "/\n" + times(euro, 40)},
        // Bytes that are no character (a name the system took as it came) show as U+FFFD.
        {"/home/\xC4nnchen", "/home/" + bad + "nnchen"},
        {"cut short \xE2\x82", "cut short " + bad},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::MessageBoxText(c.text, plat::TextIn::Utf8), c.shown) << c.text;
    // The code page's own text is converted, as before.
    EXPECT_EQ(plat::MessageBoxText("\xC4nnchen \xD8re \x80"), "\xC3\x84nnchen \xC3\x98re \xE2\x82\xAC");

    testing::internal::CaptureStderr();
    plat::ShowMessage("Caf\xE9", saved, plat::kMbOk, plat::TextIn::Utf8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Caf\xC3\xA9] " + saved + "\n");
    plat::MessageRecorder rec;
    plat::ShowMessage("Message", saved, plat::kMbOk, plat::TextIn::Utf8);
    plat::ShowMessage("Message", "Caf\xE9");
    ASSERT_EQ(rec.Records().size(), 2u);
    EXPECT_EQ(rec.Records()[0].text, saved);
    EXPECT_EQ(rec.Records()[0].textIn, plat::TextIn::Utf8);
    EXPECT_EQ(rec.Records()[1].text, "Caf\xE9");
    EXPECT_EQ(rec.Records()[1].textIn, plat::TextIn::CodePage);
}

// A text too long for the box keeps its first and last lines, the middle left out with a marker
// line, so that the box fits the screen: at most 20 lines of at most 80 columns.
TEST(MessageSink, ALongTextIsShortenedToFitTheBox)
{
    // `count` lines of `columns` 'x' each; `count` of them as wrapped at 80 columns.
    const auto xLines = [](int count, size_t columns) {
        std::string lines;
        for (int i = 0; i < count; ++i)
            lines += (i > 0 ? "\n" : "") + Chars('x', columns);
        return lines;
    };
    const auto xWrapped = [](int count) {
        std::string lines;
        for (int i = 0; i < count; ++i)
            lines += (i > 0 ? "\n" : "") + Chars('x', 80) + "\n" + Chars('x', 20);
        return lines;
    };
    const auto numbered = [](int from, int to) {
        std::string lines;
        for (int i = from; i <= to; ++i)
            lines += (i > from ? "\n" : "") + std::to_string(i);
        return lines;
    };
    struct {
        std::string text, shown;
    } cases[] = {
        {numbered(1, 20), numbered(1, 20)},
        {numbered(1, 21), numbered(1, 12) + "\n[... 2 more lines: see standard error ...]\n" + numbered(15, 21)},
        {numbered(1, 5000),
         numbered(1, 12) + "\n[... 4981 more lines: see standard error ...]\n" + numbered(4994, 5000)},
        // Lines made by wrapping count as well: 16 lines of 100 columns of 'x' take two each.
        {xLines(16, 100),
         xWrapped(6) + "\n[... 13 more lines: see standard error ...]\n" + Chars('x', 20) + "\n" + xWrapped(3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::MessageBoxText(c.text), c.shown) << c.text.substr(0, 100);
}

// A 200 KB text (more than an environment string may hold) is shown from a process of its own,
// shortened to fit the screen, and the whole text goes to standard error.
TEST(MessageSink, AHugeTextIsShownFromAProcessOfItsOwnShortened)
{
    std::string text;
    for (int i = 0; text.size() < 200 * 1024; ++i)
        text += "line " + std::to_string(i) + " " + Chars('t', 60) + "\n";
    text += "the end";
    qvtest::TempDir dir;
    const std::string given = dir.File("given"), err = dir.File("stderr");
    const int status = qvtest::RunInChild([&] {
        if (!ErrorsTo(err))
            return 50;
        ::setenv("QV_BOX_STAND_IN", ("answer 2 " + given).c_str(), 1);
        plat::MessageBoxProgram box(qvtest::HelperProgram("box_stand_in"));
        return plat::ShowMessage("Long", text, plat::kMbOkCancel) == plat::kIdCancel ? 0 : 40;
    });
    EXPECT_EQ(status, 0) << "40: the box's answer did not come back";
    const std::string shown = qvtest::ReadFile(given);
    ASSERT_EQ(shown.compare(0, 7, "1|Long|"), 0) << "no box process was started: " << shown.substr(0, 100);
    const std::string boxText = shown.substr(7);
    std::istringstream lines(boxText);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_LE(line.size(), plat::kMessageBoxColumns) << line;
    EXPECT_EQ(count, plat::kMessageBoxLines);
    EXPECT_EQ(boxText.compare(0, 11, "line 0 tttt"), 0);
    EXPECT_EQ(boxText.substr(boxText.size() - 8), "\nthe end");
    EXPECT_EQ(qvtest::ReadFile(err), "[Long] " + text + "\n");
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
    // A text in UTF-8 reaches the box as it is.
    const int utf8 = qvtest::RunInChild([&] {
        ::setenv("QV_BOX_STAND_IN", ("answer 1 " + given).c_str(), 1);
        plat::MessageBoxProgram box(qvtest::HelperProgram("box_stand_in"));
        return plat::ShowMessage("Caf\xE9", "Saved to /home/\xC3\x84nnchen.", plat::kMbOk, plat::TextIn::Utf8) ==
                plat::kIdOk
            ? 0
            : 40;
    });
    EXPECT_EQ(utf8, 0) << "40: the box's answer did not come back";
    EXPECT_EQ(qvtest::ReadFile(given), "0|Caf\xC3\xA9|Saved to /home/\xC3\x84nnchen.");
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
            if (!ErrorsTo(err))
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
            // The one SDL would start is not this process's child: it is killed, and waited for.
            if (!qvtest::WaitUntil([&] { return Ended(shown) && Ended(started); }))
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

// A box that cannot get a process of its own (its program is missing, or no descriptor is left
// for the answer's pipe) is not shown inside the process, which could not end on a request then:
// its text goes to standard error at once and it takes its default answer.
TEST(MessageSink, ABoxWithoutAProcessOfItsOwnIsLoggedWithItsDefaultAnswer)
{
    enum class Lacks { Program, Descriptors };
    for (const Lacks lacks : {Lacks::Program, Lacks::Descriptors}) {
        qvtest::TempDir dir;
        const std::string err = dir.File("stderr");
        const int status = qvtest::RunInChild([&] {
            if (!ErrorsTo(err))
                return 50;
            plat::MessageBoxProgram box(lacks == Lacks::Program ? dir.File("missing")
                                                                : qvtest::HelperProgram("box_stand_in"));
            if (lacks == Lacks::Descriptors) {
                // The lowest free descriptor becomes the limit: none can be opened.
                const int free = ::dup(STDIN_FILENO);
                ::close(free);
                const rlimit none{rlim_t(free), rlim_t(free)};
                if (::setrlimit(RLIMIT_NOFILE, &none) != 0)
                    return 51;
            }
            return plat::ShowMessage("Caption", "No box for this.", plat::kMbYesNo) == plat::kIdYes ? 0 : 40;
        });
        EXPECT_EQ(status, 0) << "40: not the default answer";
        EXPECT_EQ(qvtest::ReadFile(err), "[Caption] No box for this.\n") << "lacking " << int(lacks);
    }
}

// The game killed while its box is up (SIGKILL, as the out-of-memory killer does, or SIGQUIT): the
// box's processes (the one SDL starts too) end by themselves. They hold none of the game's
// descriptors: a reader of its standard output and error sees their end as soon as the game is
// gone, and the box's standard input and error are /dev/null.
TEST(MessageSink, ABoxEndsWithItsGameAndHoldsNoneOfItsFiles)
{
    for (const int signal : {SIGKILL, SIGQUIT}) {
        qvtest::TempDir dir;
        const std::string pids = dir.File("pids");
        int output[2];
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        const pid_t game = ::fork();
        ASSERT_GE(game, 0);
        if (game == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            ::dup2(output[1], STDERR_FILENO);
            ::setenv("QV_BOX_STAND_IN", ("never " + pids).c_str(), 1);
            ::signal(SIGQUIT, SIG_DFL);
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            plat::MessageBoxProgram box(qvtest::HelperProgram("box_stand_in"));
            plat::ShowMessage("Caption", "Nobody answers.");
            ::_exit(0);
        }
        ::close(output[1]);
        const bool shown = qvtest::WaitUntil([&] { return qvtest::Exists(pids); });
        std::istringstream both(qvtest::ReadFile(pids));
        std::string box, started;
        both >> box >> started;
        const std::string gameOutput = Target(std::to_string(::getpid()), output[0]);
        for (const std::string& pid : {box, started})
            for (const int fd : {0, 1, 2})
                EXPECT_NE(Target(pid, fd), gameOutput) << "the box's descriptor " << fd << " is the game's output";
        EXPECT_EQ(Target(box, 0), "/dev/null");
        EXPECT_EQ(Target(box, 2), "/dev/null");
        ::kill(game, signal);
        int status = 0;
        ::waitpid(game, &status, 0);
        ASSERT_TRUE(shown) << "the box never came";
        // The box ends at once; the deadline leaves room for a loaded machine.
        EXPECT_TRUE(qvtest::WaitUntil([&] { return Ended(box) && Ended(started); }, 10000))
            << "signal " << signal << ": a process of the box outlived its game";
        ::fcntl(output[0], F_SETFL, O_NONBLOCK);
        bool end = false;
        qvtest::WaitUntil([&] {
            char bytes[256];
            const ssize_t n = ::read(output[0], bytes, sizeof bytes);
            return end = n == 0;
        });
        EXPECT_TRUE(end) << "signal " << signal << ": the game's output never ended: a box holds it";
        ::close(output[0]);
        if (!Ended(box) || !Ended(started)) {
            ::kill(-std::atoi(box.c_str()), SIGKILL);
        }
    }
}

namespace {

// What `show` returned (in a child process; 50: standard error could not be taken) and what
// went to standard error, its boxes shown by a stand-in that says `said` (null: no display).
struct BoxSaid {
    int status;
    std::string err;
};
BoxSaid ShowWithBoxSaying(const char* said, const std::function<int()>& show)
{
    qvtest::TempDir dir;
    const std::string err = dir.File("stderr");
    const int status = qvtest::RunInChild([&] {
        if (!ErrorsTo(err))
            return 50;
        std::unique_ptr<plat::MessageBoxProgram> box;
        if (said) {
            ::setenv("QV_BOX_STAND_IN", (std::string("say ") + said).c_str(), 1);
            box = std::make_unique<plat::MessageBoxProgram>(qvtest::HelperProgram("box_stand_in"));
        }
        return show();
    });
    return {status, qvtest::ReadFile(err)};
}

} // namespace

// A box whose process ends without an answer is named once on standard error, with its text, why
// no answer came (what the box process said) and the answer taken; one closed without a button
// takes the default answer quietly, as the player closed it; one that shows less than its text
// has the text said there.
TEST(MessageSink, ABoxThatCouldNotBeShownIsNamedOnceWithTheAnswerTaken)
{
    struct {
        std::string said, logged;
    } const cases[] = {
        {std::string(plat::kBoxUnshown) + " no display here",
         "[Caption] No box for this.\nNo answer came from the box above (no display here): the answer taken is Yes.\n"},
        {plat::kBoxClosed, ""},
        // A box that shows less than the text (a letter as a stand-in): the text goes here.
        {std::string(plat::kBoxInPart) + "|6", "[Caption] No box for this.\n"},
    };
    for (const auto& c : cases) {
        const BoxSaid shown = ShowWithBoxSaying(c.said.c_str(), [] {
            return plat::ShowMessage("Caption", "No box for this.", plat::kMbYesNoCancel) == plat::kIdYes ? 0 : 40;
        });
        EXPECT_EQ(shown.status, 0) << c.said << ": 40: not the default answer";
        EXPECT_EQ(shown.err, c.logged) << c.said;
    }
}

// The box's process killed while its game cannot act (stopped): what draws the box ends with it
// all the same. Once the game goes on, it takes the default answer at once and names the box on
// standard error, with why no answer came.
TEST(MessageSink, WhatDrawsABoxEndsWithItsProcessAndTheGameGoesOn)
{
    qvtest::TempDir dir;
    const std::string pids = dir.File("pids"), err = dir.File("stderr");
    const pid_t game = ::fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
        if (!ErrorsTo(err))
            ::_exit(50);
        ::setenv("QV_BOX_STAND_IN", ("never " + pids).c_str(), 1);
        plat::NoteEndRequests();
        plat::MessageBoxProgram box(qvtest::HelperProgram("box_stand_in"));
        const int answer = plat::ShowMessage("Caption", "Nobody answers.", plat::kMbYesNo);
        ::_exit(answer == plat::kIdYes ? 0 : 40);
    }
    const bool shown = qvtest::WaitUntil([&] { return qvtest::Exists(pids); });
    std::istringstream both(qvtest::ReadFile(pids));
    std::string boxPid, drawer;
    both >> boxPid >> drawer;
    bool drawerEnded = false, gameWentOn = false;
    int status = 0;
    if (shown) {
        ::kill(game, SIGSTOP);
        ::kill(std::atoi(boxPid.c_str()), SIGKILL);
        // Within a second where nothing else runs; the deadline leaves room for a loaded machine.
        drawerEnded = qvtest::WaitUntil([&] { return Ended(drawer); }, 10000);
        ::kill(game, SIGCONT);
        gameWentOn = qvtest::WaitUntil([&] { return ::waitpid(game, &status, WNOHANG) == game; }, 10000);
    }
    if (!gameWentOn) {
        // A game still waiting for the box is taken out of its wait by a request to end.
        ::kill(game, SIGTERM);
        ::waitpid(game, &status, 0);
    }
    ASSERT_TRUE(shown) << "the box never came";
    EXPECT_TRUE(drawerEnded) << "what draws the box outlived the box's process";
    EXPECT_TRUE(gameWentOn) << "the game still waited for a box whose process was killed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "40: not the default answer (status " << status << ")";
    EXPECT_EQ(qvtest::ReadFile(err),
              "[Caption] Nobody answers.\nNo answer came from the box above (its process was "
              "killed by signal 9): the answer taken is Yes.\n");
    if (!Ended(drawer))
        ::kill(std::atoi(drawer.c_str()), SIGKILL);
}

// The game's window closed while a box is up (here by the close event SDL reports for a window
// manager's close, the dummy video driver standing in for a display): the box goes at once with its
// default answer, its processes with it, and the window's WM_CLOSE is left for the main loop,
// which saves and ends as without a box; the keys and clicks meant for the window meanwhile are
// dropped (the box is modal). A box asked for after that is not shown: its text goes to standard
// error with its default answer, as after a request to end.
TEST(MessageSink, ABoxGoesWhenTheGameWindowIsClosedAndLeavesTheCloseForTheMainLoop)
{
    qvtest::TempDir dir;
    const std::string pids = dir.File("pids"), err = dir.File("stderr");
    const int status = qvtest::RunInChild([&] {
        if (!ErrorsTo(err))
            return 50;
        plat::NoteEndRequests();
        plat::Window::Options o;
        o.width = 800;
        o.height = 600;
        o.visible = true;
        const std::unique_ptr<plat::Window> window = plat::Window::Create(o);
        if (!window)
            return 51;
        plat::Message m;
        while (plat::PeekMessage(m)) { }
        ::setenv("QV_BOX_STAND_IN", ("never " + pids).c_str(), 1);
        plat::MessageBoxProgram box(qvtest::HelperProgram("box_stand_in"));
        std::atomic<bool> answered{false}, late{false};
        std::thread player([&] {
            if (!qvtest::WaitUntil([&] { return qvtest::Exists(pids); }))
                return;
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.windowID = window->Id();
            e.key.keysym.sym = SDLK_a;
            SDL_PushEvent(&e);
            e = SDL_Event{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = window->Id();
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&e);
            // A box that stays is taken down by a request to end, so that the test can tell.
            if (!qvtest::WaitUntil([&] { return answered.load(); }, 10000)) {
                late = true;
                ::kill(::getpid(), SIGTERM);
            }
        });
        const int answer = plat::ShowMessage("Caption", "Nobody answers.", plat::kMbYesNo);
        answered = true;
        player.join();
        if (!qvtest::Exists(pids))
            return 52;
        if (late)
            return 53;
        if (answer != plat::kIdYes)
            return 54;
        std::istringstream both(qvtest::ReadFile(pids));
        std::string shown, drawer;
        both >> shown >> drawer;
        if (!qvtest::WaitUntil([&] { return Ended(shown) && Ended(drawer); }))
            return 55;
        std::vector<uint32_t> taken;
        while (plat::PeekMessage(m))
            if (m.message != plat::WM_ACTIVATEAPP)
                taken.push_back(m.message);
        if (taken != std::vector<uint32_t>{plat::WM_CLOSE})
            return 56;
        ::unlink(pids.c_str());
        if (plat::ShowMessage("Caption", "Asked later.", plat::kMbYesNo) != plat::kIdYes || qvtest::Exists(pids))
            return 57;
        return 0;
    });
    EXPECT_EQ(status, 0) << "51: no window, 52: the box never came, 53: the box stayed after its game's window was "
                            "closed, 54: not the default answer, 55: a process of the box is still there, 56: not the "
                            "close alone left for the main loop, 57: a box was shown after the window was closed";
    EXPECT_EQ(qvtest::ReadFile(err), "[Caption] Nobody answers.\n[Caption] Asked later.\n");
}

namespace {

// The file the box stand-in waits for before it answers (late).
std::string gAnswerWhenThere;

// Holds the game between its read of the answer and its look at the box process, the first time,
// until the box process has answered and ended, as a loaded machine may.
void AnswerAndEndBeforeTheLook()
{
    static bool once = false;
    if (once)
        return;
    once = true;
    std::string pid;
    if (!qvtest::WaitUntil([&] { return !(pid = qvtest::ReadFile(gAnswerWhenThere + ".pid")).empty(); }))
        return;
    if (FILE* go = std::fopen(gAnswerWhenThere.c_str(), "w"))
        std::fclose(go);
    qvtest::WaitUntil([&] { return Ended(pid); });
}

} // namespace

// A box process that writes its answer and ends while the game is slow (between its read of the
// answer and its look whether the process ended): the answer is taken, a No as No.
TEST(MessageSink, AnAnswerWrittenAsTheBoxProcessEndsIsTaken)
{
    qvtest::TempDir dir;
    const std::string err = dir.File("stderr");
    gAnswerWhenThere = dir.File("go");
    const int status = qvtest::RunInChild([&] {
        if (!ErrorsTo(err))
            return 50;
        ::setenv("QV_BOX_STAND_IN", ("late 7 " + gAnswerWhenThere).c_str(), 1);
        plat::MessageBoxProgram box(qvtest::HelperProgram("box_stand_in"));
        plat::SetBoxWaitPause(AnswerAndEndBeforeTheLook);
        const int answer = plat::ShowMessage("Caption", "Use hardware acceleration?", plat::kMbYesNo);
        plat::SetBoxWaitPause(nullptr);
        if (!qvtest::Exists(gAnswerWhenThere))
            return 51;
        return answer == plat::kIdNo ? 0 : 40;
    });
    EXPECT_EQ(status, 0) << "40: the answer No was lost and the default taken, 51: the box never came";
    EXPECT_EQ(qvtest::ReadFile(err), "");
}

// A report (a failure said on standard error and in a box) is said there once, whatever comes of
// its box: answered, closed, not shown (with why), or with no display at all.
TEST(MessageSink, AReportIsSaidOnceOnStandardError)
{
    struct {
        const char* said; // by the box process; null: no display
        std::string logged;
    } const cases[] = {
        {"6", "[Caption] Not saved.\n"},
        {plat::kBoxClosed, "[Caption] Not saved.\n"},
        {"unshown the X display \":9\" could not be opened",
         "[Caption] Not saved.\nNo answer came from the box above (the X display \":9\" could not be opened): the "
         "answer taken is Yes.\n"},
        {nullptr, "[Caption] Not saved.\n"},
    };
    for (const auto& c : cases) {
        const BoxSaid shown = ShowWithBoxSaying(c.said, [] {
            return plat::ShowAndSayMessage("Caption", "Not saved.", plat::kMbYesNo) == plat::kIdYes ? 0 : 40;
        });
        EXPECT_EQ(shown.status, 0) << (c.said ? c.said : "no display") << ": 40: not the answer given";
        EXPECT_EQ(shown.err, c.logged) << (c.said ? c.said : "no display");
    }
}

// A box whose process cannot open the display is named once on standard error, with that cause.
TEST(MessageSink, ABoxThatCouldNotBeShownIsNamedWithItsRealCause)
{
    qvtest::TempDir dir;
    const std::string err = dir.File("stderr"), display = dir.File("no-server") + ":0";
    const int status = qvtest::RunInChild([&] {
        if (!ErrorsTo(err))
            return 50;
        // This program's own file shows the box, as the game's does.
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        plat::MessageBoxProgram box("/proc/self/exe");
        return plat::ShowMessage("Caption", "No display for this.", plat::kMbYesNo) == plat::kIdYes ? 0 : 40;
    });
    EXPECT_EQ(status, 0) << "40: not the default answer";
    EXPECT_EQ(qvtest::ReadFile(err),
              "[Caption] No display for this.\nNo answer came from the box above (the X display \"" + display +
                  "\" could not be opened): the answer taken is Yes.\n");
}
