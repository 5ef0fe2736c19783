#include "platform/ui/MessageSink.h"

#include "platform/ending/Ending.h"
#include "platform/text/CodePage.h"

#include <SDL.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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

// The part of a word that fits in room columns, broken after its last '/' or '\\' there; 0 when
// none is (a lone separator first is no part worth a line).
size_t PathPart(const std::string& word, size_t room)
{
    if (room < 2)
        return 0;
    const size_t at = word.find_last_of("/\\", std::min(room, word.size()) - 1);
    return at == std::string::npos || at == 0 ? 0 : at + 1;
}

// One line of the text (no '\n'), wrapped at width columns. Blanks at a break go; blanks at the
// start of the line and between words on one line stay.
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
        const size_t end = std::min(line.find(' ', pos), line.size());
        std::string rest = line.substr(pos, end - pos);
        pos = std::min(line.find_first_not_of(' ', end), line.size());
        for (;;) {
            const size_t g = word ? gap : 0;
            if (col + g + rest.size() <= width) {
                out.append(g, ' ');
                out += rest;
                col += g + rest.size();
                word = true;
                break;
            }
            if (rest.size() <= width) {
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
                out.append(rest, 0, width);
                rest.erase(0, width);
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

// SDL's box, the texts in UTF-8; the button pressed, or -1 when the box could not be shown.
int ShowSdlBox(const char* caption, const char* text, unsigned style)
{
    const std::vector<SDL_MessageBoxButtonData> buttons = BoxButtons(style);
    const Uint32 flags = (style & 0xF0) == kMbIconError ? SDL_MESSAGEBOX_ERROR
        : (style & 0xF0) == kMbIconWarning              ? SDL_MESSAGEBOX_WARNING
                                                        : SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxData data{flags, nullptr, caption, text, int(buttons.size()), buttons.data(), nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        return -1;
    return pressed;
}

// Marks a box process started from this program's own file (a program standing in for it is
// left to its own ways).
constexpr const char* kOwnBoxVariable = "QV_MESSAGE_BOX_PROCESS";

// A process started to show one box does only that, before anything else of the program runs: it
// shows the box its environment holds, writes the answer and ends.
[[maybe_unused]] const bool gServedOneBox = [] {
    const char* own = std::getenv(kOwnBoxVariable);
    const char* style = std::getenv(kBoxStyleVariable);
    if (!own || std::strcmp(own, "1") != 0 || !style)
        return false;
    const char* caption = std::getenv(kBoxCaptionVariable);
    const char* text = std::getenv(kBoxTextVariable);
    const int pressed =
        ShowSdlBox(caption ? caption : "", text ? text : "", unsigned(std::strtoul(style, nullptr, 10)));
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
    for (const char* name : {kOwnBoxVariable, kBoxStyleVariable, kBoxCaptionVariable, kBoxTextVariable}) {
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
    std::vector<std::string> box{std::string(kBoxStyleVariable) + "=" + std::to_string(style),
                                 std::string(kBoxCaptionVariable) + "=" + caption,
                                 std::string(kBoxTextVariable) + "=" + text};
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
    // Nothing of this process stays open in the box's (a lock held, a file being written).
    const bool ready = posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO) == 0 &&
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

void Log(const std::string& caption, const std::string& text)
{
    std::fprintf(stderr, "[%s] %s\n", CodePageToUtf8(caption).c_str(), CodePageToUtf8(text).c_str());
}

int ShowBox(const std::string& caption, const std::string& text, unsigned style)
{
    std::string program;
    {
        std::lock_guard<std::mutex> l(gMutex);
        program = gBoxProgram.empty() ? std::string(kOwnFile) : gBoxProgram;
    }
    const std::string c = CodePageToUtf8(caption), t = MessageBoxText(text);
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
    if (!apart)
        pressed = ShowSdlBox(c.c_str(), t.c_str(), style);
    if (pressed >= 0)
        return pressed;
    if (EndRequested())
        Log(caption, text);
    return DefaultAnswer(style);
}

} // namespace

std::string MessageBoxText(const std::string& text)
{
    // Wrapped while still narrow, where each byte is one character: a break never falls inside
    // the bytes that one character takes in UTF-8.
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
    return CodePageToUtf8(wrapped);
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

int ShowMessage(const std::string& caption, const std::string& text, unsigned style)
{
    {
        std::lock_guard<std::mutex> l(gMutex);
        if (gRecorder) {
            gRecords.push_back({caption, text, style});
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
        return ShowBox(caption, text, style);
    Log(caption, text);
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
