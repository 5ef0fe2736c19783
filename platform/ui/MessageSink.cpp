#include "platform/ui/MessageSink.h"

#include "platform/ending/Ending.h"
#include "platform/text/CodePage.h"

#include <SDL.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Where a path starting at `start` (its first word ending at `end`) ends when the words after it
// that hold a '/' are joined to it, as long as the whole fits in width columns; `end` when none is.
size_t PathEnd(const std::string& line, size_t start, size_t end, size_t width)
{
    size_t joined = end;
    for (;;) {
        const size_t next = line.find_first_not_of(' ', joined);
        if (next == std::string::npos)
            return joined;
        const size_t after = std::min(line.find(' ', next), line.size());
        if (line.find('/', next) >= after || Columns(line, start, after) > width)
            return joined;
        joined = after;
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

// SDL's box, the texts in UTF-8, the dialog of `parent` when one is given; the button pressed, or
// -1 when the box could not be shown.
int ShowSdlBox(const char* caption, const char* text, unsigned style, SDL_Window* parent)
{
    const std::vector<SDL_MessageBoxButtonData> buttons = BoxButtons(style);
    const Uint32 flags = (style & 0xF0) == kMbIconError ? SDL_MESSAGEBOX_ERROR
        : (style & 0xF0) == kMbIconWarning              ? SDL_MESSAGEBOX_WARNING
                                                        : SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxData data{flags, parent, caption, text, int(buttons.size()), buttons.data(), nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        return -1;
    return pressed;
}

// Marks a box process started from this program's own file (a program standing in for it is
// left to its own ways).
constexpr const char* kOwnBoxVariable = "QV_MESSAGE_BOX_PROCESS";

#if defined(SDL_VIDEO_DRIVER_X11)

int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The game's window on the X display (marked by plat::MarkX11GameWindow): the asking process's
// own, else any (a second start's box goes with the game already running); 0 when there is none.
// Top-level windows and those a window manager put in its frames are looked at.
unsigned long FindGameWindow(pid_t asker)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    // Windows come and go while the tree is walked: a request on one gone fails harmlessly.
    const auto previous = XSetErrorHandler(IgnoreXError);
    const Atom mark = XInternAtom(display, "QV_GAME_WINDOW", False);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const auto cardinal = [&](::Window w, Atom name, long& value) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display, w, name, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                              &after, &data) == Success &&
            data && format == 32 && count == 1;
        if (found)
            value = *reinterpret_cast<long*>(data);
        if (data)
            XFree(data);
        return found;
    };
    unsigned long own = 0, any = 0;
    std::vector<std::pair<::Window, int>> todo{{DefaultRootWindow(display), 0}};
    while (!todo.empty() && !own) {
        const auto [w, depth] = todo.back();
        todo.pop_back();
        long value = 0;
        if (depth > 0 && cardinal(w, mark, value)) {
            if (cardinal(w, pidAtom, value) && value == asker)
                own = w;
            else if (!any)
                any = w;
            continue;
        }
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (depth < 3 && XQueryTree(display, w, &root, &parent, &children, &count))
            for (unsigned i = 0; i < count; ++i)
                todo.push_back({children[i], depth + 1});
        if (children)
            XFree(children);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return own ? own : any;
}

// The game's window as an SDL window of this process, for the box to be its dialog; null when
// there is none, or it is no X11 display. SDL changes nothing on it that stays: it takes it as
// it is and never destroys it.
SDL_Window* GameWindowAsParent(pid_t asker)
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && std::strcmp(driver, "x11") != 0)
        return nullptr;
    const unsigned long game = FindGameWindow(asker);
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
    // A window gone meanwhile ends this process through Xlib's error handler: no box, no answer,
    // as when its game is gone.
    return SDL_CreateWindowFrom(reinterpret_cast<const void*>(game));
}

#else

SDL_Window* GameWindowAsParent(pid_t)
{
    return nullptr;
}

#endif

// A process started to show one box does only that, before anything else of the program runs: it
// shows the box its environment holds, writes the answer and ends.
[[maybe_unused]] const bool gServedOneBox = [] {
    const char* own = std::getenv(kOwnBoxVariable);
    const char* style = std::getenv(kBoxStyleVariable);
    if (!own || std::strcmp(own, "1") != 0 || !style)
        return false;
    EndBoxWithItsAsker();
    const char* asker = std::getenv(kBoxAskerVariable);
    SDL_Window* parent = GameWindowAsParent(asker ? pid_t(std::atol(asker)) : 0);
    const char* caption = std::getenv(kBoxCaptionVariable);
    const char* text = std::getenv(kBoxTextVariable);
    const int pressed =
        ShowSdlBox(caption ? caption : "", text ? text : "", unsigned(std::strtoul(style, nullptr, 10)), parent);
    if (pressed >= 0) {
        const std::string line = std::to_string(pressed) + "\n";
        const ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
        (void)written;
    }
    ::_exit(0);
}();

// The running image's own file, even when its name has been replaced since it started.
constexpr const char* kOwnFile = "/proc/self/exe";
// The program boxes are shown by instead, while one is set (MessageBoxProgram).
std::string gBoxProgram;

bool IsBoxVariable(const char* entry)
{
    for (const char* name :
         {kOwnBoxVariable, kBoxStyleVariable, kBoxCaptionVariable, kBoxTextVariable, kBoxAskerVariable}) {
        const size_t n = std::strlen(name);
        if (std::strncmp(entry, name, n) == 0 && entry[n] == '=')
            return true;
    }
    return false;
}

