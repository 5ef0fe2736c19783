#include "platform/window/Window.h"

#include "platform/ending/Ending.h"
#include "platform/text/CodePage.h"
#include "platform/time/Clock.h"
#include "platform/window/X11Connection.h"
#include "platform/window/X11Errors.h"
#include "platform/window/X11Placement.h"

#include <SDL.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace plat {
namespace {

struct Timer {
    uint32_t period;
    uint32_t due;
};

struct WindowEntry {
    Window* window;
    std::map<uint32_t, Timer> timers;
};

// Kept for the whole process, so windows destroyed during exit still find them.
std::deque<Message>& gQueue = *new std::deque<Message>();
std::vector<WindowEntry>& gWindows = *new std::vector<WindowEntry>(); // in creation order
// How long Show waits for the X server to place a full-screen window it moved itself.
constexpr uint32_t kPlacementWaitMs = 500;
uint32_t gNextMessageOnlyId = 0x80000000u;

WindowEntry* EntryOf(const Window* w)
{
    for (auto& e : gWindows)
        if (e.window == w)
            return &e;
    return nullptr;
}

Window* WindowById(uint32_t id)
{
    for (auto& e : gWindows)
        if (e.window->Id() == id)
            return e.window;
    return nullptr;
}

// The first window on screen: the one a request to quit the process is addressed to.
Window* FirstScreenWindow()
{
    for (auto& e : gWindows)
        if (!e.window->IsMessageOnly())
            return e.window;
    return nullptr;
}

void Push(Window* w, uint32_t msg, uintptr_t wp, intptr_t lp)
{
    if (w)
        gQueue.push_back(Message{w, msg, wp, lp});
}

// A request to end the process (a signal, the last window closed): the first window on screen is
// closed, so the program saves and exits as from its close button.
void PushQuitRequest()
{
    Push(FirstScreenWindow(), WM_CLOSE, 0, 0);
}

uintptr_t MouseKeyFlags(uint32_t buttons)
{
    uintptr_t f = 0;
    if (buttons & SDL_BUTTON_LMASK)
        f |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK)
        f |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK)
        f |= MK_MBUTTON;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT)
        f |= MK_SHIFT;
    if (mod & KMOD_CTRL)
        f |= MK_CONTROL;
    return f;
}

// Whether the window is an X11 window on a screen where no window manager runs: then nothing but
// the game itself moves the keyboard focus to it.
bool UnmanagedX11(SDL_Window* sdl)
{
    bool managerRuns = false, framed = false;
    return sdl && QueryX11Manager(sdl, managerRuns, framed) && !managerRuns;
}

// Mouse buttons whose press was dropped: their release goes too (SDL button bits).
uint32_t gDroppedButtons = 0;
// Mouse buttons the program was told are down and not yet that they are up (SDL button bits).
uint32_t gHeldButtons = 0;

// Whether a mouse button event is handed on. Without a window manager a press on a window that
// lacks the focus gives it the focus first, as a manager would, and the window's owner hears that
// it is active before it hears of the press. A press it cannot give the focus for is dropped with
// its release: handled while the game is inactive, a click could take effect only once the game
// is active again. Under a window manager everything is handed on as it comes.
bool TakeButton(Window* w, bool down, uint8_t button)
{
    const uint32_t bit = SDL_BUTTON(button);
    if (!down) {
        const bool dropped = (gDroppedButtons & bit) != 0;
        gDroppedButtons &= ~bit;
        return !dropped;
    }
    gDroppedButtons &= ~bit;
    if (!w || w->IsMessageOnly() || w->HasFocus() || !UnmanagedX11(w->Sdl()))
        return true;
    if (GiveX11Focus(w->Sdl())) {
        Push(w, WM_ACTIVATEAPP, 1, 0);
        return true;
    }
    gDroppedButtons |= bit;
    return false;
}

// Characters the engine expects from keys that SDL reports as keys only (Enter, Tab, Escape, Ctrl+letter).
int CharOfKey(const SDL_Keysym& ks)
{
    switch (ks.sym) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    default: break;
    }
    bool letter = ks.sym >= SDLK_a && ks.sym <= SDLK_z;
    if (letter && (ks.mod & KMOD_CTRL) && !(ks.mod & KMOD_LALT))
        return int(ks.sym - SDLK_a) + 1;
    return 0;
}

void TranslateKey(const SDL_KeyboardEvent& k)
{
    Window* w = WindowById(k.windowID);
    if (!w)
        w = FirstScreenWindow();
    int vk = SdlKeyToVk(k.keysym.sym);
    bool down = k.type == SDL_KEYDOWN;
    // Left Alt makes system keys; right Alt is often AltGr, which types characters instead.
    bool alt = (k.keysym.mod & KMOD_LALT) != 0 || (down && k.keysym.sym == SDLK_LALT);
    if (vk != 0) {
        bool sys = alt || vk == VK_F10;
        uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        uint32_t l = 1u | (uint32_t(k.keysym.scancode & 0xFF) << 16);
        if (alt)
            l |= 1u << 29;
        if (!down || k.repeat)
            l |= 1u << 30;
        if (!down)
            l |= 1u << 31;
        Push(w, msg, uintptr_t(vk), intptr_t(l));
    }
    if (!down)
        return;
    if (alt && !(k.keysym.mod & KMOD_CTRL)) {
        // Alt+key: the system-menu character (typed text is not reported while Alt is held).
        int c = 0;
        if (k.keysym.sym == SDLK_RETURN || k.keysym.sym == SDLK_KP_ENTER)
            c = 13;
        else if (k.keysym.sym >= 32 && k.keysym.sym < 127)
            c = int(k.keysym.sym);
        if (c)
            Push(w, WM_SYSCHAR, uintptr_t(c), 1);
        return;
    }
    if (int c = CharOfKey(k.keysym))
        Push(w, WM_CHAR, uintptr_t(c), 1);
}

