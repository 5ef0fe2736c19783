#include "platform/ui/MessageSink.h"

#include "platform/ending/Ending.h"
#include "platform/text/CodePage.h"
#include "platform/ui/BoxText.h"
#include "platform/window/Window.h"
#include "platform/window/X11Errors.h"
#include "platform/window/X11Placement.h"

#include <SDL.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>

extern char** environ;

namespace plat {
namespace {

std::mutex gMutex;
MessageRecorder* gRecorder = nullptr;
std::vector<MessageRecord> gRecords;
int gAnswer = 0;
std::thread::id gMainThread = std::this_thread::get_id();

int DefaultAnswer(unsigned style)
{
    switch (style & kMbTypeMask) {
    case kMbYesNo:
    case kMbYesNoCancel: return kIdYes;
    default: return kIdOk;
    }
}

const char* AnswerName(int answer)
{
    switch (answer) {
    case kIdOk: return "OK";
    case kIdCancel: return "Cancel";
    case kIdYes: return "Yes";
    case kIdNo: return "No";
    default: return "none";
    }
}

bool DisplayUp()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    const char* drv = SDL_GetCurrentVideoDriver();
    return drv && std::strcmp(drv, "dummy") != 0 && std::strcmp(drv, "offscreen") != 0;
}

// The box's text is well-formed UTF-8: a column is a character, whose first byte is any but a
// continuation byte (10xxxxxx). Blanks and separators are single bytes, never inside a character.
size_t Columns(const std::string& text, size_t from = 0, size_t to = std::string::npos)
{
    to = std::min(to, text.size());
    size_t columns = 0;
    for (size_t i = from; i < to; ++i)
        columns += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return columns;
}

// The bytes that the first `columns` characters of the text take (all of it when it is shorter).
size_t BytesOf(const std::string& text, size_t columns)
{
    size_t i = 0;
    for (; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && columns-- == 0)
            break;
    return i;
}

// The bytes of the part of a word that fits in room columns, broken after its last '/' or '\\'
// there; 0 when none is (a lone separator first is no part worth a line).
size_t PathPart(const std::string& word, size_t room)
{
    if (room < 2)
        return 0;
    const size_t at = word.find_last_of("/\\", BytesOf(word, room) - 1);
    return at == std::string::npos || at == 0 ? 0 : at + 1;
}

// Where a path starting at `start` (its first word ending at `end`) ends: the words after it are
// joined up to the last one that holds a '/' ("/home/Ann Lee/saves", "/x/Ännchen Øre €/config"),
// as long as the whole fits in width columns and no word starting with '/' (another path) comes
// first; `end` when none is joined.
size_t PathEnd(const std::string& line, size_t start, size_t end, size_t width)
{
    size_t joined = end;
    for (size_t at = end;;) {
        const size_t next = line.find_first_not_of(' ', at);
        if (next == std::string::npos || line[next] == '/')
            return joined;
        const size_t after = std::min(line.find(' ', next), line.size());
        if (Columns(line, start, after) > width)
            return joined;
        if (line.find('/', next) < after)
            joined = after;
        at = after;
    }
}

// One line of the text (no '\n'), wrapped at width columns (characters). Blanks at a break go;
// blanks at the start of the line and between words on one line stay.
void WrapLine(const std::string& line, size_t width, std::string& out)
{
    size_t pos = line.find_first_not_of(' ');
    if (pos == std::string::npos) {
        out += line;
        return;
    }
    out.append(line, 0, pos);
    size_t col = pos, gap = 0;
    bool word = false; // a word is on the output line
    const auto breakLine = [&] {
        out += '\n';
        col = 0;
        word = false;
    };
    while (pos < line.size()) {
        size_t end = std::min(line.find(' ', pos), line.size());
        // A path with blanks in it ("/home/Ann Lee/saves") is one unit when it fits a line.
        if (line[pos] == '/')
            end = PathEnd(line, pos, end, width);
        std::string rest = line.substr(pos, end - pos);
        pos = std::min(line.find_first_not_of(' ', end), line.size());
        for (;;) {
            const size_t g = word ? gap : 0;
            const size_t columns = Columns(rest);
            if (col + g + columns <= width) {
                out.append(g, ' ');
                out += rest;
                col += g + columns;
                word = true;
                break;
            }
            if (columns <= width) {
                breakLine();
                continue;
            }
            // Longer than a line: as much as fits here, up to a separator; else on a line of
            // its own, cut where it is full when it has no separator.
            if (const size_t part = col + g < width ? PathPart(rest, width - col - g) : 0) {
                out.append(g, ' ');
                out.append(rest, 0, part);
                rest.erase(0, part);
                breakLine();
            } else if (col > 0) {
                breakLine();
            } else {
                const size_t full = BytesOf(rest, width);
                out.append(rest, 0, full);
                rest.erase(0, full);
                breakLine();
            }
        }
        gap = pos - end;
    }
}

std::vector<SDL_MessageBoxButtonData> BoxButtons(unsigned style)
{
    switch (style & kMbTypeMask) {
    case kMbOkCancel:
        return {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdOk, "OK"},
                {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdCancel, "Cancel"}};
    case kMbYesNo:
        return {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdYes, "Yes"},
                {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdNo, "No"}};
    case kMbYesNoCancel:
        return {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdYes, "Yes"},
                {0, kIdNo, "No"},
                {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdCancel, "Cancel"}};
    default: return {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdOk, "OK"}};
    }
}

