// The game on a desktop as a person meets it: a virtual X server (Xvfb, 1280 x 1024) of its own,
// the real game process on a fresh home, and real pointer events sent through the X server
// (XTest) where the menu's buttons are drawn. Their places are computed from the templates and
// the button pictures of the built data, through the mapping of the picture into the window:
// scaled (1.6 in full screen) and centred.
//
//     desktop_test --game PROGRAM --data DIR --out DIR [--wrong-clicks]
//     desktop_test --focus-requests
//     desktop_test --x-errors
//     desktop_test --box-process --out DIR
//     desktop_test --box-text --out DIR
//     desktop_test --i3-boxes --game PROGRAM --data DIR --out DIR
//
// Without a window manager: a first start is in full screen and covers the screen, with black
// bands above and below the picture; a click where "Options" is drawn opens the options dialog,
// its button closes it (while the pointer rests there, Scores below it is the one button lit),
// "Exit" ends the game with status 0. Before Exit, a question answered in a nested loop (a new
// profile's name, cancelled) leaves the button that asked unlit, and the pointer moved from
// Options into the black band leaves nothing lit. The same in a window, where the focus is first
// given to another window: the click on Options gives the game the focus and counts; then a
// second start with the options dialog open and the focus elsewhere gives the running game the
// focus, so Escape closes the dialog; a second start from another session, which cannot reach
// it, says in a box that the game is already running, and SIGTERM ends it as the box's OK would
// (status 0); the pointer off the window leaves nothing lit; last, another from another session
// waits in that box, which has the keyboard and takes it back when the window that had it goes,
// until the running game's window is destroyed: the box goes and that start goes into the game. Then a new player starts a first
// game in a window (Play, a profile made and chosen in the profile and name dialogs), and another
// client destroys the game's window: the game ends by itself within seconds with status 0 as from
// its close button, writes no crash report and no "X error" line, and the game in play is saved;
// so does a game whose window another client moves and destroys at once, so that the game reads
// of the move when its window is gone.
// The same game in play shows a box of its own (the video statistics of the debug keys): while
// it is up the game's window repaints what another window covered and answers the window
// manager's ping, the box takes the keyboard and Enter answers it, and the game's window gets the
// keyboard back; a second box goes, with what draws it, when its process is killed, and the game
// goes on; with a third one up, SIGTERM ends the game, saved. A box for an option the game does
// not know ends on SIGTERM as its OK would.
// Then under openbox: a window opens where the last run left it (the question and the pointer off
// the window; then, started again, the click while inactive and the second start), full screen
// covers the screen again (the pointer in the band), and a window destroyed in play ends its game
// as without a window manager: in full screen with its box up, and in full screen with no box,
// minimized and restored first; the full-screen game, once in play, whose window is closed as openbox closes it
// (WM_DELETE_WINDOW) while its box is up saves and ends too, its box gone. Last, the X server ends
// under a game showing its menu: the game ends at once.
// Every step is waited for by polling the screen, the windows or the process, with a deadline;
// nothing is expected after a fixed sleep. A screenshot of each step goes to the output folder.
//
// A window is clicked once it has settled (under openbox, in its frame; openbox itself is
// waited for until it manages windows), and never after it moved. A button is live when the
// pointer over it changes the picture inside the button only. Each click is judged by the screen
// it brings, compared with the screen before it: the options dialog changes the picture inside
// its place only, and its button brings back the menu's very pixels. A click that brought
// nothing fails on its own: the screen stayed as it was and the button meant still reacts to the
// pointer, which the game shows only once it has handled the click. --wrong-clicks tests these
// judgements: clicks meant for Options are sent to an empty place and to Scores, and each must
// fail with its own message. --focus-requests checks, without the game, how the focus is given
// to a window without a window manager when a request fails. --x-errors checks, without the game,
// which X errors the game names once its window was destroyed by another client: all but SDL's
// look at that window. --i3-boxes runs the game full screen
// under i3: its own box and a second start's are seen over it (viewable, stacked above it, their
// grey on the screen) and Enter answers them; then, in play, its window is closed as i3 closes it
// while its box is up, and a second game's is destroyed under its box: each saves and ends with
// status 0, its box gone. --box-process shows a real box of 200 KB of text
// through the message sink, as the game does: it fits an 800 x 600 screen and ends with the
// process that asked for it, on SIGTERM and on SIGKILL. --box-text shows real boxes of texts
// beyond ASCII under several locales: each is drawn the same whatever the locale, a letter no font
// of the box has as the stand-in, and a line of wide letters within an 800 x 600 screen.
#include "common/TestFiles.h"
#include "common/TestPictures.h"
#include "platform/ending/Ending.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/MessageSink.h"
#include "platform/window/Window.h"
#include "platform/window/X11Errors.h"
#include "platform/window/X11Placement.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <tinyxml.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kScreenW = 1280, kScreenH = 1024;
constexpr int kPictureW = 800, kPictureH = 600;
// Deadlines: the sanitized game on a loaded machine starts in seconds, rarely in a minute.
constexpr int kStartMs = 180000, kStepMs = 60000, kHoverMs = 5000;
// A game told to end (its window destroyed) saves and ends within seconds; this leaves room for a
// loaded machine.
constexpr int kEndMs = 20000;
// A picture held this long unchanged is taken as drawn (no hover fading, no dialog half drawn);
// a window in one place for this many polls (100 ms apart) as settled.
constexpr int kStillMs = 250, kSettledPolls = 5;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    std::string Text() const
    {
        return std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(x) + "," + std::to_string(y);
    }
};

struct Point {
    int x = 0, y = 0;
};

// The rectangle with a margin around it: the edge pixels of a place in the picture are shared
// with their neighbours once the picture is scaled.
Rect Grown(const Rect& r, int margin)
{
    return Rect{r.x - margin, r.y - margin, r.w + 2 * margin, r.h + 2 * margin};
}

std::vector<std::string> gFailures;
std::string gOut;

void Fail(const std::string& what)
{
    std::printf("FAILED: %s\n", what.c_str());
    std::fflush(stdout);
    gFailures.push_back(what);
}

uint64_t NowMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Pause(int ms)
{
    usleep(useconds_t(ms) * 1000);
}

// Polls until done() holds or the deadline passes.
bool WaitFor(int deadlineMs, const std::function<bool()>& done, int everyMs = 20)
{
    const uint64_t end = NowMs() + uint64_t(deadlineMs);
    for (;;) {
        if (done())
            return true;
        if (NowMs() > end)
            return false;
        Pause(everyMs);
    }
}

// ------------------------------------------------------------------------ processes

// Starts the program in `dir` with the environment changed by `env`; its standard error goes to
// `errFile` when one is named.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& dir = std::string(), int keepFd = -1, const std::string& errFile = std::string())
{
    std::vector<std::string> envText;
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq)
            all[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    for (const auto& kv : env)
        all[kv.first] = kv.second;
    for (const auto& kv : all)
        envText.push_back(kv.first + "=" + kv.second);
    std::vector<char*> args, envs;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envText)
        envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // A test that dies leaves no server, window manager or game holding its output open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(126);
        if (!errFile.empty()) {
            const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0)
                _exit(126);
        }
        // Only what the child needs stays open.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                close(fd);
        execvpe(args[0], args.data(), envs.data());
        _exit(127);
    }
    return pid;
}

// Waits for the process to end; its status, or -1 when it did not end in time.
int WaitExit(pid_t pid, int deadlineMs)
{
    int status = -1;
    bool ended = WaitFor(deadlineMs, [&] {
        int s = 0;
        if (waitpid(pid, &s, WNOHANG) == pid) {
            status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            return true;
        }
        return false;
    });
    return ended ? status : -1;
}

// Polls until `came` holds or the process ends (its status goes to `ended`, and -1 to `pid`);
// false when neither happened before the deadline.
bool WaitWhileRunning(pid_t& pid, int& ended, int deadlineMs, const std::function<bool()>& came)
{
    return WaitFor(
        deadlineMs,
        [&] {
            int s = 0;
            if (waitpid(pid, &s, WNOHANG) == pid) {
                ended = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
                pid = -1;
                return true;
            }
            return came();
        },
        50);
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (WaitExit(pid, 5000) == -1) {
        kill(pid, SIGKILL);
        WaitExit(pid, 5000);
    }
}

// ------------------------------------------------------------------------ the X server

struct XServer {
    pid_t pid = -1;
    std::string name;
    Display* display = nullptr;

    bool Start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        // The server picks a free display number and writes it to the pipe once it listens.
        pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                     std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24", "-nolisten", "tcp"},
                    {}, std::string(), fds[1]);
        close(fds[1]);
        std::string number;
        const uint64_t end = NowMs() + 30000;
        while (NowMs() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) > 0) {
                char c;
                ssize_t n = read(fds[0], &c, 1);
                if (n <= 0 || c == '\n')
                    break;
                number += c;
            }
        }
        close(fds[0]);
        if (number.empty())
            return false;
        name = ":" + number;
        // Windows come and go while the tree is walked: a request on one already gone fails,
        // which is no fault of the test (the default handler would end it).
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay(name.c_str());
        return display != nullptr;
    }

    ~XServer()
    {
        if (display)
            XCloseDisplay(display);
        Stop(pid);
    }

    Window Root() const { return DefaultRootWindow(display); }

    // The screen's pixels in the rectangle, as 0x00RRGGBB.
    std::vector<uint32_t> Grab(const Rect& r) const
    {
        std::vector<uint32_t> out;
        XImage* img = XGetImage(display, Root(), r.x, r.y, unsigned(r.w), unsigned(r.h), AllPlanes, ZPixmap);
        if (!img)
            return out;
        out.resize(size_t(r.w) * size_t(r.h));
        // The whole picture is grabbed many times a step: its rows are read directly when they
        // hold 32-bit pixels.
        const bool direct = img->bits_per_pixel == 32 && img->byte_order == LSBFirst;
        for (int y = 0; y < r.h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(img->data + size_t(y) * size_t(img->bytes_per_line));
            for (int x = 0; x < r.w; ++x)
                out[size_t(y) * size_t(r.w) + size_t(x)] =
                    (direct ? row[x] : uint32_t(XGetPixel(img, x, y))) & 0xFFFFFFu;
        }
        XDestroyImage(img);
        return out;
    }

    void Screenshot(const std::string& name) const
    {
        std::vector<uint32_t> all = Grab(Rect{0, 0, kScreenW, kScreenH});
        if (all.empty() || !qvtest::WritePng(gOut + "/" + name + ".png", all.data(), kScreenW, kScreenH, true))
            Fail("screenshot " + name + " not written");
    }

    void Move(Point p) const
    {
        XTestFakeMotionEvent(display, -1, p.x, p.y, CurrentTime);
        XSync(display, False);
    }

    void Click(Point p) const
    {
        Move(p);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    }

    void Key(KeySym key) const
    {
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    }

    // Keys held down together, then let go in the reverse order (Ctrl+Alt+D).
    void Chord(const std::vector<KeySym>& keys) const
    {
        for (KeySym key : keys)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), False, CurrentTime);
        XSync(display, False);
    }

    // The 32-bit items of a window's property; none when it has no such property.
    std::vector<long> Items(Window w, const char* name, Atom type) const
    {
        Atom actual;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> items;
        if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 32, False, type, &actual, &format,
                               &count, &after, &data) == Success &&
            data) {
            if (format == 32)
                items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
            XFree(data);
        }
        return items;
    }

    // The first mapped window for which `is` holds, searched below the frames of a window
    // manager; 0 when there is none yet.
    Window FindMapped(const std::function<bool(Window)>& is) const
    {
        std::function<Window(Window)> search = [&](Window w) -> Window {
            XWindowAttributes a;
            if (is(w) && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable)
                return w;
            Window root, parent, *children = nullptr;
            unsigned n = 0;
            Window found = 0;
            if (XQueryTree(display, w, &root, &parent, &children, &n)) {
                for (unsigned i = 0; i < n && !found; ++i)
                    found = search(children[i]);
                if (children)
                    XFree(children);
            }
            return found;
        };
        return search(Root());
    }

    // The top-level window of the process that is mapped; 0 when there is none yet.
    Window WindowOf(pid_t pid) const
    {
        return FindMapped([&](Window w) {
            const std::vector<long> value = Items(w, "_NET_WM_PID", XA_CARDINAL);
            return value.size() == 1 && value[0] == pid;
        });
    }

    // A message box on the screen: a mapped window of the dialog kind (a box tells no process).
    Window BoxWindow() const
    {
        const long dialog = long(XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False));
        return FindMapped([&](Window w) {
            const std::vector<long> kinds = Items(w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
            return std::find(kinds.begin(), kinds.end(), dialog) != kinds.end();
        });
    }

    // The window's client area on the screen.
    Rect ClientRect(Window w) const
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, w, &a))
            return Rect{};
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, w, Root(), 0, 0, &x, &y, &child);
        return Rect{x, y, a.width, a.height};
    }

    // Whether a window manager has put the window in a frame of its own.
    bool Framed(Window w) const
    {
        Window root, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &n))
            return false;
        if (children)
            XFree(children);
        return parent != root;
    }

    bool HasFocus(Window w) const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus == w;
    }

    // A small window of the test's own in the screen's corner (`w`, or a new one), raised and given
    // the input focus: the game's window is then inactive, as when the player works in another
    // program.
    Window FocusElsewhere(Window w = 0) const
    {
        if (!w)
            w = XCreateSimpleWindow(display, Root(), kScreenW - 60, kScreenH - 60, 50, 50, 0, 0, 0);
        XMapRaised(display, w);
        XSync(display, False);
        WaitFor(kStepMs, [&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
        });
        XSetInputFocus(display, w, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        return w;
    }

    bool HasWindowManager() const
    {
        Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = XGetWindowProperty(display, Root(), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                                        &data) == Success &&
            data && count == 1;
        if (data)
            XFree(data);
        return found;
    }
};