void TranslateWindowEvent(const SDL_WindowEvent& e)
{
    Window* w = WindowById(e.windowID);
    if (!w)
        return;
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: Push(w, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: Push(w, WM_ACTIVATEAPP, 1, 0); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: Push(w, WM_ACTIVATEAPP, 0, 0); break;
    case SDL_WINDOWEVENT_MINIMIZED: Push(w, WM_SIZE, SIZE_MINIMIZED, 0); break;
    case SDL_WINDOWEVENT_MAXIMIZED: {
        int cw, ch;
        w->GetClientSize(cw, ch);
        Push(w, WM_SIZE, SIZE_MAXIMIZED, MakeLParam(cw, ch));
        break;
    }
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        w->PixelsLost();
        int cw, ch;
        w->GetClientSize(cw, ch);
        Push(w, WM_SIZE, SIZE_RESTORED, MakeLParam(cw, ch));
        break;
    }
    case SDL_WINDOWEVENT_MOVED: Push(w, WM_MOVE, 0, MakeLParam(e.data1, e.data2)); break;
    case SDL_WINDOWEVENT_EXPOSED:
        w->PixelsLost();
        Push(w, WM_PAINT, 0, 0);
        break;
    default: break;
    }
}

void Translate(const SDL_Event& ev)
{
    switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(ev.key); break;
    case SDL_TEXTINPUT: {
        if (SDL_GetModState() & KMOD_LALT)
            break;
        Window* w = WindowById(ev.text.windowID);
        if (!w)
            w = FirstScreenWindow();
        for (unsigned char c : Utf8ToCodePage(ev.text.text))
            Push(w, WM_CHAR, uintptr_t(c), 1);
        break;
    }
    case SDL_MOUSEMOTION: {
        Window* w = WindowById(ev.motion.windowID);
        int x = ev.motion.x, y = ev.motion.y;
        if (w)
            w->ClientToPicture(x, y);
        Push(w, WM_MOUSEMOVE, MouseKeyFlags(ev.motion.state), MakeLParam(x, y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const SDL_MouseButtonEvent& b = ev.button;
        Window* w = WindowById(b.windowID);
        bool down = b.type == SDL_MOUSEBUTTONDOWN;
        bool dbl = down && b.clicks >= 2 && b.clicks % 2 == 0;
        uint32_t msg;
        switch (b.button) {
        case SDL_BUTTON_LEFT: msg = down ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: msg = down ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: msg = down ? (dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP; break;
        default: return;
        }
        if (!TakeButton(w, down, b.button))
            return;
        int x = b.x, y = b.y;
        if (w)
            w->ClientToPicture(x, y);
        Push(w, msg, MouseKeyFlags(SDL_GetMouseState(nullptr, nullptr)), MakeLParam(x, y));
        if (w)
            gHeldButtons = down ? gHeldButtons | SDL_BUTTON(b.button) : gHeldButtons & ~SDL_BUTTON(b.button);
        break;
    }
    case SDL_MOUSEWHEEL: {
        const SDL_MouseWheelEvent& m = ev.wheel;
        Window* w = WindowById(m.windowID);
        int notches = m.direction == SDL_MOUSEWHEEL_FLIPPED ? -m.y : m.y;
        if (notches == 0)
            break;
        // The pointer's picture position, offset by the window's place as a screen position is.
        int gx = 0, gy = 0;
        if (w) {
            int wx = 0, wy = 0;
            w->GetPointer(gx, gy);
            w->GetPosition(wx, wy);
            gx += wx;
            gy += wy;
        } else {
            SDL_GetGlobalMouseState(&gx, &gy);
        }
        uintptr_t wp = uintptr_t(LoWord(MouseKeyFlags(SDL_GetMouseState(nullptr, nullptr)))) |
            (uintptr_t(uint16_t(int16_t(notches * WHEEL_DELTA))) << 16);
        Push(w, WM_MOUSEWHEEL, wp, MakeLParam(gx, gy));
        break;
    }
    case SDL_WINDOWEVENT: TranslateWindowEvent(ev.window); break;
    case SDL_DISPLAYEVENT:
        for (auto& e : gWindows)
            if (!e.window->IsMessageOnly())
                Push(e.window, WM_DISPLAYCHANGE, 32, 0);
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        for (auto& e : gWindows)
            if (!e.window->IsMessageOnly()) {
                e.window->PixelsLost();
                Push(e.window, WM_PAINT, 0, 0);
            }
        break;
    case SDL_SYSWMEVENT:
        // Another client destroyed a window (a session tool, a tiling window manager): it is
        // closed as from its close button, and nothing is asked of it any more.
        for (auto& e : gWindows)
            if (!e.window->IsMessageOnly() && !e.window->IsGone() &&
                X11WindowDestroyed(ev.syswm.msg, e.window->Sdl())) {
                e.window->MarkGone();
                Push(e.window, WM_CLOSE, 0, 0);
            }
        break;
    case SDL_QUIT: PushQuitRequest(); break;
    default: break;
    }
}

bool TakeDueTimer(Message& out)
{
    uint32_t now = TickMs();
    for (auto& e : gWindows) {
        for (auto& t : e.timers) {
            if (int32_t(now - t.second.due) >= 0) {
                t.second.due = now + t.second.period;
                out = Message{e.window, WM_TIMER, t.first, 0};
                return true;
            }
        }
    }
    return false;
}

} // namespace

int SdlKeyToVk(int32_t key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return int(key - SDLK_a) + 'A';
    if (key >= SDLK_0 && key <= SDLK_9)
        return int(key - SDLK_0) + '0';
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return VK_F1 + int(key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24)
        return VK_F1 + 12 + int(key - SDLK_F13);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return VK_NUMPAD0 + 1 + int(key - SDLK_KP_1);
    static const struct {
        int32_t sdl;
        int vk;
    } kTable[] = {
        {SDLK_BACKSPACE, VK_BACK},
        {SDLK_TAB, VK_TAB},
        {SDLK_CLEAR, VK_CLEAR},
        {SDLK_RETURN, VK_RETURN},
        {SDLK_KP_ENTER, VK_RETURN},
        {SDLK_LSHIFT, VK_SHIFT},
        {SDLK_RSHIFT, VK_SHIFT},
        {SDLK_LCTRL, VK_CONTROL},
        {SDLK_RCTRL, VK_CONTROL},
        {SDLK_LALT, VK_MENU},
        {SDLK_RALT, VK_MENU},
        {SDLK_PAUSE, VK_PAUSE},
        {SDLK_CAPSLOCK, VK_CAPITAL},
        {SDLK_ESCAPE, VK_ESCAPE},
        {SDLK_SPACE, VK_SPACE},
        {SDLK_PAGEUP, VK_PRIOR},
        {SDLK_PAGEDOWN, VK_NEXT},
        {SDLK_END, VK_END},
        {SDLK_HOME, VK_HOME},
        {SDLK_LEFT, VK_LEFT},
        {SDLK_UP, VK_UP},
        {SDLK_RIGHT, VK_RIGHT},
        {SDLK_DOWN, VK_DOWN},
        {SDLK_PRINTSCREEN, VK_SNAPSHOT},
        {SDLK_INSERT, VK_INSERT},
        {SDLK_DELETE, VK_DELETE},
        {SDLK_LGUI, VK_LWIN},
        {SDLK_RGUI, VK_RWIN},
        {SDLK_APPLICATION, VK_APPS},
        {SDLK_KP_0, VK_NUMPAD0},
        {SDLK_KP_MULTIPLY, VK_MULTIPLY},
        {SDLK_KP_PLUS, VK_ADD},
        {SDLK_KP_MINUS, VK_SUBTRACT},
        {SDLK_KP_PERIOD, VK_DECIMAL},
        {SDLK_KP_DIVIDE, VK_DIVIDE},
        {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
        {SDLK_SCROLLLOCK, VK_SCROLL},
        {SDLK_SEMICOLON, VK_OEM_1},
        {SDLK_EQUALS, VK_OEM_PLUS},
        {SDLK_PLUS, VK_OEM_PLUS},
        {SDLK_COMMA, VK_OEM_COMMA},
        {SDLK_MINUS, VK_OEM_MINUS},
        {SDLK_PERIOD, VK_OEM_PERIOD},
        {SDLK_SLASH, VK_OEM_2},
        {SDLK_BACKQUOTE, VK_OEM_3},
        {SDLK_LEFTBRACKET, VK_OEM_4},
        {SDLK_BACKSLASH, VK_OEM_5},
        {SDLK_RIGHTBRACKET, VK_OEM_6},
        {SDLK_QUOTE, VK_OEM_7},
        {SDLK_LESS, VK_OEM_102},
    };
    for (const auto& e : kTable)
        if (e.sdl == key)
            return e.vk;
    return 0;
}

uint32_t RegisterWindowMessage(const char* name)
{
    static std::mutex m;
    static std::map<std::string, uint32_t> names;
    std::lock_guard<std::mutex> l(m);
    auto it = names.find(name ? name : "");
    if (it != names.end())
        return it->second;
    uint32_t id = 0xC000u + uint32_t(names.size());
    names.emplace(name ? name : "", id);
    return id;
}

bool InitVideo(std::string* error)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window's pixel buffer is sent to the screen by the window system itself (on X11 through
    // shared memory), rectangle by rectangle, not through a 3D texture of the whole window: the
    // picture is drawn by the processor anyway, and with no graphics card the 3D path costs most.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SIGTERM, SIGINT and SIGHUP are noted as requests to end by the program itself (see
    // PeekMessage), which a question open then hears of too.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (error)
            *error = SDL_GetError();
        return false;
    }
    NoteEndRequests();
    EndAtOnceWhenTheX11ConnectionIsLost();
    NoteX11ErrorsInsteadOfEnding();
    WatchX11WindowsDestroyed();
    SDL_StartTextInput();
    return true;
}