// SDL's box, the texts in UTF-8, the dialog of `parent` when one is given; what its process says
// of it on its standard output (see kBoxClosed).
std::string ShowSdlBox(const char* caption, const char* text, unsigned style, SDL_Window* parent)
{
    const std::vector<SDL_MessageBoxButtonData> buttons = BoxButtons(style);
    const Uint32 flags = (style & 0xF0) == kMbIconError ? SDL_MESSAGEBOX_ERROR
        : (style & 0xF0) == kMbIconWarning              ? SDL_MESSAGEBOX_WARNING
                                                        : SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxData data{flags, parent, caption, text, int(buttons.size()), buttons.data(), nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        // SDL's words are those of the last way it tried, which need not be one this desktop has.
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        std::string why = (x && *x) || (wayland && *wayland)
            ? SDL_GetError()
            : "no display is named (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        std::replace(why.begin(), why.end(), '\n', ' ');
        return std::string(kBoxUnshown) + " " + (why.empty() ? "no reason given" : why) + "\n";
    }
    return pressed >= 0 ? std::to_string(pressed) + "\n" : std::string(kBoxClosed) + "\n";
}

// Writes what a box process says to its asker.
void SayToAsker(const std::string& said)
{
    const ssize_t written = ::write(STDOUT_FILENO, said.data(), said.size());
    (void)written;
}

// Marks a box process started from this program's own file (a program standing in for it is
// left to its own ways).
constexpr const char* kOwnBoxVariable = "QV_MESSAGE_BOX_PROCESS";

// The decimal number the whole of `text` is (digits only, within a long); -1 when it is none.
long Decimal(const char* text)
{
    if (!text || !std::isdigit(static_cast<unsigned char>(*text)))
        return -1;
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    return errno == 0 && *end == '\0' ? number : -1;
}

// Whether the box is to be shown on an X display (SDL's choice, unless the environment names
// another driver).
bool X11Box()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return !driver || std::strcmp(driver, "x11") == 0;
}

// The game's window as an SDL window of this process, for the box to be its dialog: the one the
// asker gave, else, when the asker has no window of its own, the running game's (a second start's
// box goes with it); null when there is none, or it is no X11 display. SDL changes nothing on it
// that stays: it takes it as it is and never destroys it.
SDL_Window* GameWindowAsParent()
{
    if (!X11Box())
        return nullptr;
    const char* given = std::getenv(kBoxParentVariable);
    const unsigned long game = given ? (unsigned long)std::max(Decimal(given), 0L) : FindX11GameWindow();
    if (!game)
        return nullptr;
    // No screensaver held off and no signal taken over (EndBoxWithItsAsker has them); no input
    // method bound to the game's window.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ::setenv("XMODIFIERS", "@im=none", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    const char* current = SDL_GetCurrentVideoDriver();
    if (!current || std::strcmp(current, "x11") != 0)
        return nullptr;
    // A window gone meanwhile fails the requests on it instead of ending this process: the box is
    // shown all the same, the dialog of nothing.
    NoteX11ErrorsInsteadOfEnding();
    return SDL_CreateWindowFrom(reinterpret_cast<const void*>(game));
}