// ------------------------------------------------------------------------ the game's layout

struct Layout {
    // "template/id" for the buttons, "template" for the templates' own places, in picture pixels
    std::map<std::string, Rect> widgets;
};

// The size of one state of a button picture: a PNG's width (bytes 16..19) over its four states.
bool ButtonSize(const std::string& png, int& w, int& h)
{
    std::ifstream f(png, std::ios::binary);
    unsigned char b[24];
    if (!f.read(reinterpret_cast<char*>(b), 24))
        return false;
    w = int((b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19]) / 4;
    h = int((b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23]);
    return w > 0 && h > 0;
}

bool ReadLayout(const std::string& data, Layout& out)
{
    int bw = 0, bh = 0, sw = 0, sh = 0;
    if (!ButtonSize(data + "/images/gui/button.png", bw, bh) ||
        !ButtonSize(data + "/images/gui/button_small.png", sw, sh))
        return false;
    for (const char* file : {"menu.xml", "options.xml", "profile.xml"}) {
        TiXmlDocument doc;
        if (!doc.LoadFile((data + "/templates/" + file).c_str()))
            return false;
        for (TiXmlElement* t = doc.RootElement()->FirstChildElement(); t; t = t->NextSiblingElement()) {
            int tx = 0, ty = 0, tw = 0, th = 0;
            t->QueryIntAttribute("x", &tx);
            t->QueryIntAttribute("y", &ty);
            t->QueryIntAttribute("width", &tw);
            t->QueryIntAttribute("height", &th);
            if (const char* id = t->Attribute("id"))
                out.widgets[id] = Rect{tx, ty, tw, th};
            for (TiXmlElement* c = t->FirstChildElement("button_widget"); c;
                 c = c->NextSiblingElement("button_widget")) {
                const char* id = c->Attribute("id");
                const char* style = c->Attribute("inherite");
                if (!id || !style)
                    continue;
                int x = 0, y = 0;
                c->QueryIntAttribute("x", &x);
                c->QueryIntAttribute("y", &y);
                const bool small = std::string(style) == "style_small_button";
                out.widgets[std::string(t->Attribute("id")) + "/" + id] =
                    Rect{tx + x, ty + y, small ? sw : bw, small ? sh : bh};
            }
        }
    }
    return true;
}

// Where the picture lies in a client area: scaled to fit with its aspect kept, centred.
struct Mapping {
    Rect client, place;

    explicit Mapping(const Rect& c) : client(c)
    {
        int w = c.w, h = kPictureH * c.w / kPictureW;
        if (h > c.h) {
            h = c.h;
            w = kPictureW * c.h / kPictureH;
        }
        place = Rect{(c.w - w) / 2, (c.h - h) / 2, w, h};
    }

    // The screen point over the middle of a picture pixel.
    Point At(int px, int py) const
    {
        return Point{client.x + place.x + (2 * px + 1) * place.w / (2 * kPictureW),
                     client.y + place.y + (2 * py + 1) * place.h / (2 * kPictureH)};
    }

    Rect Area(const Rect& r) const
    {
        Point a = At(r.x, r.y), b = At(r.x + r.w - 1, r.y + r.h - 1);
        return Rect{a.x, a.y, b.x - a.x + 1, b.y - a.y + 1};
    }
};

// Where the pointer goes to hover a button (its left end), and the part of it watched for the
// change (its right end, clear of any cursor picture).
struct Hover {
    Point over;
    Rect watch;
};

Hover HoverOf(const Mapping& m, const Rect& button)
{
    return Hover{m.At(button.x + 6, button.y + button.h / 2),
                 m.Area(Rect{button.x + button.w / 2 + 8, button.y + 4, button.w / 2 - 12, button.h - 8})};
}

// ------------------------------------------------------------------------ one game run

struct Home {
    std::string root;

    Home()
    {
        char pattern[] = "/tmp/qv-desktop-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "";
    }
    ~Home()
    {
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
    std::map<std::string, std::string> Env(const std::string& display) const
    {
        return {
            {"HOME", root},
            {"XDG_CONFIG_HOME", root + "/config"},
            {"XDG_DATA_HOME", root + "/data"},
            {"XDG_CACHE_HOME", root + "/cache"},
            {"XDG_RUNTIME_DIR", root},
            {"DISPLAY", display},
            {"SDL_VIDEODRIVER", "x11"},
            {"SDL_AUDIODRIVER", "dummy"},
            // The X and D-Bus client libraries keep allocations until the process ends.
            {"ASAN_OPTIONS", std::string(getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "") + ":detect_leaks=0"}};
    }
    bool SetScreenMode(int mode) const
    {
        plat::RegistryStore store(root + "/config/quorvanta/registry");
        uint8_t bytes[4] = {uint8_t(mode), 0, 0, 0};
        return store.WriteValue(plat::HKEY_CURRENT_USER, "SOFTWARE\\Tolmerry Interactive\\Qvt", "ScreenMode",
                                plat::REG_DWORD, bytes, 4);
    }
};

void CheckBands(const XServer& x, const std::string& label);

// The picture's part of the screen at one moment.
using Pixels = std::vector<uint32_t>;

// What a click brought: what was awaited, nothing at all, or something else; or it was not
// made, the window having moved.
enum class Came { Awaited, Nothing, Other, Moved };

std::string WhatCame(const std::string& label, Came came, const std::string& button, const std::string& awaited)
{
    if (came == Came::Nothing)
        return label + ": a click on " + button +
            " brought nothing: the screen stayed as it was and the button still reacts to the pointer";
    return label + ": a click on " + button + " did not bring " + awaited;
}

// Waits for a message box of the process on the screen; a failure of its own when none came, or
// the process ended first.
bool WaitForBox(const XServer& x, pid_t& pid, const std::string& label)
{
    int ended = -1;
    const bool shown = WaitWhileRunning(pid, ended, kStartMs, [&] { return x.BoxWindow() != 0; });
    x.Screenshot(label + "-box");
    if (ended != -1)
        Fail(label + ": the process ended (status " + std::to_string(ended) + ") without showing its box");
    else if (!shown)
        Fail(label + ": no box came");
    return shown && ended == -1;
}

// SIGTERM while the process shows a box: the box goes, and the process ends within seconds with
// `expected`; a failure of its own otherwise.
bool EndsOnSignalUnderItsBox(const XServer& x, pid_t& pid, const std::string& label, int expected)
{
    kill(pid, SIGTERM);
    const int status = WaitExit(pid, kEndMs);
    if (status != -1)
        pid = -1;
    const bool boxGone = WaitFor(kStepMs, [&] { return x.BoxWindow() == 0; });
    x.Screenshot(label + "-ended");
    if (status == -1)
        Fail(label + ": the process did not end within " + std::to_string(kEndMs / 1000) +
             " s of SIGTERM while its box was open");
    else if (status != expected)
        Fail(label + ": the process ended with status " + std::to_string(status) + " on SIGTERM under its box");
    if (!boxGone)
        Fail(label + ": the box stayed on the screen after SIGTERM");
    return status == expected && boxGone;
}

// The steps of one run besides opening and closing the options dialog and Exit.
struct RunSteps {
    bool fullScreen = false;
    // The focus goes to another window before the click on Options: the click must give the
    // game's window the focus (under a window manager, the manager does) and count as well.
    bool inactive = false;
    bool question = false;
    bool outside = false;
    // A second start with the same home (the game program and data folder are given).
    const Home* secondStartHome = nullptr;
    // And one from another session, which cannot reach the running game.
    bool otherSession = false;
    // At last another from another session waits in its box while the game runs, and goes into
    // the game once that has ended (in place of Exit).
    bool secondStartWaits = false;
    std::string game, data;
    // Exit ends the game at last; otherwise it is left at its menu.
    bool exit = true;
};

struct Run {
    Run(const XServer& server, const Layout& l, const std::string& name) : x(server), layout(l), label(name) { }

    const XServer& x;
    const Layout& layout;
    std::string label;
    pid_t pid = -1;
    Window window = 0;
    Rect client;
    // Where the game's standard error goes; empty: where the test's goes.
    std::string errFile;