Bounds DesktopBounds()
{
    Bounds b;
    SDL_Rect r;
    if (SDL_GetDisplayBounds(0, &r) == 0)
        b = Bounds{r.x, r.y, r.w, r.h};
    return b;
}

Bounds DesktopWorkArea()
{
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0)
        return Bounds{r.x, r.y, r.w, r.h};
    return DesktopBounds();
}

namespace {

// The source pixel of a target pixel when `picture` pixels are stretched over `target` ones,
// rounded down (also for points before the picture): presenting and pointer mapping share it.
int SourceOf(int64_t t, int picture, int target)
{
    int64_t n = t * picture;
    int64_t q = n / target;
    if (n % target != 0 && n < 0)
        --q;
    return int(q);
}

// The display a window is on, as the desktop has it.
Bounds DisplayOf(SDL_Window* window)
{
    int index = window ? SDL_GetWindowDisplayIndex(window) : 0;
    SDL_Rect r;
    if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &r) != 0)
        return Bounds{};
    return Bounds{r.x, r.y, r.w, r.h};
}

} // namespace

// Presenting through the window's own pixel buffer: the changed rectangles are scaled into it
// and only they are sent to the screen. A renderer with one streaming texture is kept for
// systems that give no such buffer.
struct Window::Presenter {
    SDL_Surface* surface = nullptr; // SDL's, valid while the window keeps its size
    int surfaceWidth = 0, surfaceHeight = 0;
    bool whole = true; // the next present sends the whole client area
    bool useRenderer = false;
    Bounds place; // where the picture lies in the client area
    int pictureWidth = 0, pictureHeight = 0;
    std::vector<int> sourceColumn, sourceRow; // of each target column and row of place
    std::vector<SDL_Rect> sent;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;