// The running image's own file, even when its name has been replaced since it started.
constexpr const char* kOwnFile = "/proc/self/exe";
// The program boxes are shown by instead, while one is set (MessageBoxProgram).
std::string gBoxProgram;

bool IsBoxVariable(const char* entry)
{
    for (const char* name : {kOwnBoxVariable, kBoxStyleVariable, kBoxCaptionVariable, kBoxTextVariable,
                             kBoxAskerVariable, kBoxParentVariable}) {
        const size_t n = std::strlen(name);
        if (std::strncmp(entry, name, n) == 0 && entry[n] == '=')
            return true;
    }
    return false;
}

// Starts a box process in a process group of its own, with this process's environment and the
// box (the dialog of `parent` when that is known), its standard output going to `out`; 0 when it
// could not be started.
pid_t StartBoxProcess(const std::string& program, const std::string& caption, const std::string& text, unsigned style,
                      const std::string* parent, int out)
{
    std::vector<std::string> box{
        std::string(kBoxStyleVariable) + "=" + std::to_string(style), std::string(kBoxCaptionVariable) + "=" + caption,
        std::string(kBoxTextVariable) + "=" + text, std::string(kBoxAskerVariable) + "=" + std::to_string(::getpid())};
    if (parent)
        box.push_back(std::string(kBoxParentVariable) + "=" + *parent);
    if (program == kOwnFile)
        box.push_back(std::string(kOwnBoxVariable) + "=1");
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e)
        if (!IsBoxVariable(*e))
            envp.push_back(*e);
    for (std::string& entry : box)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    sigset_t none;
    sigemptyset(&none);
    // Nothing of this process stays open in the box's (a lock held, a file being written, the
    // standard error a reader waits to see the end of).
    const bool ready = posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO) == 0 &&
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK) == 0 &&
        posix_spawnattr_setpgroup(&attributes, 0) == 0 && posix_spawnattr_setsigmask(&attributes, &none) == 0;
    pid_t pid = 0;
    if (!ready || ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data()) != 0)
        pid = 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A descriptor that becomes readable when the process ends; -1 where the system has none (its end
// is then looked for at each wake of the wait).
int EndOf(pid_t pid)
{
#if defined(SYS_pidfd_open)
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// How often the wait for an answer looks at the box process and the windows when nothing woke it.
constexpr int kBoxLookMs = 500;

// How a box shown by a process of its own ended.
struct BoxEnd {
    enum Kind {
        Answered,    // a button was pressed: `pressed`
        Closed,      // the box was closed without one
        TakenDown,   // by a request to end, or the game's window closed: nobody is there to answer
        Unanswered,  // its process ended with no answer: `why`
        NoLongerTrue // its words stopped holding (the caller's test): it went unanswered
    } kind = Unanswered;
    int pressed = 0;
    std::string why;
    bool partly = false; // its box shows less than the text (kBoxInPart)
};

// A box process says one short line: more is not awaited.
constexpr size_t kMostSaid = 1024;

// What the box process said, once it has said all (a line); false while it has not.
bool TakeAnswer(std::string& said, BoxEnd& end)
{
    const size_t line = std::min(said.find('\n'), said.size());
    if (line == said.size() && said.size() < kMostSaid)
        return false;
    const std::string rest = said.substr(0, line), word = rest.substr(0, rest.find(' '));
    if (rest == kBoxInPart) {
        // Its box shows less than the text: the asker says the whole of it.
        end.partly = true;
        said.erase(0, line + 1);
        return TakeAnswer(said, end);
    }
    if (Decimal(rest.c_str()) >= 0) {
        end.kind = BoxEnd::Answered;
        end.pressed = int(Decimal(rest.c_str()));
    } else if (rest == kBoxClosed) {
        end.kind = BoxEnd::Closed;
    } else {
        end.kind = BoxEnd::Unanswered;
        end.why = word != kBoxUnshown   ? "it said \"" + rest + "\""
            : rest.size() > word.size() ? rest.substr(word.size() + 1)
                                        : std::string("no reason given");
    }
    return true;
}

// Called between the read of a box's answer and the look whether its process ended (tests).
std::atomic<void (*)()> gBoxWaitPause{nullptr};

// Whether the game's window was closed under a box: the game is ending, and no box is shown any more.
std::atomic<bool> gWindowClosed{false};

// The box shown by a process of its own, while the windows go on answering the desktop; false when
// no such process could be started. A request to end or a close of the game's window takes it
// down; the process ending without an answer (killed, or it could not show the box) leaves it
// unanswered; so does stillTrue() turning false, asked at each wake. The box's process and the one that draws it are gone when this returns.
bool ShowBoxInOwnProcess(const std::string& program, const std::string& caption, const std::string& text,
                         unsigned style, WindowsUnderBox& windows, BoxEnd& end, const std::function<bool()>& stillTrue)
{
    int answers[2];
    if (::pipe2(answers, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    unsigned long parent = 0;
    const std::string parentId = windows.Parent(parent) ? std::to_string(parent) : std::string();
    const pid_t pid =
        StartBoxProcess(program, caption, text, style, parentId.empty() ? nullptr : &parentId, answers[1]);
    ::close(answers[1]);
    if (pid == 0) {
        ::close(answers[0]);
        return false;
    }
    const int ended = EndOf(pid);
    std::string said;
    ssize_t n = -1;
    const auto readSaid = [&] {
        char bytes[64];
        while (said.size() < kMostSaid && (n = ::read(answers[0], bytes, sizeof bytes)) > 0)
            said.append(bytes, size_t(n));
    };
    for (;;) {
        const int waits[] = {answers[0], ended, windows.Descriptor()};
        const int woken = WaitForReadingUnlessEndRequested(waits, 3, kBoxLookMs);
        readSaid();
        if (TakeAnswer(said, end))
            break;
        if (void (*pause)() = gBoxWaitPause.load())
            pause();
        // The box process ended: its descriptors are closed (n == 0: and those of what it started),
        // which it does only as it ends, or it is gone already. It is left unreaped, so that its
        // process group stays for whatever it left.
        siginfo_t info{};
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | (n == 0 ? 0 : WNOHANG)) == 0 && info.si_pid == pid) {
            // What it said before it ended is in the pipe still: the answer written between the
            // read above and this look is the answer.
            readSaid();
            if (TakeAnswer(said, end))
                break;
            end.kind = BoxEnd::Unanswered;
            end.why = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED
                ? "its process was killed by signal " + std::to_string(info.si_status)
                : std::string("its process ended without one");
            break;
        }
        if (woken == kWaitEndRequested || windows.Serve()) {
            gWindowClosed = gWindowClosed || woken != kWaitEndRequested;
            end.kind = BoxEnd::TakenDown;
            break;
        }
        if (stillTrue && !stillTrue()) {
            end.kind = BoxEnd::NoLongerTrue;
            break;
        }
    }
    if (ended >= 0)
        ::close(ended);
    ::close(answers[0]);
    // The box and whatever it started go, answered or not (SDL draws it from a process of its own).
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return true;
}

// MessageBoxText; `shortened` tells whether lines were left out.
std::string BoxText(const std::string& narrowOrUtf8, TextIn textIn, bool& shortened)
{
    std::string text = textIn == TextIn::Utf8 ? WellFormedUtf8(narrowOrUtf8) : CodePageToUtf8(narrowOrUtf8);
    // "\r\n" (the game's texts break lines so) and a lone '\r' are line breaks: the box would draw
    // the '\r' as a letter it has no glyph for.
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        text[out++] = text[i] == '\r' ? '\n' : text[i];
    }
    text.resize(out);
    std::string wrapped;
    wrapped.reserve(text.size() + text.size() / kMessageBoxColumns + 1);
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        WrapLine(text.substr(start, end - start), kMessageBoxColumns, wrapped);
        if (end == text.size())
            break;
        wrapped += '\n';
        start = end + 1;
    }
    shortened = ShortenToBoxLines(wrapped);
    return wrapped;
}