    ~Run()
    {
        Stop(pid);
        if (other)
            XDestroyWindow(x.display, other);
        // Kept with the screenshots.
        if (!errFile.empty()) {
            std::error_code ec;
            std::filesystem::copy_file(errFile, gOut + "/" + label + ".err",
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
    }

    bool Start(const std::string& game, const std::string& data, const Home& home,
               const std::map<std::string, std::string>& extra = {})
    {
        std::map<std::string, std::string> env = home.Env(x.name);
        for (const auto& kv : extra)
            env[kv.first] = kv.second;
        pid = Spawn({game}, env, data, -1, errFile);
        int ended = -1;
        if (!WaitWhileRunning(pid, ended, kStartMs, [&] { return (window = x.WindowOf(pid)) != 0; }) || ended != -1) {
            Fail(label +
                 (ended != -1 ? ": the game ended (status " + std::to_string(ended) + ") before its window appeared"
                              : ": no window of the game appeared"));
            return false;
        }
        return true;
    }

    // The client area once the window has settled: in a frame when a window manager runs (one
    // still starting takes a mapped window over later, and moves it), and in one place for
    // several polls in a row.
    bool Settle()
    {
        const bool managed = x.HasWindowManager();
        Rect last{-1, -1, -1, -1};
        int polls = 0;
        const bool settled = WaitFor(
            kStepMs,
            [&] {
                const Rect now = x.ClientRect(window);
                polls = now == last && (!managed || x.Framed(window)) ? polls + 1 : 0;
                last = now;
                return polls >= kSettledPolls;
            },
            100);
        client = last;
        map = Mapping(client);
        if (!settled)
            Fail(label + ": the window did not settle" + (managed ? " in a frame of the window manager" : "") +
                 " (last " + last.Text() + ")");
        return settled;
    }

    // Whether the window is still where it settled; a failure of its own when not.
    bool InPlace() const
    {
        const Rect now = x.ClientRect(window);
        if (!(now == client))
            Fail(label + ": the window moved from " + client.Text() + " to " + now.Text() + " after it had settled");
        return now == client;
    }

    Rect Widget(const std::string& name) const
    {
        auto it = layout.widgets.find(name);
        return it == layout.widgets.end() ? Rect{} : it->second;
    }

    Point Middle(const Rect& r) const { return map.At(r.x + r.w / 2, r.y + r.h / 2); }

    // Where the pointer rests between steps: on no button and outside every dialog.
    Point Away() const { return map.At(40, 570); }

    Pixels Grab() const { return x.Grab(map.Area(Rect{0, 0, kPictureW, kPictureH})); }

    // The picture with the pointer away once it has held still; empty when it never did.
    Pixels Still() const
    {
        x.Move(Away());
        Pixels last = Grab(), still;
        uint64_t since = NowMs();
        // The whole picture is large: polled less often than a small part.
        WaitFor(
            kHoverMs,
            [&] {
                Pixels now = Grab();
                if (now != last) {
                    last = std::move(now);
                    since = NowMs();
                } else if (NowMs() - since >= uint64_t(kStillMs)) {
                    still = std::move(last);
                    return true;
                }
                return false;
            },
            50);
        return still;
    }

    // Whether two pictures agree outside a place (in picture pixels), or inside it.
    bool Agree(const Pixels& a, const Pixels& b, const Rect& place, bool inside) const
    {
        const Rect all = map.Area(Rect{0, 0, kPictureW, kPictureH}), hole = map.Area(place);
        for (int row = 0; row < all.h; ++row)
            for (int col = 0; col < all.w; ++col) {
                const int sx = all.x + col, sy = all.y + row;
                const bool in = sx >= hole.x && sx < hole.x + hole.w && sy >= hole.y && sy < hole.y + hole.h;
                const size_t i = size_t(row) * size_t(all.w) + size_t(col);
                if (in == inside && a[i] != b[i])
                    return false;
            }
        return true;
    }

    // A button is live when the pointer coming over it changes the picture inside the button
    // and nowhere else, and leaving it brings the still picture back. (A screen still being
    // drawn, or a window being moved, changes more.) The still picture goes to `look`.
    bool Live(const Rect& button, Pixels* look = nullptr) const
    {
        const Pixels calm = Still();
        if (calm.empty())
            return false;
        x.Move(HoverOf(map, button).over);
        Pixels hovered;
        const Rect place = Grown(button, 2);
        if (!WaitFor(
                kHoverMs, [&] { return !Agree(hovered = Grab(), calm, place, true); }, 50) ||
            !Agree(hovered, calm, place, false) || Still() != calm)
            return false;
        if (look)
            *look = calm;
        return true;
    }

    // Whether the button's look changes once the pointer is over it (the pointer stays there).
    bool Reacts(const Rect& button) const
    {
        const Hover h = HoverOf(map, button);
        const Pixels calm = x.Grab(h.watch);
        x.Move(h.over);
        return WaitFor(kHoverMs, [&] { return x.Grab(h.watch) != calm; });
    }

    // A click at `at`, meant for the button `meant`, then the wait for what it brings: the screen
    // `shown` holds for, something else (`other`, when it tells), or nothing: the screen as
    // before and the meant button reacting to the pointer again, which the game shows only once
    // it has handled the click. With `resting`, the picture must first come to hold for it while
    // the pointer still rests where it clicked (what is lit then); `restedRight` tells whether it
    // did.
    Came ClickAndSee(Point at, const Rect& meant, const Pixels& before, const std::function<bool(const Pixels&)>& shown,
                     const std::function<bool(const Pixels&)>& other = nullptr,
                     const std::function<bool(const Pixels&)>& resting = nullptr)
    {
        if (!InPlace())
            return Came::Moved;
        x.Click(at);
        restedRight = !resting ||
            WaitFor(
                kStepMs, [&] { return resting(Grab()); }, 50);
        if (!restedRight)
            x.Screenshot(label + "-resting");
        Came came = Came::Other;
        WaitFor(
            kStepMs,
            [&] {
                const Pixels now = Still();
                if (now.empty())
                    return false;
                if (shown(now))
                    came = Came::Awaited;
                else if (now == before && Reacts(meant) && Still() == before)
                    came = Came::Nothing;
                else
                    return other && other(now);
                return true;
            },
            50);
        return came;
    }

    // A screenshot named for what came; a failure when it was not what was awaited.
    bool Judge(Came came, const std::string& step, const std::string& button, const std::string& awaited)
    {
        static const char* const kSuffixes[] = {"", "-nothing", "-other", "-moved"};
        x.Screenshot(label + step + kSuffixes[int(came)]);
        if (came == Came::Nothing || came == Came::Other)
            Fail(WhatCame(label, came, button, awaited));
        return came == Came::Awaited;
    }

    // The menu, once its Options button is live; its still picture is kept. In full screen the
    // bands around the picture are black.
    bool WaitMenu(int deadlineMs, bool fullScreen)
    {
        const Rect options = Widget("main_menu/options");
        if (!WaitFor(
                deadlineMs, [&] { return Live(options, &menuLook); }, 50)) {
            x.Screenshot(label + "-0-no-menu");
            // An inactive game pauses its screen: its buttons do not react then.
            Fail(label + ": the menu's Options button never reacted to the pointer where it is drawn" +
                 (x.HasFocus(window) ? "" : " (the window does not have the input focus)"));
            return false;
        }
        x.Screenshot(label + "-1-menu");
        if (fullScreen)
            CheckBands(x, label);
        return true;
    }

    // The options dialog: the picture changes inside its place only, and its button is live.
    // Anything changed outside is another screen.
    bool OpenOptions(Point at, const std::string& step = "-2-options")
    {
        const Rect place = Grown(Widget("options_dialog"), 2), back = Widget("options_dialog/back");
        const Came came = ClickAndSee(
            at, Widget("main_menu/options"), menuLook,
            [&](const Pixels& now) {
                return Agree(now, menuLook, place, false) && !Agree(now, menuLook, place, true) &&
                    Live(back, &dialogLook);
            },
            [&](const Pixels& now) { return !Agree(now, menuLook, place, false); });
        return Judge(came, step, "Options", "the options dialog");
    }

    // The dialog's button brings back the menu, pixel for pixel. It lies over Scores: while the
    // pointer rests there, Scores is the one button lit.
    bool CloseOptions()
    {
        const Rect back = Widget("options_dialog/back"), scores = Grown(Widget("main_menu/scores"), 2);
        const bool closed =
            Judge(ClickAndSee(
                      Middle(back), back, dialogLook, [&](const Pixels& now) { return now == menuLook; }, nullptr,
                      [&](const Pixels& now) {
                          return Agree(now, menuLook, scores, false) && !Agree(now, menuLook, scores, true);
                      }),
                  "-3-menu-again", "the options dialog's button", "back the menu as it was");
        if (closed && !restedRight)
            Fail(label + ": once the options dialog had closed, Scores under the pointer was not the one button lit");
        return closed && restedRight;
    }

    // A click on `button` (Profiles, or Play without a profile) brings the profile dialog: the
    // picture changes inside its place only, and its New profile button is live. Its still
    // picture goes to `profileLook`.
    bool OpenProfiles(const Rect& button, const std::string& name, const std::string& step, Pixels& profileLook)
    {
        const Rect dialog = Grown(Widget("profile_dialog"), 2), newProfile = Widget("profile_dialog/new");
        const Came came = ClickAndSee(
            Middle(button), button, menuLook,
            [&](const Pixels& now) {
                return Agree(now, menuLook, dialog, false) && !Agree(now, menuLook, dialog, true) &&
                    Live(newProfile, &profileLook);
            },
            [&](const Pixels& now) { return !Agree(now, menuLook, dialog, false); });
        return Judge(came, step, name, "the profile dialog");
    }

    // New profile brings the name dialog. Its caret blinks: it is never a still picture, and it is
    // awaited in a picture that agrees with the profile dialog outside its place and differs inside.
    bool OpenNameDialog(const Pixels& profileLook, const std::string& step)
    {
        const Rect name = Grown(Widget("name_dialog"), 2);
        if (!InPlace())
            return false;
        x.Click(Middle(Widget("profile_dialog/new")));
        const bool named = WaitFor(
            kStepMs,
            [&] {
                const Pixels now = Grab();
                return Agree(now, profileLook, name, false) && !Agree(now, profileLook, name, true);
            },
            50);
        x.Screenshot(label + step);
        if (!named)
            Fail(label + ": a click on New profile did not bring the name dialog");
        return named;
    }

    // A question answered in a nested loop, as "Start a new game?" is: Profiles, then New
    // profile, whose name dialog is cancelled where no button lies below. While the pointer rests
    // there the profile dialog looks as it did before: New profile, which asked, is not lit.
    // Then its Back button brings the menu back as it was.
    bool QuestionLeavesNothingLit()
    {
        const Rect cancel = Widget("name_dialog/cancel"), back = Widget("profile_dialog/back");
        Pixels profileLook;
        if (!OpenProfiles(Widget("main_menu/profiles"), "Profiles", "-6-profiles", profileLook) ||
            !OpenNameDialog(profileLook, "-7-name"))
            return false;
        // Whatever lies under the pointer may light up; the rest is as before.
        const Rect under = Grown(cancel, 2);
        const Came came = ClickAndSee(
            Middle(cancel), cancel, Pixels(), [&](const Pixels& now) { return now == profileLook; }, nullptr,
            [&](const Pixels& now) { return Agree(now, profileLook, under, false); });
        if (!Judge(came, "-8-name-cancelled", "the name dialog's Cancel", "back the profile dialog as it was"))
            return false;
        if (!restedRight) {
            Fail(label + ": once the name dialog had closed, a button away from the pointer (New profile) was lit");
            return false;
        }
        return Judge(ClickAndSee(Middle(back), back, profileLook, [&](const Pixels& now) { return now == menuLook; }),
                     "-9-menu-again", "the profile dialog's Back", "back the menu as it was");
    }

    // A new player's first game, started as a player starts it: Play without a profile brings
    // the profile dialog, New profile the name dialog, a typed name and OK make the profile (it is
    // chosen in the list, so Choose is live), and Choose goes on into the game Play asked for:
    // the player's file is written in the per-user folder and the board covers the menu.
    bool StartPlaying(const std::string& perUser)
    {
        const Rect play = Widget("main_menu/play"), choose = Widget("profile_dialog/choose"),
                   dialog = Grown(Widget("profile_dialog"), 2);
        Pixels profileLook, chosenLook;
        if (!OpenProfiles(play, "Play", "-1-profiles", profileLook) || !OpenNameDialog(profileLook, "-2-name"))
            return false;
        x.Key(XK_a);
        return ClickThenWait(
                   Widget("name_dialog/ok"), [&] { return Live(choose, &chosenLook); }, "-3-profile-made",
                   "a typed name and OK did not make a profile that Choose takes") &&
            ClickThenWait(
                   choose,
                   [&] {
                       // The dialog covers Exit: the board must show around the dialog's place too.
                       const Pixels now = Grab();
                       return access((perUser + "saves/1.player").c_str(), F_OK) == 0 &&
                           !Agree(now, chosenLook, dialog, false) &&
                           !Agree(now, menuLook, Grown(Widget("main_menu/exit"), 2), true);
                   },
                   "-4-playing", "Choose did not start a game (the player's file saves/1.player and the board)");
    }

    // A click on the button, then the wait for what it brings; a failure of its own when it
    // does not come. A screenshot either way.
    bool ClickThenWait(const Rect& button, const std::function<bool()>& came, const std::string& step,
                       const std::string& failure)
    {
        if (!InPlace())
            return false;
        x.Click(Middle(button));
        const bool done = WaitFor(kStepMs, came, 50);
        x.Screenshot(label + step);
        if (!done)
            Fail(label + ": " + failure);
        return done;
    }

    // The pointer goes from Options, lit, to `outside` the picture (a black band of full screen,
    // or off the window): nothing stays lit, the picture is the still menu's.
    bool OutsideLightsNothing(Point outside)
    {
        const Rect options = Widget("main_menu/options");
        if (!InPlace())
            return false;
        if (!Reacts(options)) {
            x.Screenshot(label + "-10-not-lit");
            Fail(label + ": Options did not light up under the pointer");
            return false;
        }
        x.Move(outside);
        const bool calm = WaitFor(
            kHoverMs, [&] { return Grab() == menuLook; }, 50);
        x.Screenshot(label + "-10-pointer-outside");
        if (!calm)
            Fail(label + ": with the pointer outside the picture, a button stayed lit");
        return calm;
    }

    // With the options dialog open and the focus on another window, the game is started again:
    // the second start ends, and the running game comes to the front with the input focus, so
    // Escape reaches it and closes the dialog.
    bool SecondStart(const std::string& game, const std::string& data, const Home& home)
    {
        if (!OpenOptions(Middle(Widget("main_menu/options")), "-4-options-again"))
            return false;
        other = x.FocusElsewhere(other);
        if (!WaitFor(kStepMs, [&] { return !x.HasFocus(window); })) {
            Fail(label + ": the game's window kept the input focus given to another window");
            return false;
        }
        const pid_t second = Spawn({game}, home.Env(x.name), data);
        const int status = WaitExit(second, kStartMs);
        if (status != 0) {
            if (status == -1)
                Stop(second);
            Fail(label + ": a second start " +
                 (status == -1 ? std::string("did not end") : "ended with status " + std::to_string(status)));
            return false;
        }
        const bool focused = WaitFor(kStepMs, [&] { return x.HasFocus(window); });
        x.Screenshot(label + "-4-second-start");
        if (!focused) {
            Fail(label + ": a second start did not give the running game's window the input focus");
            return false;
        }
        if (!InPlace())
            return false;
        x.Key(XK_Escape);
        Pixels now;
        const bool back = WaitFor(
            kStepMs, [&] { return (now = Still()) == menuLook; }, 50);
        x.Screenshot(label + "-5-escape");
        if (!back)
            Fail(label + ": Escape after a second start did not close the options dialog: keys do not reach the game");
        return back;
    }

    // A second start from another session (a runtime folder of its own) cannot reach the running
    // game: it says in a box that the game is already running. Nobody answers; SIGTERM ends it as
    // the box's OK would (status 0) within seconds, and the running game goes on.
    bool SecondStartElsewhere(const std::string& game, const std::string& data, const Home& home)
    {
        const std::string runtime = home.root + "/other-session";
        mkdir(runtime.c_str(), 0700);
        std::map<std::string, std::string> env = home.Env(x.name);
        env["XDG_RUNTIME_DIR"] = runtime;
        pid_t second = Spawn({game}, env, data);
        const bool ended = WaitForBox(x, second, label + "-11-other-session") &&
            EndsOnSignalUnderItsBox(x, second, label + "-12-other-session", 0);
        Stop(second);
        return ended;
    }

    // A second start from another session waits in its box while the game it names runs: without
    // a window manager the box has the keyboard, and takes it back when the window that had it
    // goes (one of the test's own, given the focus and unmapped). Once the running game has ended
    // (its window destroyed by another client), the box goes by itself and the second start goes
    // on into the game: its menu is drawn and reacts to the pointer. SIGTERM ends it then.
    bool SecondStartWaitsForExit(const std::string& game, const std::string& data, const Home& home)
    {
        const std::string runtime = home.root + "/other-session-waiting";
        mkdir(runtime.c_str(), 0700);
        std::map<std::string, std::string> env = home.Env(x.name);
        env["XDG_RUNTIME_DIR"] = runtime;
        Run second{x, layout, label + "-second"};
        second.pid = Spawn({game}, env, data);
        if (!WaitForBox(x, second.pid, label + "-13-waiting"))
            return false;
        const Window box = x.BoxWindow();
        if (!WaitFor(kStepMs, [&] { return x.HasFocus(box); })) {
            Fail(label + ": the box of a second start waiting for the game did not take the keyboard");
            return false;
        }
        other = x.FocusElsewhere(other);
        XUnmapWindow(x.display, other);
        XSync(x.display, False);
        const bool keeps = WaitFor(kStepMs, [&] { return x.HasFocus(box); });
        x.Screenshot(label + "-14-box-keeps-the-keyboard");
        if (!keeps) {
            Fail(label + ": the waiting box did not take the keyboard back when the window that had it went");
            return false;
        }
        // The running game ends: another client destroys its window (the box may cover its Exit).
        XDestroyWindow(x.display, window);
        XSync(x.display, False);
        const int status = WaitExit(pid, kEndMs);
        if (status != -1)
            pid = -1;
        if (status != 0) {
            Fail(label + ": the game whose window was destroyed " +
                 (status == -1 ? std::string("did not end") : "ended with status " + std::to_string(status)));
            return false;
        }
        int ended = -1;
        const bool boxGone = WaitWhileRunning(second.pid, ended, kStepMs, [&] { return x.BoxWindow() == 0; });
        x.Screenshot(label + "-15-game-ended");
        if (ended != -1 || !boxGone) {
            Fail(label +
                 (ended != -1 ? ": the second start ended (status " + std::to_string(ended) +
                          ") when the game it waited for ended, instead of going into the game"
                              : ": the box saying that the game runs stayed after the game ended"));
            return false;
        }
        if (!WaitWhileRunning(second.pid, ended, kStartMs,
                              [&] { return (second.window = x.WindowOf(second.pid)) != 0; }) ||
            ended != -1) {
            Fail(label + ": the second start " +
                 (ended != -1 ? "ended (status " + std::to_string(ended) + ")" : "showed no window") +
                 " after the game it waited for ended");
            return false;
        }
        if (!second.Settle() || !second.WaitMenu(kStartMs, false))
            return false;
        return EndsOnSignal(second.pid, label + "-16-second");
    }

    // SIGTERM ends a game showing its menu with status 0 within seconds; a failure of its own
    // otherwise.
    bool EndsOnSignal(pid_t& game, const std::string& step)
    {
        kill(game, SIGTERM);
        const int status = WaitExit(game, kEndMs);
        if (status != -1)
            game = -1;
        if (status != 0)
            Fail(step + ": the game " +
                 (status == -1 ? "did not end on SIGTERM"
                               : "ended with status " + std::to_string(status) + " on SIGTERM"));
        return status == 0;
    }

    bool ExitGame()
    {
        const Rect exitButton = Widget("main_menu/exit");
        int status = -1;
        const Came came = ClickAndSee(Middle(exitButton), exitButton, menuLook, [&](const Pixels&) {
            int s = 0;
            if (waitpid(pid, &s, WNOHANG) != pid)
                return false;
            status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            pid = -1;
            return true;
        });
        if (came == Came::Awaited && status != 0)
            Fail(label + ": Exit ended the game with status " + std::to_string(status));
        else if (came == Came::Nothing || came == Came::Other)
            Fail(WhatCame(label, came, "Exit", "the end of the game"));
        return came == Came::Awaited && status == 0;
    }

    bool OptionsAndExit(int firstDeadlineMs, const RunSteps& steps = RunSteps())
    {
        if (!WaitMenu(firstDeadlineMs, steps.fullScreen))
            return false;
        if (steps.inactive) {
            other = x.FocusElsewhere();
            if (!WaitFor(kStepMs, [&] { return !x.HasFocus(window); })) {
                Fail(label + ": the game's window kept the input focus given to another window");
                return false;
            }
            x.Screenshot(label + "-1-inactive");
        }
        if (!OpenOptions(Middle(Widget("main_menu/options"))))
            return false;
        if (steps.inactive && !WaitFor(kStepMs, [&] { return x.HasFocus(window); })) {
            Fail(label + ": the click on Options did not give the game's window the input focus");
            return false;
        }
        if (!CloseOptions())
            return false;
        if (steps.secondStartHome && !SecondStart(steps.game, steps.data, *steps.secondStartHome))
            return false;
        if (steps.otherSession && !SecondStartElsewhere(steps.game, steps.data, *steps.secondStartHome))
            return false;
        if (steps.question && !QuestionLeavesNothingLit())
            return false;
        // Straight up into the band above the picture, or off the window's top left corner.
        if (steps.outside &&
            !OutsideLightsNothing(steps.fullScreen ? Point{HoverOf(map, Widget("main_menu/options")).over.x, 10}
                                                   : Point{client.x - 20, client.y - 20}))
            return false;
        if (steps.exit && steps.secondStartWaits)
            return SecondStartWaitsForExit(steps.game, steps.data, *steps.secondStartHome);
        return !steps.exit || ExitGame();
    }

    Window other = 0;
    bool restedRight = true;

    Mapping map{Rect{}};
    Pixels menuLook, dialogLook;
};

// openbox, once it manages windows. It claims the screen (and names itself there) seconds
// before that on a loaded machine, and then takes over a window already mapped: frames it,
// moves it and gives the focus elsewhere. Its start-up command runs once it is done.
pid_t StartWindowManager(const XServer& x, const std::string& startedMark)
{
    const pid_t wm = Spawn({"openbox", "--startup", "touch " + startedMark}, {{"DISPLAY", x.name}});
    if (!WaitFor(
            kStepMs, [&] { return access(startedMark.c_str(), F_OK) == 0 && x.HasWindowManager(); }, 50)) {
        Fail("openbox did not start");
        Stop(wm);
        return -1;
    }
    return wm;
}

bool CoversScreen(const Rect& r)
{
    return r.x <= 0 && r.y <= 0 && r.x + r.w >= kScreenW && r.y + r.h >= kScreenH;
}

void CheckBands(const XServer& x, const std::string& label)
{
    // The 1.6 scale leaves 32 rows above and below the picture.
    std::vector<uint32_t> top = x.Grab(Rect{0, 0, kScreenW, 30}), bottom = x.Grab(Rect{0, kScreenH - 30, kScreenW, 30});
    for (uint32_t p : top)
        if (p != 0) {
            Fail(label + ": the band above the picture is not black");
            break;
        }
    for (uint32_t p : bottom)
        if (p != 0) {
            Fail(label + ": the band below the picture is not black");
            break;
        }
}

} // namespace

// ------------------------------------------------------------------------ boxes seen on every desktop

// How a game in play is told to end.
enum class EndInPlay {
    // Another client destroys its window (as `xdotool windowclose` does).
    WindowDestroyed,
    // Another client moves its window and destroys it at once: the game reads of the move when its
    // window is already gone (as after a window manager's last move of it), and so SDL asks after it.
    MovedThenDestroyed,
    // While the game shows a box of its own (the video statistics of the debug keys): it answers
    // the window manager's ping, then its window is closed as a window manager closes it
    // (WM_DELETE_WINDOW) or destroyed by another client. The box goes with its default answer.
    ClosedUnderBox,
    DestroyedUnderBox,
    // Without a window manager, a box of its own: the window repaints and answers the ping, and
    // Enter answers the box; a second box goes with its process killed; a third is up when SIGTERM
    // comes.
    SignalUnderBox,
};

void EndPlaying(const XServer& x, Run& run, const std::string& perUser, EndInPlay how, bool debugKeysOn);
void EndedInPlay(const XServer& x, const Layout& layout, const std::string& game, const std::string& data,
                 const std::string& label, bool fullScreen, bool minimizeFirst, EndInPlay how);

// The window of `w` that is a child of the root (its window manager's frame, or itself).
Window TopLevel(const XServer& x, Window w)
{
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(x.display, w, &root, &parent, &children, &n))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return w;
        w = parent;
    }
}