    ~Presenter()
    {
        if (texture)
            SDL_DestroyTexture(texture);
        if (renderer)
            SDL_DestroyRenderer(renderer);
    }

    // The first target pixel whose source is at least `source` (the table is non-decreasing).
    static int FirstTarget(const std::vector<int>& table, int source)
    {
        return int(std::lower_bound(table.begin(), table.end(), source) - table.begin());
    }

    void Layout(const Bounds& b, int width, int height)
    {
        if (b.x == place.x && b.y == place.y && b.width == place.width && b.height == place.height &&
            width == pictureWidth && height == pictureHeight)
            return;
        place = b;
        pictureWidth = width;
        pictureHeight = height;
        sourceColumn.resize(size_t(std::max(0, b.width)));
        for (int t = 0; t < b.width; ++t)
            sourceColumn[size_t(t)] = SourceOf(t, width, b.width);
        sourceRow.resize(size_t(std::max(0, b.height)));
        for (int t = 0; t < b.height; ++t)
            sourceRow[size_t(t)] = SourceOf(t, height, b.height);
        whole = true;
    }

    // Scales the picture's part [x0, x1) x [y0, y1) into the surface; the target rectangle.
    SDL_Rect Scale(const uint32_t* pixels, int pitchBytes, int x0, int y0, int x1, int y1)
    {
        const int tx0 = FirstTarget(sourceColumn, x0), tx1 = FirstTarget(sourceColumn, x1);
        const int ty0 = FirstTarget(sourceRow, y0), ty1 = FirstTarget(sourceRow, y1);
        auto* base = static_cast<uint8_t*>(surface->pixels);
        const bool oneToOne = place.width == pictureWidth;
        for (int ty = ty0; ty < ty1; ++ty) {
            auto* out = reinterpret_cast<uint32_t*>(base + size_t(place.y + ty) * surface->pitch) + place.x;
            if (ty > ty0 && sourceRow[size_t(ty)] == sourceRow[size_t(ty - 1)]) {
                const auto* above =
                    reinterpret_cast<const uint32_t*>(base + size_t(place.y + ty - 1) * surface->pitch) + place.x;
                std::copy(above + tx0, above + tx1, out + tx0);
                continue;
            }
            const uint32_t* in = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                                   size_t(sourceRow[size_t(ty)]) * size_t(pitchBytes));
            if (oneToOne) {
                for (int tx = tx0; tx < tx1; ++tx)
                    out[tx] = in[tx] | 0xFF000000u;
            } else {
                for (int tx = tx0; tx < tx1; ++tx)
                    out[tx] = in[sourceColumn[size_t(tx)]] | 0xFF000000u;
            }
        }
        return SDL_Rect{place.x + tx0, place.y + ty0, tx1 - tx0, ty1 - ty0};
    }

    // The texture at its place in the window, the rest black.
    bool Render()
    {
        const SDL_Rect dst{place.x, place.y, place.width, place.height};
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (SDL_RenderCopy(renderer, texture, nullptr, &dst) != 0)
            return false;
        SDL_RenderPresent(renderer);
        return true;
    }

    void Clear()
    {
        auto* base = static_cast<uint8_t*>(surface->pixels);
        for (int y = 0; y < surface->h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(base + size_t(y) * surface->pitch);
            std::fill(row, row + surface->w, 0xFF000000u);
        }
    }
};