void Log(const std::string& caption, const std::string& text, TextIn textIn)
{
    std::fprintf(stderr, "[%s] %s\n", CodePageToUtf8(caption).c_str(),
                 (textIn == TextIn::Utf8 ? text : CodePageToUtf8(text)).c_str());
}

// The box; `said`: its text is on standard error already. The box goes unanswered once stillTrue,
// when given, turns false.
int ShowBox(const std::string& caption, const std::string& text, unsigned style, TextIn textIn, bool said,
            const std::function<bool()>& stillTrue)
{
    std::string program;
    {
        std::lock_guard<std::mutex> l(gMutex);
        program = gBoxProgram.empty() ? std::string(kOwnFile) : gBoxProgram;
    }
    bool shortened = false;
    const std::string c = CodePageToUtf8(caption.substr(0, kMessageBoxColumns)), t = BoxText(text, textIn, shortened);
    // The box shows part of it: the whole goes here.
    if (shortened && !said) {
        Log(caption, text, textIn);
        said = true;
    }
    // The player's answer is awaited, however long the process has left to end.
    ProcessEndHold hold;
    BoxEnd end;
    bool apart = false;
    {
        WindowsUnderBox windows;
        apart = ShowBoxInOwnProcess(program, c, t, style, windows, end, stillTrue);
    }
    // Nobody answered, or its box shows less than the text: the text is said here, once. A box
    // whose words stopped holding is not said at all: they are no longer true.
    const bool answered = apart && (end.kind == BoxEnd::Answered || end.kind == BoxEnd::Closed);
    if (!said && (!answered || end.partly) && !(apart && end.kind == BoxEnd::NoLongerTrue))
        Log(caption, text, textIn);
    if (apart && end.kind == BoxEnd::Answered)
        return end.pressed;
    if (apart && end.kind == BoxEnd::NoLongerTrue)
        return kIdNoLongerTrue;
    const int answer = DefaultAnswer(style);
    if (answered)
        return answer;
    if (apart && end.kind == BoxEnd::Unanswered)
        std::fprintf(stderr, "No answer came from the box above (%s): the answer taken is %s.\n", end.why.c_str(),
                     AnswerName(answer));
    return answer;
}

} // namespace