// Whether the box is seen over the window: the box is viewable, its top-level window is stacked
// above the window's, and most of its place on the screen shows its background colour (SDL's
// box draws on a grey of 56, 54, 53).
bool BoxSeenOver(const XServer& x, Window box, Window game, std::string& why)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(x.display, box, &a) || a.map_state != IsViewable) {
        why = "the box is not viewable";
        return false;
    }
    const Window boxTop = TopLevel(x, box), gameTop = TopLevel(x, game);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    int boxAt = -1, gameAt = -1;
    if (XQueryTree(x.display, x.Root(), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            if (children[i] == boxTop)
                boxAt = int(i);
            if (children[i] == gameTop)
                gameAt = int(i);
        }
        if (children)
            XFree(children);
    }
    if (boxAt < 0 || gameAt < 0 || boxAt < gameAt) {
        why = "the box is stacked under the game's window";
        return false;
    }
    const Rect place = x.ClientRect(box);
    const std::vector<uint32_t> shown = x.Grab(place);
    const size_t grey = size_t(std::count(shown.begin(), shown.end(), 0x383635u));
    if (shown.empty() || grey * 2 < shown.size()) {
        why = "the screen where the box is does not show it (" + std::to_string(grey) + " of " +
            std::to_string(shown.size()) + " pixels its grey)";
        return false;
    }
    return true;
}