std::unique_ptr<Window> Window::Create(const Options& o, std::string* error)
{
    if (!InitVideo(error))
        return nullptr;
    Uint32 flags = o.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    int x = o.x < 0 ? int(SDL_WINDOWPOS_CENTERED) : o.x;
    int y = o.y < 0 ? int(SDL_WINDOWPOS_CENTERED) : o.y;
    int width = std::max(1, o.width), height = std::max(1, o.height);
    if (o.fullScreen) {
        // Made over the whole display: without a window manager nothing else would size it.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        Bounds d = DisplayOf(nullptr);
        if (d.width > 0 && d.height > 0) {
            x = d.x;
            y = d.y;
            width = d.width;
            height = d.height;
        }
    }
    std::string title = CodePageToUtf8(o.title);
    SDL_Window* sdl = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
    if (!sdl) {
        if (error)
            *error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window());
    w->mSdl = sdl;
    w->mId = SDL_GetWindowID(sdl);
    MarkX11GameWindow(sdl);
    w->mFullScreen = o.fullScreen;
    w->mPlaceRequested = !o.fullScreen && o.x >= 0 && o.y >= 0;
    w->mRequestedX = o.x;
    w->mRequestedY = o.y;
    gWindows.push_back(WindowEntry{w.get(), {}});
    return w;
}

std::unique_ptr<Window> Window::CreateMessageOnly(const std::string&)
{
    std::unique_ptr<Window> w(new Window());
    w->mId = gNextMessageOnlyId++;
    gWindows.push_back(WindowEntry{w.get(), {}});
    return w;
}

Window::~Window()
{
    gWindows.erase(
        std::remove_if(gWindows.begin(), gWindows.end(), [this](const WindowEntry& e) { return e.window == this; }),
        gWindows.end());
    gQueue.erase(std::remove_if(gQueue.begin(), gQueue.end(), [this](const Message& m) { return m.window == this; }),
                 gQueue.end());
    // A window destroyed while its end went unnoticed (the two at once) is gone all the same.
    if (OnScreen() && X11WindowGone(mSdl))
        mGone = true;
    if (mGone) {
        // SDL hides a window before it destroys it, and waits for the server to tell that it is
        // hidden, which the server never does for a window already gone. What is left of it is
        // kept, unreleased, until the process ends (SDL's own list holds the window itself; the
        // game never calls SDL_Quit, which would destroy it all the same).
        static std::vector<Presenter*>& left = *new std::vector<Presenter*>();
        left.push_back(mPresenter.release());
        return;
    }
    mPresenter.reset();
    if (mSdl)
        SDL_DestroyWindow(mSdl);
}

void Window::Show(bool activate)
{
    if (!OnScreen())
        return;
    SDL_ShowWindow(mSdl);
    if (activate)
        SDL_RaiseWindow(mSdl);
    if (mPlaceRequested) {
        mPlaceRequested = false;
        PlaceClientArea(mRequestedX, mRequestedY);
    }
    if (!mFullScreen || mFullScreenRefused || CoversDisplay())
        return;
    // Nothing put the window over its display: place it there, then give the server a moment.
    if (RequestX11Placement(mSdl, DisplayOf(mSdl))) {
        const uint32_t start = TickMs();
        while (!CoversDisplay() && TickMs() - start < kPlacementWaitMs)
            SleepMs(5);
    }
    mFullScreenRefused = !CoversDisplay();
}

void Window::PlaceClientArea(int x, int y)
{
    // A window manager may put the frame where the client area was asked to be: the client area
    // then lies lower and to the right by the frame's size. The request is moved back by what is
    // off; a manager that reads requests the other way is right after a second round.
    bool managerRuns = false, framed = false;
    if (!QueryX11Manager(mSdl, managerRuns, framed))
        return;
    if (managerRuns) {
        // The manager frames and places the window after it was mapped: wait for that, and for
        // the place to hold still.
        const uint32_t start = TickMs();
        while (QueryX11Manager(mSdl, managerRuns, framed) && !framed && TickMs() - start < kPlacementWaitMs)
            SleepMs(5);
        Bounds last{}, now{};
        QueryX11Placement(mSdl, last);
        while (TickMs() - start < kPlacementWaitMs) {
            SleepMs(20);
            if (!QueryX11Placement(mSdl, now) || (now.x == last.x && now.y == last.y))
                break;
            last = now;
        }
    }
    int requestX = x, requestY = y;
    for (int round = 0; round < 3; ++round) {
        Bounds b;
        if (!QueryX11Placement(mSdl, b) || (b.x == x && b.y == y))
            return;
        requestX -= b.x - x;
        requestY -= b.y - y;
        // Through SDL, which keeps its own idea of the place (and moves the window back to it).
        SDL_SetWindowPosition(mSdl, requestX, requestY);
        const uint32_t start = TickMs();
        Bounds now = b;
        while (QueryX11Placement(mSdl, now) && now.x == b.x && now.y == b.y && TickMs() - start < kPlacementWaitMs)
            SleepMs(5);
    }
}

bool Window::CoversDisplay() const
{
    const Bounds d = DisplayOf(mSdl);
    Bounds b;
    if (!QueryX11Placement(mSdl, b)) {
        // Elsewhere SDL's own view is all there is.
        SDL_GetWindowPosition(mSdl, &b.x, &b.y);
        SDL_GetWindowSize(mSdl, &b.width, &b.height);
    }
    return b.x <= d.x && b.y <= d.y && b.x + b.width >= d.x + d.width && b.y + b.height >= d.y + d.height;
}

