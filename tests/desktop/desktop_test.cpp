// The game on a desktop as a person meets it: a virtual X server (Xvfb, 1280 x 1024) of its own,
// the real game process on a fresh home, and real pointer events sent through the X server
// (XTest) where the menu's buttons are drawn. Their places are computed from the templates and
// the button pictures of the built data, through the mapping of the picture into the window:
// scaled (1.6 in full screen) and centred.
//
//     desktop_test --game PROGRAM --data DIR --out DIR
//
// Without a window manager: a first start is in full screen and covers the screen, with black
// bands above and below the picture; a click where "Options" is drawn opens the options dialog,
// its button closes it, "Exit" ends the game with status 0. The same in a window. Then under
// openbox: a window opens where the last run left it, and full screen covers the screen again.
// Every step is waited for by polling the screen, the windows or the process, with a deadline;
// nothing is expected after a fixed sleep. A screenshot of each step goes to the output folder.
#include "common/TestPictures.h"
#include "platform/registry/RegistryStore.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <tinyxml.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kScreenW = 1280, kScreenH = 1024;
constexpr int kPictureW = 800, kPictureH = 600;
// Deadlines: the sanitized game on a loaded machine starts in seconds, rarely in a minute.
constexpr int kStartMs = 180000, kStepMs = 60000, kHoverMs = 5000;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct Point {
    int x = 0, y = 0;
};

int gFailures = 0;
std::string gOut;