// i3 with a minimal configuration of the test's own (its default rules: a window over a
// full-screen one only when it is that window's dialog), once it manages the screen.
pid_t StartI3(const XServer& x, const Home& home)
{
    const std::string config = home.root + "/i3.config";
    std::ofstream(config) << "# i3 config file (v4)\nfont pango:monospace 8\nfocus_follows_mouse no\n";
    const pid_t wm = Spawn({"i3", "-c", config}, {{"DISPLAY", x.name}, {"XDG_RUNTIME_DIR", home.root}}, std::string(),
                           -1, home.root + "/i3.err");
    if (!WaitFor(
            kStepMs, [&] { return x.HasWindowManager(); }, 50)) {
        Fail("i3 did not start");
        Stop(wm);
        return -1;
    }
    return wm;
}

// Waits for a box over the game's window, then Enter answers it: the box goes. A failure of its
// own for each step that did not happen.
bool BoxSeenAndAnswered(const XServer& x, pid_t& pid, Window game, const std::string& label)
{
    if (!WaitForBox(x, pid, label))
        return false;
    std::string why;
    Window box = 0;
    // A window manager maps the box first and stacks it then: it is waited for.
    const bool seen = WaitFor(kStepMs, [&] { return (box = x.BoxWindow()) != 0 && BoxSeenOver(x, box, game, why); });
    x.Screenshot(label + "-box-seen");
    if (!seen) {
        Fail(label + ": the box is not seen over the full-screen game: " + why);
        return false;
    }
    x.Key(XK_Return);
    const bool gone = WaitFor(kStepMs, [&] { return x.BoxWindow() == 0; });
    x.Screenshot(label + "-answered");
    if (!gone)
        Fail(label + ": Enter did not answer the box");
    return gone;
}

// Under i3, the game in full screen: its own box (the video statistics of the debug keys) is seen
// over it and answered with Enter, and the game goes on; then a second start from another session
// says in a box, seen over the game as well, that the game is already running, and Enter ends it.
int BoxesUnderI3(const XServer& x, const Layout& layout, const std::string& game, const std::string& data)
{
    Home home;
    const pid_t wm = StartI3(x, home);
    if (wm <= 0)
        return 1;
    home.SetScreenMode(1);
    {
        Run run{x, layout, "i3-fullscreen"};
        run.errFile = home.root + "/game.err";
        if (run.Start(game, data, home) && run.Settle() && run.WaitMenu(kStartMs, true)) {
            x.Chord({XK_Control_L, XK_Alt_L, XK_d});
            x.Key(XK_F8);
            if (BoxSeenAndAnswered(x, run.pid, run.window, "i3-own-box")) {
                if (!run.Live(run.Widget("main_menu/options")))
                    Fail("i3-own-box: the game's menu does not react once its box was answered");
                else
                    std::printf("i3-own-box: ok, seen over the game and answered\n");
            }
            const std::string runtime = home.root + "/other-session";
            mkdir(runtime.c_str(), 0700);
            std::map<std::string, std::string> env = home.Env(x.name);
            env["XDG_RUNTIME_DIR"] = runtime;
            pid_t second = Spawn({game}, env, data);
            if (BoxSeenAndAnswered(x, second, run.window, "i3-second-start")) {
                const int status = WaitExit(second, kEndMs);
                if (status == -1)
                    Fail("i3-second-start: the second start did not end once its box was answered");
                else if (status != 0)
                    Fail("i3-second-start: the second start ended with status " + std::to_string(status));
                else
                    std::printf("i3-second-start: ok, seen over the game and answered\n");
                if (status != -1)
                    second = -1;
            }
            Stop(second);
            // Then in play, its window closed as i3 closes it while its box is up.
            const std::string perUser = home.root + "/data/Dorvik Tolmerry/Quorvanta/";
            run.label = "i3-closed-under-box";
            if (run.StartPlaying(perUser))
                EndPlaying(x, run, perUser, EndInPlay::ClosedUnderBox, true);
        }
    }
    // And a game in play whose window another client destroys while its box is up.
    EndedInPlay(x, layout, game, data, "i3-destroyed-under-box", true, false, EndInPlay::DestroyedUnderBox);
    Stop(wm);
    std::printf("%zu failed\n", gFailures.size());
    return gFailures.empty() ? 0 : 1;
}

// A process of this program that shows a box through the game's message sink, as the game does,
// its environment changed as `change` does; its standard error is not the test's (a long text
// goes there whole).
pid_t StartBoxAsTheGame(const XServer& x, const std::string& caption, const std::string& text, unsigned style,
                        plat::TextIn textIn, const std::function<void()>& change)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        setenv("DISPLAY", x.name.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        if (change)
            change();
        // As the game: the requests to end are its own, not SDL's.
        plat::NoteEndRequests();
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            _exit(3);
        plat::ShowMessage(caption, text, style, textIn);
        _exit(0);
    }
    return pid;
}

// A process of this program shows a box through the game's message sink, as the game does:
// 200 KB of text, the box shown by a process of its own (this program's file started again).
pid_t AskForBox(const XServer& x, const std::string& caption)
{
    std::string text;
    for (int i = 0; text.size() < 200 * 1024; ++i)
        text += "Line " + std::to_string(i) + " of a text far too long for any screen, with a path " +
            "/home/Dorvik Tolmerry/.local/share/Quorvanta/saves in it.\n";
    return StartBoxAsTheGame(x, caption, text, plat::kMbOk | plat::kMbIconError, plat::TextIn::CodePage, {});
}

// Whether a process whose environment holds all the entries still runs (a box's processes carry
// the box).
bool AnyProcessWith(const std::vector<std::string>& entries)
{
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string env = qvtest::ReadFile(e.path().string() + "/environ"),
                          stat = qvtest::ReadFile(e.path().string() + "/stat");
        const size_t close = stat.rfind(')');
        const bool zombie = close != std::string::npos && stat.compare(close, 3, ") Z") == 0;
        if (!zombie && !env.empty() && std::all_of(entries.begin(), entries.end(), [&](const std::string& entry) {
                return env.compare(0, entry.size(), entry) == 0 || env.find('\0' + entry) != std::string::npos;
            }))
            return true;
    }
    return false;
}

// A real box, no window manager: 200 KB of text are shown from a process of its own in a box that
// fits an 800 x 600 screen; SIGTERM to its game ends the game and the box; the box of a game
// killed (SIGKILL) ends with its processes within a second or so.
int BoxProcess(const XServer& x)
{
    const std::string caption = "Box of test " + std::to_string(getpid());
    const std::string mark = std::string(plat::kBoxCaptionVariable) + "=" + caption;
    for (const int signal : {SIGTERM, SIGKILL}) {
        const std::string label = signal == SIGTERM ? "box-sigterm" : "box-sigkill";
        pid_t pid = AskForBox(x, caption);
        if (!WaitForBox(x, pid, label))
            continue;
        const Rect box = x.ClientRect(x.BoxWindow());
        if (box.x < 0 || box.y < 0 || box.w > kPictureW || box.h > kPictureH)
            Fail(label + ": the box of a long text does not fit the smallest screen the game runs on (" +
                 std::to_string(kPictureW) + " x " + std::to_string(kPictureH) + "): " + box.Text());
        kill(pid, signal);
        const int status = WaitExit(pid, kEndMs);
        if (status != -1)
            pid = -1;
        if (signal == SIGTERM && status != 0)
            Fail(label + ": the game showing a box did not end with status 0 on SIGTERM (" + std::to_string(status) +
                 ")");
        const bool gone = WaitFor(kEndMs, [&] { return x.BoxWindow() == 0 && !AnyProcessWith({mark + '\0'}); });
        x.Screenshot(label + "-ended");
        if (!gone)
            Fail(label + ": the box or one of its processes outlived its game");
        else
            std::printf("%s: ok, %s, ended with its game\n", label.c_str(), box.Text().c_str());
        Stop(pid);
    }
    std::printf("%zu failed\n", gFailures.size());
    return gFailures.empty() ? 0 : 1;
}