std::string MessageBoxText(const std::string& text, TextIn textIn)
{
    bool shortened = false;
    return BoxText(text, textIn, shortened);
}

void EndBoxWithItsAsker()
{
    struct sigaction end { };
    end.sa_handler = [](int) {
        // The box process leads a process group of its own: the box SDL shows from a process of
        // its own goes with it.
        if (::getpgrp() == ::getpid())
            ::kill(0, SIGKILL);
        ::_exit(1);
    };
    sigemptyset(&end.sa_mask);
    for (const int signal : {SIGHUP, SIGTERM, SIGINT})
        ::sigaction(signal, &end, nullptr);
    // Every process this one starts (the one SDL draws the box from) ends with it, however it went.
    static pid_t box = ::getpid();
    box = ::getpid();
    ::pthread_atfork(nullptr, nullptr, [] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != box)
            ::_exit(1);
    });
    const char* asker = std::getenv(kBoxAskerVariable);
    if (!asker)
        return;
    ::prctl(PR_SET_PDEATHSIG, SIGHUP);
    // The asker may be gone before the request above: this process is someone else's child then.
    if (::getppid() != pid_t(Decimal(asker)))
        ::raise(SIGHUP);
}

void ServeBoxProcess()
{
    const char* own = std::getenv(kOwnBoxVariable);
    const char* style = std::getenv(kBoxStyleVariable);
    if (!own || std::strcmp(own, "1") != 0 || !style)
        return;
    EndBoxWithItsAsker();
    // SDL's box takes the encoding of its text from the locale: in C or POSIX it draws nothing
    // past the first letter beyond ASCII. Whatever the player's, it is given one of UTF-8, the
    // text's own (C.UTF-8 is known to every C library and to Xlib).
    ::setenv("LC_ALL", "C.UTF-8", 1);
    SDL_Window* parent = GameWindowAsParent();
    const char* caption = std::getenv(kBoxCaptionVariable);
    const char* given = std::getenv(kBoxTextVariable);
    std::string said, text = given ? given : "";
    const char* display = std::getenv("DISPLAY");
    if (X11Box() && display && *display) {
        // The box's letters as its fonts draw them, its lines as wide as they fit the screen. The
        // font set is the locale's: it is taken here as SDL's box takes it in this process.
        std::setlocale(LC_ALL, "");
        X11BoxFonts fonts;
        std::string why;
        bool partly = false;
        if (!fonts.Open(why))
            said = std::string(kBoxUnshown) + " " + why + "\n";
        else
            text = FitBoxText(text, fonts.Letters(), kBoxTextWidth, partly);
        // The asker puts the whole text on standard error at once, while the box is up.
        if (partly)
            SayToAsker(std::string(kBoxInPart) + "\n");
    }
    // Without a window manager nothing else gives the box the keyboard. The watch starts once SDL
    // has started the process that draws the box.
    if (said.compare(0, std::strlen(kBoxUnshown), kBoxUnshown) != 0) {
        if (X11Box() && WatchForX11Dialog(caption ? caption : "", parent))
            ::pthread_atfork(nullptr, FocusX11DialogWhenMapped, nullptr);
        const long number = Decimal(style);
        said = number < 0 ? std::string(kBoxUnshown) + " its style is no number: " + style + "\n"
                          : ShowSdlBox(caption ? caption : "", text.c_str(), unsigned(number), parent);
    }
    SayToAsker(said);
    ::_exit(0);
}