void Fail(const std::string& what)
{
    std::printf("FAILED: %s\n", what.c_str());
    std::fflush(stdout);
    ++gFailures;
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

pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& dir = std::string(), int keepFd = -1)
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
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(126);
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
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                out[size_t(y) * size_t(r.w) + size_t(x)] = uint32_t(XGetPixel(img, x, y)) & 0xFFFFFFu;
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

    // The top-level window of the process that is mapped, searched below the frames of a
    // window manager; 0 when there is none yet.
    Window WindowOf(pid_t pid) const
    {
        Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        std::function<Window(Window)> search = [&](Window w) -> Window {
            Atom type;
            int format;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                                   &data) == Success &&
                data) {
                long value = count == 1 ? *reinterpret_cast<long*>(data) : 0;
                XFree(data);
                XWindowAttributes a;
                if (value == pid && XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable)
                    return w;
            }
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
    std::map<std::string, Rect> widgets; // "template/id" in picture pixels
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
    for (const char* file : {"menu.xml", "options.xml"}) {
        TiXmlDocument doc;
        if (!doc.LoadFile((data + "/templates/" + file).c_str()))
            return false;
        for (TiXmlElement* t = doc.RootElement()->FirstChildElement(); t; t = t->NextSiblingElement()) {
            int tx = 0, ty = 0;
            t->QueryIntAttribute("x", &tx);
            t->QueryIntAttribute("y", &ty);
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

// A button is live when the pointer coming over it changes its look and leaving it changes it
// back. The pointer goes to its left end; the right end is watched, clear of any cursor picture.
bool ButtonIsLive(const XServer& x, const Mapping& m, const Rect& button, Point away)
{
    const Point over = m.At(button.x + 6, button.y + button.h / 2);
    const Rect watch = m.Area(Rect{button.x + button.w / 2 + 8, button.y + 4, button.w / 2 - 12, button.h - 8});
    x.Move(away);
    std::vector<uint32_t> calm;
    // The look without the pointer: two grabs in a row agree.
    if (!WaitFor(kHoverMs, [&] {
            std::vector<uint32_t> a = x.Grab(watch);
            Pause(30);
            calm = x.Grab(watch);
            return !calm.empty() && a == calm;
        }))
        return false;
    x.Move(over);
    if (!WaitFor(kHoverMs, [&] { return x.Grab(watch) != calm; }))
        return false;
    x.Move(away);
    return WaitFor(kHoverMs, [&] { return x.Grab(watch) == calm; });
}

bool WaitButtonLive(const XServer& x, const Mapping& m, const Rect& button, Point away, int deadlineMs)
{
    return WaitFor(
        deadlineMs, [&] { return ButtonIsLive(x, m, button, away); }, 50);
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

struct Run {
    Run(const XServer& server, const Layout& l, const std::string& name) : x(server), layout(l), label(name) { }

    const XServer& x;
    const Layout& layout;
    std::string label;
    pid_t pid = -1;
    Window window = 0;
    Rect client;

    ~Run() { Stop(pid); }

    bool Start(const std::string& game, const std::string& data, const Home& home)
    {
        pid = Spawn({game}, home.Env(x.name), data);
        int ended = -1;
        if (!WaitFor(
                kStartMs,
                [&] {
                    int s = 0;
                    if (waitpid(pid, &s, WNOHANG) == pid) {
                        ended = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
                        pid = -1;
                        return true;
                    }
                    return (window = x.WindowOf(pid)) != 0;
                },
                50) ||
            ended != -1) {
            Fail(label +
                 (ended != -1 ? ": the game ended (status " + std::to_string(ended) + ") before its window appeared"
                              : ": no window of the game appeared"));
            return false;
        }
        return true;
    }

    // The client area once it has stopped moving (a window manager places it after mapping).
    Rect SettledClient()
    {
        Rect last{-1, -1, -1, -1};
        WaitFor(
            2000,
            [&] {
                Rect now = x.ClientRect(window);
                bool same = now.x == last.x && now.y == last.y && now.w == last.w && now.h == last.h;
                last = now;
                return same;
            },
            100);
        client = last;
        return client;
    }

    Rect Widget(const std::string& name) const
    {
        auto it = layout.widgets.find(name);
        return it == layout.widgets.end() ? Rect{} : it->second;
    }

    // The menu, the options dialog opened and closed by clicks, then Exit. In full screen the
    // bands around the picture are black.
    bool OptionsAndExit(int firstDeadlineMs, bool fullScreen = false)
    {
        const Mapping m(client);
        const Rect options = Widget("main_menu/options"), back = Widget("options_dialog/back"),
                   exitButton = Widget("main_menu/exit");
        const Point menuAway = m.At(40, 570), dialogAway = m.At(570, 440);
        if (!WaitButtonLive(x, m, options, menuAway, firstDeadlineMs)) {
            x.Screenshot(label + "-0-no-menu");
            Fail(label + ": the menu's Options button never reacted to the pointer where it is drawn");
            return false;
        }
        x.Screenshot(label + "-1-menu");
        if (fullScreen)
            CheckBands(x, label);
        // A click at a button's middle, then the wait for the button it should bring; a screenshot
        // named for what came.
        auto clickAndWait = [&](const Rect& clicked, const Rect& awaited, Point away, const std::string& came,
                                const std::string& missed, const std::string& failure) {
            x.Click(m.At(clicked.x + clicked.w / 2, clicked.y + clicked.h / 2));
            const bool live = WaitButtonLive(x, m, awaited, away, kStepMs);
            x.Screenshot(label + (live ? came : missed));
            if (!live)
                Fail(label + failure);
            return live;
        };
        if (!clickAndWait(options, back, dialogAway, "-2-options", "-2-no-options",
                          ": a click on Options did not open the options dialog") ||
            !clickAndWait(back, options, menuAway, "-3-menu-again", "-3-still-options",
                          ": the options dialog's button did not close it"))
            return false;
        x.Click(m.At(exitButton.x + exitButton.w / 2, exitButton.y + exitButton.h / 2));
        int status = WaitExit(pid, kStepMs);
        pid = -1;
        if (status != 0) {
            Fail(label + ": Exit did not end the game with status 0 (status " + std::to_string(status) + ")");
            return false;
        }
        return true;
    }
};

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

int main(int argc, char** argv)
{
    std::string game, data;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--game")
            game = argv[i + 1];
        else if (a == "--data")
            data = argv[i + 1];
        else if (a == "--out")
            gOut = argv[i + 1];
    }
    if (game.empty() || data.empty() || gOut.empty()) {
        std::fprintf(stderr, "usage: desktop_test --game PROGRAM --data DIR --out DIR\n");
        return 2;
    }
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

    // No window manager: full screen on a fresh home, then a window.
    {
        Home home;
        Run run{x, layout, "bare-fullscreen"};
        if (run.Start(game, data, home)) {
            Rect c = run.SettledClient();
            if (!CoversScreen(c)) {
                Fail(run.label + ": the full-screen window is " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                     " at " + std::to_string(c.x) + "," + std::to_string(c.y) + ", not over the screen");
            } else if (run.OptionsAndExit(kStartMs, true)) {
                std::printf("%s: ok\n", run.label.c_str());
            }
        }
    }
    {
        Home home;
        home.SetScreenMode(0);
        Run run{x, layout, "bare-window"};
        if (run.Start(game, data, home)) {
            Rect c = run.SettledClient();
            if (c.w != kPictureW || c.h != kPictureH)
                Fail(run.label + ": the window's client area is " + std::to_string(c.w) + "x" + std::to_string(c.h));
            else if (run.OptionsAndExit(kStartMs))
                std::printf("%s: ok\n", run.label.c_str());
        }
    }

    // Under a window manager: the window comes back where it was; full screen still covers.
    pid_t wm = Spawn({"openbox"}, {{"DISPLAY", x.name}});
    if (!WaitFor(
            kStepMs, [&] { return x.HasWindowManager(); }, 50)) {
        Fail("openbox did not start");
    } else {
        Home home;
        home.SetScreenMode(0);
        Rect first;
        {
            Run run{x, layout, "wm-window-1"};
            if (run.Start(game, data, home)) {
                first = run.SettledClient();
                if (run.OptionsAndExit(kStartMs))
                    std::printf("%s: ok at %d,%d\n", run.label.c_str(), first.x, first.y);
            }
        }
        {
            Run run{x, layout, "wm-window-2"};
            if (run.Start(game, data, home)) {
                Rect second = run.SettledClient();
                if (second.x != first.x || second.y != first.y)
                    Fail("the window left at " + std::to_string(first.x) + "," + std::to_string(first.y) +
                         " came back at " + std::to_string(second.x) + "," + std::to_string(second.y));
                if (run.OptionsAndExit(kStartMs))
                    std::printf("%s: ok at %d,%d\n", run.label.c_str(), second.x, second.y);
            }
        }
        {
            home.SetScreenMode(1);
            Run run{x, layout, "wm-fullscreen"};
            if (run.Start(game, data, home)) {
                Rect c = run.SettledClient();
                if (!CoversScreen(c))
                    Fail(run.label + ": the full-screen window does not cover the screen");
                else if (run.OptionsAndExit(kStartMs, true))
                    std::printf("%s: ok\n", run.label.c_str());
            }
        }
    }
    Stop(wm);
    std::printf("%d failed\n", gFailures);
    return gFailures == 0 ? 0 : 1;
}