// A box of the text, shown through the message sink by a process of this program whose locale
// is `lang` (LC_ALL and LC_CTYPE unset), as the player's would be: its window's picture once drawn,
// and where it is; empty when no box came.
std::vector<uint32_t> BoxPicture(const XServer& x, const std::string& text, const std::string& lang,
                                 const std::string& label, Rect& where)
{
    pid_t pid = StartBoxAsTheGame(x, "Box text", text, plat::kMbOk, plat::TextIn::Utf8, [&] {
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        if (lang.empty())
            unsetenv("LANG");
        else
            setenv("LANG", lang.c_str(), 1);
    });
    std::vector<uint32_t> picture;
    if (WaitForBox(x, pid, label)) {
        // Drawn once the picture holds still.
        std::vector<uint32_t> before;
        const bool still = WaitFor(
            kStepMs,
            [&] {
                where = x.ClientRect(x.BoxWindow());
                picture = where.w > 0 ? x.Grab(where) : std::vector<uint32_t>();
                const bool same = !picture.empty() && picture == before;
                before = picture;
                return same;
            },
            200);
        if (!still) {
            Fail(label + ": no still picture of the box on the screen (" + where.Text() + ")");
            picture.clear();
        }
        x.Screenshot(label);
        kill(pid, SIGTERM);
        if (WaitExit(pid, kEndMs) != -1)
            pid = -1;
        if (!WaitFor(kEndMs, [&] { return x.BoxWindow() == 0; }))
            Fail(label + ": the box outlived its process");
    }
    Stop(pid);
    return picture;
}

// Real boxes, no window manager: a text is shown the same under LANG=C, POSIX, none and C.UTF-8 (a
// letter beyond ASCII drops nothing); a letter no font of the box has (an emoji) is drawn as the
// stand-in, not as other letters; and a line of 80 wide letters, or of 80 wide Latin ones, is
// broken so that the box fits an 800 x 600 screen.
int BoxTexts(const XServer& x)
{
    const std::string path =
        "The folder /tmp/words-manual/\xC3\x84nnchen \xC3\x98re \xE2\x82\xAC/l.y6xu/ is "
        "refused: Caf\x65\xCC\x81 Zo\x65\xCC\x88 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80. Nothing is "
        "saved there in this run.";
    Rect where;
    const std::vector<uint32_t> utf8 = BoxPicture(x, path, "C.UTF-8", "box-text-utf8", where);
    for (const std::string lang : {"C", "POSIX", ""}) {
        const std::string label = "box-text-lang-" + (lang.empty() ? std::string("none") : lang);
        Rect here;
        if (BoxPicture(x, path, lang, label, here) != utf8 || !(here == where))
            Fail(label + ": the box does not show what it shows under C.UTF-8 (" + here.Text() + " against " +
                 where.Text() + ")");
        else
            std::printf("%s: ok, as under C.UTF-8\n", label.c_str());
    }
    // One stand-in for a letter no font draws, U+FFFD where the fonts have it, else '?'.
    Rect emojiAt, a, b;
    const std::vector<uint32_t> emoji = BoxPicture(x, "a \xF0\x9F\x98\x80 b", "C.UTF-8", "box-text-emoji", emojiAt);
    const std::vector<uint32_t> replacement = BoxPicture(x, "a \xEF\xBF\xBD b", "C.UTF-8", "box-text-replacement", a);
    const std::vector<uint32_t> question = BoxPicture(x, "a ? b", "C.UTF-8", "box-text-question", b);
    if (emoji.empty() || (emoji != replacement && emoji != question))
        Fail("box-text-emoji: a letter the box cannot draw is not drawn as the stand-in");
    else
        std::printf("box-text-emoji: ok, drawn as the stand-in\n");
    std::string cjk, latin;
    for (int i = 0; i < 80; ++i) {
        cjk += "\xE4\xB8\xAD";
        latin += "\xC3\x84";
    }
    for (const auto& [label, text] : {std::pair<std::string, std::string>{"box-text-wide-cjk", cjk},
                                      std::pair<std::string, std::string>{"box-text-wide-latin", latin}}) {
        Rect box;
        BoxPicture(x, text, "C.UTF-8", label, box);
        if (box.w == 0)
            continue;
        if (box.w > kPictureW || box.h > kPictureH)
            Fail(label + ": the box of a line of 80 wide letters does not fit an 800 x 600 screen: " + box.Text());
        else
            std::printf("%s: ok, %s\n", label.c_str(), box.Text().c_str());
    }
    std::printf("%zu failed\n", gFailures.size());
    return gFailures.empty() ? 0 : 1;
}

// Clicks meant for Options sent elsewhere, in a window without a window manager: each must fail
// with its own message, and nothing else may fail.
// The X server ends under the game showing its menu, as when the session ends: the game ends at
// once with status 1, with no fault report on its way out (a sanitizer report ends it with 23).
void ServerEndsUnderTheGame(const Layout& layout, const std::string& game, const std::string& data)
{
    XServer own;
    if (!own.Start()) {
        Fail("server-ends: a second X server did not start");
        return;
    }
    Home home;
    home.SetScreenMode(0);
    Run run{own, layout, "server-ends"};
    if (!run.Start(game, data, home, {{"ASAN_OPTIONS", "detect_leaks=0:exitcode=23"}}) || !run.Settle() ||
        !run.WaitMenu(kStartMs, false))
        return;
    XCloseDisplay(own.display);
    own.display = nullptr;
    Stop(own.pid);
    own.pid = -1;
    const int status = WaitExit(run.pid, kStepMs);
    if (status == -1)
        Fail("server-ends: the game did not end after its X server had ended");
    else if (status != 1)
        Fail("server-ends: the game ended with status " + std::to_string(status) + " after its X server had ended");
    else
        std::printf("server-ends: ok\n");
    if (status != -1)
        run.pid = -1;
}

// Whether the file exists and starts with the header of the game's save archives.
bool IsSaveArchive(const std::string& path)
{
    static const char kHeader[] = "\x16\0\0\0serialization::archive";
    char bytes[sizeof kHeader - 1] = {};
    std::ifstream f(path, std::ios::binary);
    return f.read(bytes, sizeof bytes) && std::memcmp(bytes, kHeader, sizeof bytes) == 0;
}

// Whether the window comes to be viewable (or not) within a step's deadline.
bool Viewable(Display* display, Window w, bool viewable)
{
    return WaitFor(kStepMs, [&] {
        XWindowAttributes a;
        return XGetWindowAttributes(display, w, &a) && (a.map_state == IsViewable) == viewable;
    });
}

// A box with no game behind it: an option the game does not know (-demofile without its '=')
// shows its box, and SIGTERM ends the game as the box's OK would (status 0) within seconds.
void UnknownOptionBox(const XServer& x, const std::string& game, const std::string& data)
{
    Home home;
    const std::string label = "unknown-option";
    pid_t pid = Spawn({game, "-demofile", "x.dmo"}, home.Env(x.name), data);
    if (WaitForBox(x, pid, label) && EndsOnSignalUnderItsBox(x, pid, label, 0))
        std::printf("%s: ok, the box ended on SIGTERM\n", label.c_str());
    Stop(pid);
}

// The process that shows the game's box (the game's program started again, a child of the game);
// -1 when there is none.
pid_t BoxProcessOf(pid_t game)
{
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = qvtest::ReadFile(e.path().string() + "/stat");
        const size_t close = stat.rfind(')');
        int parent = 0;
        if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) != 1 ||
            parent != game)
            continue;
        const std::string env = qvtest::ReadFile(e.path().string() + "/environ");
        if (env.find(std::string(plat::kBoxStyleVariable) + "=") != std::string::npos)
            return pid_t(std::stol(name));
    }
    return -1;
}

// The game's box: the video statistics of the debug keys (Ctrl+Alt+D turns those keys on, once
// per game), waited for on the screen.
bool OpenStatisticsBox(const XServer& x, pid_t& pid, bool turnDebugKeysOn, const std::string& label)
{
    if (turnDebugKeysOn)
        x.Chord({XK_Control_L, XK_Alt_L, XK_d});
    x.Key(XK_F8);
    return WaitForBox(x, pid, label);
}

// Whether the window answers a window manager's ping (_NET_WM_PING, sent back to the root window),
// by which a manager tells that its program still responds; a failure of its own when not.
bool AnswersPing(const XServer& x, Window w, const std::string& label)
{
    Display* own = XOpenDisplay(x.name.c_str());
    if (!own) {
        Fail(label + ": no connection of the test's own for the ping");
        return false;
    }
    const Window root = DefaultRootWindow(own);
    XSelectInput(own, root, SubstructureNotifyMask);
    const Atom protocols = XInternAtom(own, "WM_PROTOCOLS", False), ping = XInternAtom(own, "_NET_WM_PING", False);
    const long stamp = long(NowMs() & 0x7FFFFFFF);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(ping);
    e.xclient.data.l[1] = stamp;
    e.xclient.data.l[2] = long(w);
    XSendEvent(own, w, False, NoEventMask, &e);
    XSync(own, False);
    const bool answered = WaitFor(kStepMs, [&] {
        while (XPending(own) > 0) {
            XEvent r;
            XNextEvent(own, &r);
            if (r.type == ClientMessage && r.xclient.window == root && r.xclient.message_type == protocols &&
                r.xclient.data.l[0] == long(ping) && r.xclient.data.l[1] == stamp)
                return true;
        }
        return false;
    });
    XCloseDisplay(own);
    if (!answered)
        Fail(label + ": the game's window did not answer the window manager's ping while its box was up");
    return answered;
}