// Starts a box process in a process group of its own, with this process's environment and the
// box, its standard output going to `out`; 0 when it could not be started.
pid_t StartBoxProcess(const std::string& program, const std::string& caption, const std::string& text, unsigned style,
                      int out)
{
    std::vector<std::string> box{
        std::string(kBoxStyleVariable) + "=" + std::to_string(style), std::string(kBoxCaptionVariable) + "=" + caption,
        std::string(kBoxTextVariable) + "=" + text, std::string(kBoxAskerVariable) + "=" + std::to_string(::getpid())};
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

// The box shown by a process of its own, which a request to end takes away; false when no such
// process could be started.
bool ShowBoxInOwnProcess(const std::string& program, const std::string& caption, const std::string& text,
                         unsigned style, int& answer)
{
    int answers[2];
    if (::pipe2(answers, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = StartBoxProcess(program, caption, text, style, answers[1]);
    ::close(answers[1]);
    if (pid == 0) {
        ::close(answers[0]);
        return false;
    }
    answer = -1;
    if (WaitForReadingUnlessEndRequested(answers[0])) {
        std::string said;
        char bytes[32];
        ssize_t n;
        while (said.size() < 64 && ((n = ::read(answers[0], bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR)))
            if (n > 0)
                said.append(bytes, size_t(n));
        if (!said.empty() && std::isdigit(static_cast<unsigned char>(said[0])))
            answer = std::atoi(said.c_str());
    }
    ::close(answers[0]);
    // The box and whatever it started go, answered or not (SDL shows it from a process of its own).
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return true;
}

// The lines kept of a text too long for the box: the first ones, and the last ones after the marker.
constexpr size_t kHeadLines = 12, kTailLines = kMessageBoxLines - kHeadLines - 1;

// MessageBoxText; `shortened` tells whether lines were left out.
std::string BoxText(const std::string& narrowOrUtf8, TextIn textIn, bool& shortened)
{
    const std::string text = textIn == TextIn::Utf8 ? WellFormedUtf8(narrowOrUtf8) : CodePageToUtf8(narrowOrUtf8);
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
    const size_t lines = size_t(std::count(wrapped.begin(), wrapped.end(), '\n')) + 1;
    shortened = lines > kMessageBoxLines;
    if (shortened) {
        size_t headEnd = 0, tailStart = wrapped.size();
        for (size_t i = 0; i < kHeadLines; ++i)
            headEnd = wrapped.find('\n', headEnd) + 1;
        for (size_t i = 0; i < kTailLines; ++i)
            tailStart = wrapped.rfind('\n', tailStart - 1);
        const std::string marker =
            "[... " + std::to_string(lines - kHeadLines - kTailLines) + " more lines: see standard error ...]";
        wrapped = wrapped.substr(0, headEnd) + marker + wrapped.substr(tailStart);
    }
    return wrapped;
}

void Log(const std::string& caption, const std::string& text, TextIn textIn)
{
    std::fprintf(stderr, "[%s] %s\n", CodePageToUtf8(caption).c_str(),
                 (textIn == TextIn::Utf8 ? text : CodePageToUtf8(text)).c_str());
}

int ShowBox(const std::string& caption, const std::string& text, unsigned style, TextIn textIn)
{
    std::string program;
    {
        std::lock_guard<std::mutex> l(gMutex);
        program = gBoxProgram.empty() ? std::string(kOwnFile) : gBoxProgram;
    }
    bool shortened = false;
    const std::string c = CodePageToUtf8(caption.substr(0, kMessageBoxColumns)), t = BoxText(text, textIn, shortened);
    // The box shows part of it: the whole goes here.
    if (shortened)
        Log(caption, text, textIn);
    // The player's answer is awaited, however long the process has left to end.
    ProcessEndHold hold;
    // As SDL does around a box of its own: the keys held go up, the pointer is free for the box,
    // and the window that had the keyboard comes to the front again after it.
    const bool video = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    SDL_Window* focus = video ? SDL_GetKeyboardFocus() : nullptr;
    const SDL_bool relative = video ? SDL_GetRelativeMouseMode() : SDL_FALSE;
    const int cursor = video ? SDL_ShowCursor(SDL_ENABLE) : SDL_ENABLE;
    if (video) {
        SDL_CaptureMouse(SDL_FALSE);
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_ResetKeyboard();
    }
    int pressed = -1;
    const bool apart = ShowBoxInOwnProcess(program, c, t, style, pressed);
    if (video) {
        if (focus)
            SDL_RaiseWindow(focus);
        SDL_ShowCursor(cursor);
        SDL_SetRelativeMouseMode(relative);
    }
    if (pressed >= 0)
        return pressed;
    if ((EndRequested() || !apart) && !shortened)
        Log(caption, text, textIn);
    return DefaultAnswer(style);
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
    const char* asker = std::getenv(kBoxAskerVariable);
    if (!asker)
        return;
    ::prctl(PR_SET_PDEATHSIG, SIGHUP);
    // The asker may be gone before the request above: this process is someone else's child then.
    if (::getppid() != pid_t(std::atol(asker)))
        ::raise(SIGHUP);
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

int ShowMessage(const std::string& caption, const std::string& text, unsigned style, TextIn textIn)
{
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
    // Once the process was asked to end, nobody is there to answer.
    if (!EndRequested() && IsMainThread() && (standIn || DisplayUp()))
        return ShowBox(caption, text, style, textIn);
    Log(caption, text, textIn);
    return DefaultAnswer(style);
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