void MarkMainThread()
{
    std::lock_guard<std::mutex> l(gMutex);
    gMainThread = std::this_thread::get_id();
}

bool IsMainThread()
{
    std::lock_guard<std::mutex> l(gMutex);
    return gMainThread == std::this_thread::get_id();
}

namespace {

// ShowMessage; `said`: the text goes to standard error whatever comes of the box, at once.
int Show(const std::string& caption, const std::string& text, unsigned style, TextIn textIn, bool said,
         const std::function<bool()>& stillTrue)
{
    if (stillTrue && !stillTrue())
        return kIdNoLongerTrue;
    {
        std::lock_guard<std::mutex> l(gMutex);
        if (gRecorder) {
            gRecords.push_back({caption, text, style, textIn});
            return gAnswer != 0 ? gAnswer : DefaultAnswer(style);
        }
    }
    bool standIn = false;
    {
        std::lock_guard<std::mutex> l(gMutex);
        standIn = !gBoxProgram.empty();
    }
    if (said)
        Log(caption, text, textIn);
    // Once the process was asked to end, or its window was closed under a box, nobody is there to
    // answer.
    if (!EndRequested() && !gWindowClosed && IsMainThread() && (standIn || DisplayUp()))
        return ShowBox(caption, text, style, textIn, said, stillTrue);
    if (!said)
        Log(caption, text, textIn);
    return DefaultAnswer(style);
}

} // namespace

int ShowMessage(const std::string& caption, const std::string& text, unsigned style, TextIn textIn)
{
    return Show(caption, text, style, textIn, false, std::function<bool()>());
}

int ShowMessage(const std::string& caption, const std::string& text, unsigned style, TextIn textIn,
                const std::function<bool()>& stillTrue)
{
    return Show(caption, text, style, textIn, false, stillTrue);
}

int ShowAndSayMessage(const std::string& caption, const std::string& text, unsigned style, TextIn textIn)
{
    return Show(caption, text, style, textIn, true, std::function<bool()>());
}

MessageRecorder::MessageRecorder(int answer)
{
    std::lock_guard<std::mutex> l(gMutex);
    mPrevious = gRecorder;
    gRecorder = this;
    gAnswer = answer;
    gRecords.clear();
}

MessageRecorder::~MessageRecorder()
{
    std::lock_guard<std::mutex> l(gMutex);
    gRecorder = mPrevious;
}

std::vector<MessageRecord> MessageRecorder::Records() const
{
    std::lock_guard<std::mutex> l(gMutex);
    return gRecords;
}

void MessageRecorder::Clear()
{
    std::lock_guard<std::mutex> l(gMutex);
    gRecords.clear();
}

void MessageRecorder::SetAnswer(int answer)
{
    std::lock_guard<std::mutex> l(gMutex);
    gAnswer = answer;
}

void SetBoxWaitPause(void (*pause)())
{
    gBoxWaitPause = pause;
}

MessageBoxProgram::MessageBoxProgram(const std::string& program)
{
    std::lock_guard<std::mutex> l(gMutex);
    mPrevious = gBoxProgram;
    gBoxProgram = program;
}

MessageBoxProgram::~MessageBoxProgram()
{
    std::lock_guard<std::mutex> l(gMutex);
    gBoxProgram = mPrevious;
}

} // namespace plat