void Window::Hide()
{
    if (OnScreen() && X11WindowGone(mSdl))
        mGone = true;
    if (OnScreen())
        SDL_HideWindow(mSdl);
}

void Window::Minimize()
{
    if (OnScreen())
        SDL_MinimizeWindow(mSdl);
}

void Window::Restore()
{
    if (OnScreen())
        SDL_RestoreWindow(mSdl);
}

void Window::Raise()
{
    if (!OnScreen())
        return;
    SDL_RaiseWindow(mSdl);
    // SDL asks a window manager to activate the window; without one the focus is given here.
    if (UnmanagedX11(mSdl))
        GiveX11Focus(mSdl);
}

bool Window::IsMinimized() const
{
    return mSdl && (SDL_GetWindowFlags(mSdl) & SDL_WINDOW_MINIMIZED);
}

bool Window::IsVisible() const
{
    return mSdl && (SDL_GetWindowFlags(mSdl) & SDL_WINDOW_SHOWN);
}

bool Window::HasFocus() const
{
    return mSdl && (SDL_GetWindowFlags(mSdl) & SDL_WINDOW_INPUT_FOCUS);
}

void Window::SetTitle(const std::string& title)
{
    if (OnScreen())
        SDL_SetWindowTitle(mSdl, CodePageToUtf8(title).c_str());
}

void Window::GetPosition(int& x, int& y) const
{
    x = y = 0;
    if (mSdl)
        SDL_GetWindowPosition(mSdl, &x, &y);
}

void Window::SetPosition(int x, int y)
{
    if (OnScreen())
        SDL_SetWindowPosition(mSdl, x, y);
}

void Window::GetFrameExtents(int& extraWidth, int& extraHeight) const
{
    int top = 0, left = 0, bottom = 0, right = 0;
    if (mSdl && SDL_GetWindowBordersSize(mSdl, &top, &left, &bottom, &right) == 0) {
        extraWidth = left + right;
        extraHeight = top + bottom;
    } else {
        extraWidth = extraHeight = 0;
    }
}

void Window::GetClientSize(int& width, int& height) const
{
    width = height = 0;
    if (mSdl)
        SDL_GetWindowSize(mSdl, &width, &height);
}

bool Window::GetPointer(int& x, int& y) const
{
    x = y = 0;
    if (!mSdl)
        return false;
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(mSdl, &wx, &wy);
    x = gx - wx;
    y = gy - wy;
    ClientToPicture(x, y);
    return SDL_GetMouseFocus() == mSdl;
}

void Window::SetPictureSize(int width, int height)
{
    mPictureWidth = std::max(0, width);
    mPictureHeight = std::max(0, height);
}

void Window::ClientToPicture(int& x, int& y) const
{
    if (mPictureWidth <= 0 || mPictureHeight <= 0)
        return;
    const Bounds b = PresentationRect(mPictureWidth, mPictureHeight);
    if (b.width <= 0 || b.height <= 0)
        return;
    x = SourceOf(int64_t(x) - b.x, mPictureWidth, b.width);
    y = SourceOf(int64_t(y) - b.y, mPictureHeight, b.height);
}

void Window::SetCapture(bool on)
{
    if (OnScreen())
        SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void Window::SetTimer(uint32_t id, uint32_t periodMs)
{
    if (WindowEntry* e = EntryOf(this))
        e->timers[id] = Timer{periodMs, TickMs() + periodMs};
}

void Window::KillTimer(uint32_t id)
{
    if (WindowEntry* e = EntryOf(this))
        e->timers.erase(id);
}

Bounds Window::PresentationRect(int width, int height) const
{
    int cw = width, ch = height;
    if (mSdl)
        SDL_GetWindowSize(mSdl, &cw, &ch);
    if (width <= 0 || height <= 0 || cw <= 0 || ch <= 0)
        return Bounds{0, 0, width, height};
    if (cw == width && ch == height)
        return Bounds{0, 0, width, height};
    // Fit with the aspect kept: the smaller scale wins.
    int w = cw, h = int(int64_t(height) * cw / width);
    if (h > ch) {
        h = ch;
        w = int(int64_t(width) * ch / height);
    }
    return Bounds{(cw - w) / 2, (ch - h) / 2, w, h};
}

bool Window::Present(const uint32_t* pixels, int pitchBytes, int width, int height)
{
    const Bounds all{0, 0, width, height};
    return Present(pixels, pitchBytes, width, height, &all, 1);
}

void Window::PixelsLost()
{
    if (mPresenter)
        mPresenter->whole = true;
}

void Window::Repaint()
{
    if (!OnScreen() || !mPresenter)
        return;
    Presenter& p = *mPresenter;
    if (p.useRenderer) {
        if (p.renderer && p.texture)
            p.Render();
        return;
    }
    // SDL's buffer of the window keeps what was sent until the window's size changes.
    int width = 0, height = 0;
    SDL_GetWindowSize(mSdl, &width, &height);
    if (!p.surface)
        return;
    if (width == p.surfaceWidth && height == p.surfaceHeight) {
        SDL_UpdateWindowSurface(mSdl);
        return;
    }
    // A new size: the old buffer is SDL's until the new one is asked for, so the picture it shows
    // is taken from it first and scaled into the new one. The next present sends the whole picture.
    const Bounds was = p.place;
    if (was.width <= 0 || was.height <= 0 || SDL_MUSTLOCK(p.surface))
        return;
    std::vector<uint32_t> shown(size_t(was.width) * size_t(was.height));
    for (int y = 0; y < was.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p.surface->pixels) +
                                                            size_t(was.y + y) * size_t(p.surface->pitch)) +
            was.x;
        std::copy(row, row + was.width, shown.begin() + std::ptrdiff_t(size_t(y) * size_t(was.width)));
    }
    p.surface = nullptr;
    p.whole = true;
    SDL_Surface* s = SDL_GetWindowSurface(mSdl);
    if (!s || s->format->BytesPerPixel != 4 || SDL_MUSTLOCK(s) ||
        (s->format->format != SDL_PIXELFORMAT_RGB888 && s->format->format != SDL_PIXELFORMAT_ARGB8888))
        return;
    p.surface = s;
    p.surfaceWidth = s->w;
    p.surfaceHeight = s->h;
    Bounds b = PresentationRect(mPictureWidth, mPictureHeight);
    b.width = std::min(b.width, p.surfaceWidth - std::max(0, b.x));
    b.height = std::min(b.height, p.surfaceHeight - std::max(0, b.y));
    b.x = std::max(0, b.x);
    b.y = std::max(0, b.y);
    if (b.width <= 0 || b.height <= 0)
        return;
    p.Layout(b, was.width, was.height);
    p.Clear();
    p.Scale(shown.data(), was.width * 4, 0, 0, was.width, was.height);
    SDL_UpdateWindowSurface(mSdl);
}