// While its box is up the game's window repaints: a window of the test's own covers a corner of
// the picture and goes again, and the picture there comes back as it was (the game draws nothing
// new while it waits for the answer).
bool RepaintsUnderBox(const XServer& x, const Run& run, const std::string& label)
{
    const Rect corner{run.client.x, run.client.y, 120, 120};
    const Pixels before = x.Grab(corner);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0xFF00FF;
    const Window cover =
        XCreateWindow(x.display, x.Root(), corner.x, corner.y, unsigned(corner.w), unsigned(corner.h), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(x.display, cover);
    XSync(x.display, False);
    const bool covered = WaitFor(kStepMs, [&] { return x.Grab(corner) != before; });
    XDestroyWindow(x.display, cover);
    XSync(x.display, False);
    const bool back = covered && WaitFor(kStepMs, [&] { return x.Grab(corner) == before; });
    x.Screenshot(label + "-repainted");
    if (!covered)
        Fail(label + ": a window of the test's own did not cover the game's picture");
    else if (!back)
        Fail(label + ": the game's window did not repaint what another window had covered while its box was up");
    return back;
}

// Without a window manager the box takes the keyboard once shown, Enter answers it, and the
// game's window gets the keyboard back; a failure of its own for each step that did not happen.
bool EnterAnswersTheBox(const XServer& x, const Run& run, const std::string& label)
{
    Window box = 0;
    const bool focused = WaitFor(kStepMs, [&] { return (box = x.BoxWindow()) != 0 && x.HasFocus(box); });
    if (!focused) {
        Fail(label + ": the box did not take the keyboard (no window manager)");
        return false;
    }
    x.Key(XK_Return);
    const bool gone = WaitFor(kStepMs, [&] { return x.BoxWindow() == 0; });
    const bool back = gone && WaitFor(kStepMs, [&] { return x.HasFocus(run.window); });
    x.Screenshot(label + "-answered");
    if (!gone)
        Fail(label + ": Enter did not answer the box");
    else if (!back)
        Fail(label + ": the game's window did not get the keyboard back once its box was answered");
    return back;
}

// The box's process killed: the box goes (and whatever draws it, within a second where nothing
// else runs), and the game goes on.
bool BoxGoesWithItsProcess(const XServer& x, pid_t game, const std::string& label)
{
    const pid_t box = BoxProcessOf(game);
    if (box <= 0) {
        Fail(label + ": no box process of the game was found");
        return false;
    }
    const uint64_t start = NowMs();
    kill(box, SIGKILL);
    const std::vector<std::string> marks = {std::string(plat::kBoxStyleVariable) + "=", "DISPLAY=" + x.name + '\0'};
    const bool gone = WaitFor(kEndMs, [&] { return x.BoxWindow() == 0 && !AnyProcessWith(marks); });
    x.Screenshot(label + "-box-killed");
    if (!gone)
        Fail(label + ": the box or what draws it stayed after the box's process was killed");
    else
        std::printf("%s: the box went %u ms after its process was killed\n", label.c_str(), unsigned(NowMs() - start));
    return gone;
}

// A game in play and not saved yet (`run`, its per-user folder `perUser`) is told to end as `how`
// says: it ends by itself within seconds as from its close button, with status 0, no crash report,
// and the game saved at that moment (the save and its scripts' part); a box it showed is gone.
// Its window destroyed leaves no "X error" line on its standard error: those errors are expected
// then. The debug keys are turned on first unless `debugKeysOn`.
void EndPlaying(const XServer& x, Run& run, const std::string& perUser, EndInPlay how, bool debugKeysOn)
{
    const std::string& label = run.label;
    const bool underBox = how == EndInPlay::ClosedUnderBox || how == EndInPlay::DestroyedUnderBox;
    int status = -1;
    std::string told;
    if (how != EndInPlay::SignalUnderBox) {
        told = how == EndInPlay::ClosedUnderBox ? "its window was closed" : "another client destroyed its window";
        if (underBox) {
            told += " under its box";
            if (!OpenStatisticsBox(x, run.pid, !debugKeysOn, label + "-7"))
                return;
            // A failure of its own: the window is closed all the same.
            AnswersPing(x, run.window, label);
        }
        if (how == EndInPlay::MovedThenDestroyed) {
            told = "another client moved its window and destroyed it";
            XMoveWindow(x.display, run.window, run.client.x + 7, run.client.y + 5);
        }
        if (how == EndInPlay::ClosedUnderBox) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = run.window;
            e.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(x.display, run.window, False, NoEventMask, &e);
        } else {
            XDestroyWindow(x.display, run.window);
        }
        XSync(x.display, False);
        status = WaitExit(run.pid, kEndMs);
        if (status != -1)
            run.pid = -1;
        const bool boxGone = !underBox || WaitFor(kStepMs, [&] { return x.BoxWindow() == 0; });
        x.Screenshot(label + "-8-ended");
        if (status == -1)
            Fail(label + ": the game did not end within " + std::to_string(kEndMs / 1000) + " s after " + told);
        else if (status != 0)
            Fail(label + ": the game ended with status " + std::to_string(status) + " after " + told);
        if (!boxGone)
            Fail(label + ": the box stayed on the screen after " + told);
    } else {
        told = "SIGTERM came under its box";
        if (!OpenStatisticsBox(x, run.pid, !debugKeysOn, label + "-7"))
            return;
        // Failures of their own: the box is answered all the same.
        RepaintsUnderBox(x, run, label + "-7");
        AnswersPing(x, run.window, label + "-7");
        if (!EnterAnswersTheBox(x, run, label + "-7") || !OpenStatisticsBox(x, run.pid, false, label + "-8") ||
            !BoxGoesWithItsProcess(x, run.pid, label + "-8") || !OpenStatisticsBox(x, run.pid, false, label + "-9") ||
            !EndsOnSignalUnderItsBox(x, run.pid, label + "-10", 0))
            return;
        status = 0;
    }
    const bool saved = IsSaveArchive(perUser + "saves/1") && access((perUser + "saves/1.lua").c_str(), F_OK) == 0;
    if (access((perUser + "crash.txt").c_str(), F_OK) == 0)
        Fail(label + ": a crash report was written after " + told);
    if (!saved)
        Fail(label + ": the game in play was not saved when " + told);
    const std::string err = status == -1 ? std::string() : qvtest::ReadFile(run.errFile);
    const size_t xError = err.find("X error");
    if (xError != std::string::npos)
        Fail(label + ": the game wrote X errors on standard error after " + told + ": " +
             err.substr(xError, err.find('\n', xError) - xError));
    if (status == 0 && saved && xError == std::string::npos)
        std::printf("%s: ok, saved and ended after %s\n", label.c_str(), told.c_str());
}

// A game in play, started on a fresh home in full screen or in a window, is told to end as `how`
// says (EndPlaying). With `minimizeFirst`, the window was minimized and mapped again before
// (restored, as a task bar does); without a window manager it is unmapped instead.
void EndedInPlay(const XServer& x, const Layout& layout, const std::string& game, const std::string& data,
                 const std::string& label, bool fullScreen, bool minimizeFirst, EndInPlay how)
{
    Home home;
    home.SetScreenMode(fullScreen ? 1 : 0);
    const std::string perUser = home.root + "/data/Dorvik Tolmerry/Quorvanta/";
    Run run{x, layout, label};
    run.errFile = home.root + "/game.err";
    if (!run.Start(game, data, home) || !run.Settle() || !run.WaitMenu(kStartMs, fullScreen) ||
        !run.StartPlaying(perUser))
        return;
    if (access((perUser + "saves/1").c_str(), F_OK) == 0) {
        Fail(label + ": the game was saved before it was told to end: the step shows nothing");
        return;
    }
    if (minimizeFirst) {
        // A window manager minimizes the window it is asked to; without one it is unmapped.
        if (x.HasWindowManager())
            XIconifyWindow(x.display, run.window, DefaultScreen(x.display));
        else
            XUnmapWindow(x.display, run.window);
        XSync(x.display, False);
        if (!Viewable(x.display, run.window, false)) {
            Fail(label + ": the game's window was not minimized");
            return;
        }
        XMapWindow(x.display, run.window);
        XSync(x.display, False);
        if (!Viewable(x.display, run.window, true)) {
            Fail(label + ": the game's window was not mapped again");
            return;
        }
        x.Screenshot(label + "-6-mapped-again");
    }
    EndPlaying(x, run, perUser, how, false);
}

int WrongClicks(const XServer& x, const Layout& layout, const std::string& game, const std::string& data)
{
    Home home;
    home.SetScreenMode(0);
    Run run{x, layout, "wrong-clicks"};
    if (!run.Start(game, data, home) || !run.Settle() || !run.WaitMenu(kStartMs, false))
        return 1;
    const std::vector<std::string> expected = {
        WhatCame("empty-place", Came::Nothing, "Options", ""),
        WhatCame("on-scores", Came::Other, "Options", "the options dialog"),
    };
    run.label = "empty-place";
    run.OpenOptions(run.map.At(760, 300));
    run.label = "on-scores";
    run.OpenOptions(run.Middle(run.Widget("main_menu/scores")));
    if (gFailures != expected) {
        std::printf("the wrong clicks were not judged as they should be; expected:\n");
        for (const std::string& e : expected)
            std::printf("  %s\n", e.c_str());
        return 1;
    }
    std::printf("both wrong clicks failed as they should\n");
    return 0;
}

// ------------------------------------------------------------------------ focus requests

int gErrorsBefore = 0;

int CountErrorBefore(Display*, XErrorEvent*)
{
    ++gErrorsBefore;
    return 0;
}