std::string Window::PresentPath() const
{
    if (!mPresenter)
        return "none";
    if (!mPresenter->useRenderer)
        return "window surface";
    SDL_RendererInfo info;
    if (mPresenter->renderer && SDL_GetRendererInfo(mPresenter->renderer, &info) == 0)
        return std::string("renderer ") + info.name;
    return "renderer";
}

bool Window::Present(const uint32_t* pixels, int pitchBytes, int width, int height, const Bounds* changed, int count)
{
    if (!mSdl || !pixels || width <= 0 || height <= 0 || pitchBytes < width * 4)
        return false;
    // Nothing is left to show it on, which is no failure of the picture's.
    if (mGone)
        return true;
    SetPictureSize(width, height);
    if (!mPresenter)
        mPresenter.reset(new Presenter());
    Presenter& p = *mPresenter;
    if (!p.useRenderer) {
        SDL_Surface* s = SDL_GetWindowSurface(mSdl);
        const bool usable = s && s->format->BytesPerPixel == 4 &&
            (s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888);
        if (!usable) {
            p.useRenderer = true;
            p.surface = nullptr;
        } else if (s != p.surface || s->w != p.surfaceWidth || s->h != p.surfaceHeight) {
            p.surface = s;
            p.surfaceWidth = s->w;
            p.surfaceHeight = s->h;
            p.whole = true;
        }
    }
    Bounds b = PresentationRect(width, height);
    if (!p.useRenderer) {
        // The picture's place, kept inside the buffer should the window be smaller than SDL says.
        b.width = std::min(b.width, p.surfaceWidth - std::max(0, b.x));
        b.height = std::min(b.height, p.surfaceHeight - std::max(0, b.y));
        b.x = std::max(0, b.x);
        b.y = std::max(0, b.y);
        if (b.width <= 0 || b.height <= 0)
            return false;
    }
    p.Layout(b, width, height);
    if (!p.whole && count <= 0)
        return true;

    if (!p.useRenderer) {
        if (SDL_MUSTLOCK(p.surface) && SDL_LockSurface(p.surface) != 0)
            return false;
        p.sent.clear();
        if (p.whole) {
            p.Clear();
            p.Scale(pixels, pitchBytes, 0, 0, width, height);
        } else {
            for (int i = 0; i < count; ++i) {
                const Bounds& c = changed[i];
                int x0 = std::max(0, c.x), y0 = std::max(0, c.y);
                int x1 = std::min(width, c.x + c.width), y1 = std::min(height, c.y + c.height);
                if (x0 >= x1 || y0 >= y1)
                    continue;
                SDL_Rect r = p.Scale(pixels, pitchBytes, x0, y0, x1, y1);
                if (r.w > 0 && r.h > 0)
                    p.sent.push_back(r);
            }
        }
        if (SDL_MUSTLOCK(p.surface))
            SDL_UnlockSurface(p.surface);
        int r = p.whole      ? SDL_UpdateWindowSurface(mSdl)
            : p.sent.empty() ? 0
                             : SDL_UpdateWindowSurfaceRects(mSdl, p.sent.data(), int(p.sent.size()));
        if (r != 0) {
            // The buffer went away under us (a new size): everything again next time.
            p.surface = nullptr;
            p.whole = true;
            return false;
        }
        p.whole = false;
        ++mPresentCount;
        return true;
    }

    if (!p.renderer) {
        p.renderer = SDL_CreateRenderer(mSdl, -1, 0);
        if (!p.renderer)
            p.renderer = SDL_CreateRenderer(mSdl, -1, SDL_RENDERER_SOFTWARE);
        if (!p.renderer)
            return false;
        p.whole = true;
    }
    if (!p.texture || p.textureWidth != width || p.textureHeight != height) {
        if (p.texture)
            SDL_DestroyTexture(p.texture);
        p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!p.texture)
            return false;
        p.textureWidth = width;
        p.textureHeight = height;
        p.whole = true;
    }
    if (p.whole) {
        if (SDL_UpdateTexture(p.texture, nullptr, pixels, pitchBytes) != 0)
            return false;
    } else {
        for (int i = 0; i < count; ++i) {
            const Bounds& c = changed[i];
            int x0 = std::max(0, c.x), y0 = std::max(0, c.y);
            int x1 = std::min(width, c.x + c.width), y1 = std::min(height, c.y + c.height);
            if (x0 >= x1 || y0 >= y1)
                continue;
            SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
            const auto* at =
                reinterpret_cast<const uint8_t*>(pixels) + size_t(y0) * size_t(pitchBytes) + size_t(x0) * 4;
            if (SDL_UpdateTexture(p.texture, &r, at, pitchBytes) != 0)
                return false;
        }
    }
    if (!p.Render())
        return false;
    p.whole = false;
    ++mPresentCount;
    return true;
}

int Window::RefreshRate() const
{
    SDL_DisplayMode mode;
    int index = mSdl ? SDL_GetWindowDisplayIndex(mSdl) : 0;
    if (index < 0)
        index = 0;
    if (SDL_GetCurrentDisplayMode(index, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

bool PeekMessage(Message& out)
{
    // The system is asked once the messages taken from it have all been handed out: asking is a
    // round trip to the window system, which a loop of 100 updates a second need not make more often.
    if (gQueue.empty() && SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_PumpEvents();
        SDL_Event ev;
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            Translate(ev);
        NameX11Errors();
        // Taken once a window is there to close: a request that came before (a question open
        // at start-up) is acted on then.
        if (FirstScreenWindow() && TakeEndRequest())
            PushQuitRequest();
    }
    if (!gQueue.empty()) {
        out = gQueue.front();
        gQueue.pop_front();
        return true;
    }
    return TakeDueTimer(out);
}

WindowsUnderBox::WindowsUnderBox()
{
    mVideo = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!mVideo)
        return;
    // As SDL does around a box of its own.
    mFocus = SDL_GetKeyboardFocus();
    mRelative = SDL_GetRelativeMouseMode() == SDL_TRUE;
    mCursor = SDL_ShowCursor(SDL_ENABLE);
    SDL_CaptureMouse(SDL_FALSE);
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_ResetKeyboard();
}

WindowsUnderBox::~WindowsUnderBox()
{
    if (!mVideo)
        return;
    for (auto& e : gWindows)
        if (mFocus && e.window->Sdl() == mFocus)
            e.window->Raise();
    SDL_ShowCursor(mCursor);
    SDL_SetRelativeMouseMode(mRelative ? SDL_TRUE : SDL_FALSE);
}

bool WindowsUnderBox::Parent(unsigned long& x11Window) const
{
    Window* w = FirstScreenWindow();
    if (!w)
        return false;
    x11Window = 0;
    _XDisplay* display = nullptr;
    if (!w->IsGone())
        X11Of(w->Sdl(), display, x11Window);
    return true;
}

int WindowsUnderBox::Descriptor() const
{
    Window* w = FirstScreenWindow();
    return w && !w->IsGone() ? X11ConnectionDescriptor(w->Sdl()) : -1;
}

bool WindowsUnderBox::Serve()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return false;
    bool closed = false;
    // Reading the events answers the window manager's ping; what is read meanwhile (a round trip
    // of a repaint or a query) waits in the connection's queue, where no wait would see it.
    Window* first = FirstScreenWindow();
    do {
        SDL_PumpEvents();
        SDL_Event ev;
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            // The keyboard and the mouse are the box's, but what is let go reaches the windows, so
            // that nothing held when the box came stays down after it: the keys SDL lets go as the
            // box takes the keyboard, and a button the program was told is down.
            const bool letGo = ev.type == SDL_KEYUP ||
                (ev.type == SDL_MOUSEBUTTONUP && (gHeldButtons & SDL_BUTTON(ev.button.button)) != 0);
            if (ev.type >= SDL_KEYDOWN && ev.type <= SDL_MOUSEWHEEL && !letGo)
                continue;
            if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
                if (Window* w = WindowById(ev.window.windowID)) {
                    w->PixelsLost();
                    w->Repaint();
                }
                continue;
            }
            const size_t before = gQueue.size();
            Translate(ev);
            closed = closed || std::any_of(gQueue.begin() + std::ptrdiff_t(before), gQueue.end(), [](const Message& m) {
                         return m.message == WM_CLOSE;
                     });
        }
    } while (first && !first->IsGone() && X11EventsQueued(first->Sdl()));
    NameX11Errors();
    return closed;
}

void PostMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    Push(window, message, wParam, lParam);
}

intptr_t DefWindowProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t)
{
    if (message == WM_SYSKEYDOWN && wParam == uintptr_t(VK_F4))
        PostMessage(window, WM_CLOSE, 0, 0);
    return 0;
}

} // namespace plat