// Without a window manager the game gives its own window the focus (plat::GiveX11Focus), here on
// a window of this process: an error of an earlier request is left to the handler in place and
// refuses nothing; a hidden window is refused; a window another client destroyed is refused
// through the failing query, and neither that error nor the refusal reaches the handler in
// place, whose default would end the game.
int FocusRequests(const XServer& x)
{
    setenv("DISPLAY", x.name.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL has no X11 video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* sdl = SDL_CreateWindow("focus", 0, 0, 200, 100, SDL_WINDOW_SHOWN);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) {
        std::fprintf(stderr, "no X11 window: %s\n", SDL_GetError());
        return 1;
    }
    Display* own = info.info.x11.display;
    const Window game = info.info.x11.window;
    const Window other = XCreateSimpleWindow(x.display, x.Root(), 300, 0, 100, 100, 0, 0, 0);
    XMapWindow(x.display, other);
    if (!Viewable(x.display, game, true) || !Viewable(x.display, other, true))
        Fail("the windows were not shown");
    const auto focus = [&] {
        Window f = 0;
        int revert = 0;
        XGetInputFocus(x.display, &f, &revert);
        return f;
    };
    const auto focusOther = [&] {
        XSetInputFocus(x.display, other, RevertToParent, CurrentTime);
        XSync(x.display, False);
    };
    XSetErrorHandler(CountErrorBefore);

    // A request of this connection that fails, its error not read yet.
    focusOther();
    const Window gone = XCreateSimpleWindow(own, x.Root(), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(own, gone);
    XMapWindow(own, gone);
    if (!plat::GiveX11Focus(sdl))
        Fail("an earlier request's error refused the focus");
    if (focus() != game)
        Fail("the window did not get the focus");
    if (gErrorsBefore != 1)
        Fail("the earlier request's error reached its handler " + std::to_string(gErrorsBefore) + " times, not once");

    gErrorsBefore = 0;
    focusOther();
    SDL_HideWindow(sdl);
    if (!Viewable(x.display, game, false))
        Fail("the window was not hidden");
    else if (plat::GiveX11Focus(sdl) || focus() != other)
        Fail("a hidden window got the focus");

    XDestroyWindow(x.display, game);
    XSync(x.display, False);
    if (plat::GiveX11Focus(sdl))
        Fail("a destroyed window got the focus");
    if (gErrorsBefore != 0)
        Fail("the focus request's own error reached the handler in place");

    // SDL's requests on the destroyed window fail too, into the counting handler.
    SDL_DestroyWindow(sdl);
    SDL_Quit();
    std::printf("%zu failed\n", gFailures.size());
    return gFailures.empty() ? 0 : 1;
}

// ------------------------------------------------------------------------ X errors named

// The game's X error handler (plat::NoteX11ErrorsInsteadOfEnding), here in this process on a game
// window of its own (plat::Window) that another client destroys, which the window's owner hears of
// as a close: SDL's look at the destroyed window (its requests on it as it hears of the end, the
// tree query on it and the coordinate translation from the parent that never came) goes unnamed;
// every other refused request is named on standard error: on another window, and a translation
// from a resource of no meaning that follows no tree query on the destroyed window.
int XErrorsNamed(const XServer& x)
{
    setenv("DISPLAY", x.name.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::string error;
    if (!plat::InitVideo(&error)) {
        std::fprintf(stderr, "SDL has no X11 video: %s\n", error.c_str());
        return 1;
    }
    plat::Window::Options o;
    o.title = "x-errors";
    o.width = 200;
    o.height = 100;
    o.visible = true;
    const std::unique_ptr<plat::Window> window = plat::Window::Create(o, &error);
    Display* own = nullptr;
    unsigned long game = 0;
    if (!window || !plat::X11Of(window->Sdl(), own, game)) {
        std::fprintf(stderr, "no X11 window: %s\n", error.c_str());
        return 1;
    }
    if (!Viewable(x.display, game, true))
        Fail("the window was not shown");
    // What the handler names goes to a file of the test's.
    const std::string said =
        std::filesystem::temp_directory_path().string() + "/qv-x-errors-" + std::to_string(getpid()) + ".err";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO), file = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved < 0 || file < 0 || dup2(file, STDERR_FILENO) < 0) {
        std::fprintf(stderr, "standard error could not be kept\n");
        return 1;
    }
    close(file);
    size_t seen = 0;
    // The requests are made and their errors read, then the messages taken, which names them.
    const auto named = [&](const std::function<void()>& requests) {
        requests();
        XSync(own, False);
        plat::Message m;
        while (plat::PeekMessage(m)) { }
        std::fflush(stderr);
        const std::string all = qvtest::ReadFile(said), now = all.substr(std::min(seen, all.size()));
        seen = all.size();
        return now;
    };

    XDestroyWindow(x.display, game);
    XSync(x.display, False);
    bool closed = false;
    WaitFor(kStepMs, [&] {
        plat::Message m;
        while (plat::PeekMessage(m))
            closed = closed || (m.message == plat::WM_CLOSE && m.window == window.get());
        return closed;
    });
    std::string before = named([] {});
    if (!closed || !window->IsGone())
        Fail("the destroyed window was not closed as gone");
    const std::string look = named([&] {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(own, game, &root, &parent, &children, &n) && children)
            XFree(children);
        // The parent the query never gave: whatever the variable held.
        int rx = 0, ry = 0;
        ::Window child = 0;
        XTranslateCoordinates(own, ::Window(0x7f0001), DefaultRootWindow(own), 0, 0, &rx, &ry, &child);
    });
    const ::Window gone = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(own, gone);
    const std::string elsewhere = named([&] { XMapWindow(own, gone); });
    // A translation from a resource of no meaning is named when no tree query on the destroyed
    // window came just before it: alone, and after a query on another window.
    const auto translateFromNothing = [&] {
        int rx = 0, ry = 0;
        ::Window child = 0;
        XTranslateCoordinates(own, ::Window(0x7f0001), DefaultRootWindow(own), 0, 0, &rx, &ry, &child);
    };
    const std::string alone = named(translateFromNothing);
    const std::string afterOther = named([&] {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(own, gone, &root, &parent, &children, &n) && children)
            XFree(children);
        translateFromNothing();
    });
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    unlink(said.c_str());
    before += look;
    if (before.find("X error") != std::string::npos)
        Fail("SDL's look at the destroyed window was named: " + before);
    if (elsewhere.find("X error 3 (request 8.0)") == std::string::npos)
        Fail("a window refused to a map request after the game's window was destroyed was not named: \"" + elsewhere +
             "\"");
    if (alone.find("X error 3 (request 40.0)") == std::string::npos)
        Fail("a translation from a window that does not exist was not named: \"" + alone + "\"");
    if (afterOther.find("X error 3 (request 15.0)") == std::string::npos ||
        afterOther.find("X error 3 (request 40.0)") == std::string::npos)
        Fail("a tree query on another window and the translation after it were not both named: \"" + afterOther + "\"");
    std::printf("%zu failed\n", gFailures.size());
    return gFailures.empty() ? 0 : 1;
}

int main(int argc, char** argv)
{
    // The boxes this program shows are shown by processes started from its own file.
    plat::ServeBoxProcess();
    std::string game, data;
    bool wrongClicks = false, i3Boxes = false, boxProcess = false, boxText = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The modes without the game: an X server of their own, and nothing else.
        if (a == "--focus-requests" || a == "--x-errors") {
            XServer x;
            if (!x.Start()) {
                std::fprintf(stderr, "Xvfb could not be started\n");
                return 1;
            }
            return a == "--x-errors" ? XErrorsNamed(x) : FocusRequests(x);
        }
        if (a == "--wrong-clicks")
            wrongClicks = true;
        else if (a == "--i3-boxes")
            i3Boxes = true;
        else if (a == "--box-process")
            boxProcess = true;
        else if (a == "--box-text")
            boxText = true;
        else if (i + 1 < argc && a == "--game")
            game = argv[++i];
        else if (i + 1 < argc && a == "--data")
            data = argv[++i];
        else if (i + 1 < argc && a == "--out")
            gOut = argv[++i];
    }
    if ((boxProcess || boxText) && !gOut.empty()) {
        std::filesystem::remove_all(gOut);
        std::filesystem::create_directories(gOut);
        XServer x;
        if (!x.Start()) {
            std::fprintf(stderr, "Xvfb could not be started\n");
            return 1;
        }
        return boxText ? BoxTexts(x) : BoxProcess(x);
    }
    if (game.empty() || data.empty() || gOut.empty()) {
        std::fprintf(stderr, "usage: desktop_test --game PROGRAM --data DIR --out DIR [--wrong-clicks | --i3-boxes]\n");
        return 2;
    }
    // Screenshots of an earlier run would tell of steps this run did not reach.
    std::filesystem::remove_all(gOut);
    std::filesystem::create_directories(gOut);
    // The game starts in the data folder: its own path must not depend on where this runs.
    game = std::filesystem::absolute(game).string();
    data = std::filesystem::absolute(data).string();
    Layout layout;
    if (!ReadLayout(data, layout)) {
        std::fprintf(stderr, "the templates or button pictures of %s could not be read\n", data.c_str());
        return 1;
    }
    XServer x;
    if (!x.Start()) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    std::printf("X server %s\n", x.name.c_str());
    if (wrongClicks)
        return WrongClicks(x, layout, game, data);
    if (i3Boxes)
        return BoxesUnderI3(x, layout, game, data);

    // No window manager: full screen on a fresh home (a question answered, the pointer in the
    // band), then a window (clicked while another window has the focus, a second start, the
    // pointer off the window).
    {
        Home home;
        Run run{x, layout, "bare-fullscreen"};
        if (run.Start(game, data, home) && run.Settle()) {
            RunSteps steps;
            steps.fullScreen = steps.question = steps.outside = true;
            if (!CoversScreen(run.client))
                Fail(run.label + ": the full-screen window is " + run.client.Text() + ", not over the screen");
            else if (run.OptionsAndExit(kStartMs, steps))
                std::printf("%s: ok\n", run.label.c_str());
        }
    }
    {
        Home home;
        home.SetScreenMode(0);
        Run run{x, layout, "bare-window"};
        if (run.Start(game, data, home) && run.Settle()) {
            RunSteps steps;
            steps.inactive = steps.outside = steps.otherSession = steps.secondStartWaits = true;
            steps.secondStartHome = &home;
            steps.game = game;
            steps.data = data;
            if (run.client.w != kPictureW || run.client.h != kPictureH)
                Fail(run.label + ": the window's client area is " + run.client.Text());
            else if (run.OptionsAndExit(kStartMs, steps))
                std::printf("%s: ok, clicked while inactive, started twice, and from another session: told, "
                            "and waiting for the game to end\n",
                            run.label.c_str());
        }
    }

    EndedInPlay(x, layout, game, data, "destroyed", false, false, EndInPlay::WindowDestroyed);
    EndedInPlay(x, layout, game, data, "moved-destroyed", false, false, EndInPlay::MovedThenDestroyed);
    EndedInPlay(x, layout, game, data, "box-in-play", false, false, EndInPlay::SignalUnderBox);
    UnknownOptionBox(x, game, data);

    // Under a window manager: the window comes back where it was (a question answered, the
    // pointer off the window; then clicked while inactive and started twice); full screen still
    // covers (the pointer in the band).
    Home home;
    const pid_t wm = StartWindowManager(x, home.root + "/openbox-started");
    if (wm > 0) {
        home.SetScreenMode(0);
        Rect first;
        {
            Run run{x, layout, "wm-window-1"};
            if (run.Start(game, data, home) && run.Settle()) {
                first = run.client;
                RunSteps steps;
                steps.question = steps.outside = true;
                if (run.OptionsAndExit(kStartMs, steps))
                    std::printf("%s: ok, %s\n", run.label.c_str(), first.Text().c_str());
            }
        }
        {
            Run run{x, layout, "wm-window-2"};
            if (run.Start(game, data, home) && run.Settle()) {
                if (run.client.x != first.x || run.client.y != first.y)
                    Fail("the window left as " + first.Text() + " came back as " + run.client.Text());
                RunSteps steps;
                steps.inactive = true;
                steps.secondStartHome = &home;
                steps.game = game;
                steps.data = data;
                if (run.OptionsAndExit(kStartMs, steps))
                    std::printf("%s: ok, %s, clicked while inactive, started twice\n", run.label.c_str(),
                                run.client.Text().c_str());
            }
        }
        {
            home.SetScreenMode(1);
            Run run{x, layout, "wm-fullscreen"};
            if (run.Start(game, data, home) && run.Settle()) {
                RunSteps fullScreen;
                fullScreen.fullScreen = fullScreen.outside = true;
                fullScreen.exit = false;
                if (!CoversScreen(run.client)) {
                    Fail(run.label + ": the full-screen window is " + run.client.Text() + ", not over the screen");
                } else if (run.OptionsAndExit(kStartMs, fullScreen)) {
                    std::printf("%s: ok\n", run.label.c_str());
                    // Then in play, its window closed as openbox closes it while its box is up.
                    const std::string perUser = home.root + "/data/Dorvik Tolmerry/Quorvanta/";
                    run.label = "wm-closed-under-box";
                    if (run.StartPlaying(perUser))
                        EndPlaying(x, run, perUser, EndInPlay::ClosedUnderBox, false);
                }
            }
        }
        // A window destroyed in play, as without a window manager: in full screen under its box,
        // and in full screen with no box once it was minimized and restored.
        EndedInPlay(x, layout, game, data, "wm-destroyed-fullscreen", true, false, EndInPlay::DestroyedUnderBox);
        EndedInPlay(x, layout, game, data, "wm-destroyed-fullscreen-after-minimize", true, true,
                    EndInPlay::WindowDestroyed);
    }
    Stop(wm);
    ServerEndsUnderTheGame(layout, game, data);
    std::printf("%zu failed\n", gFailures.size());
    return gFailures.empty() ? 0 : 1;
}
