/*
 * Checks how Window turns SDL events into Win32-style Message records and how it draws pictures.
 * Most tests push synthetic SDL events addressed to the fixture window's Id. They read the results
 * back through PeekMessage in push order, checking message kinds and the packing of wParam and
 * lParam. Other tests cover the key table, scaled presenting with changed rectangles, repaint
 * after a resize, timers, registered message numbers and full screen. End-request signals are
 * tested in child processes, so a raised signal cannot reach this process.
 */
#include "platform/window/Window.h"

#include "common/ChildProcess.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <vector>

using namespace plat;

namespace {

class WindowMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(InitVideo(&error)) << error;
        Window::Options o;
        o.title = "Test";
        o.width = 800;
        o.height = 600;
        window = Window::Create(o, &error);
        ASSERT_TRUE(window) << error;
        // Drops whatever creating the window queued, so each test counts only the messages its own
        // pushes produce.
        Drain();
    }

    void Drain()
    {
        Message m;
        // PeekMessage returns false once nothing waits, so this discards everything queued.
        while (PeekMessage(m)) { }
    }

    std::vector<Message> Take()
    {
        std::vector<Message> out;
        Message m;
        // WM_TIMER is left out so that a timer coming due mid-test cannot change the expected
        // counts.
        while (PeekMessage(m))
            if (m.message != WM_TIMER)
                out.push_back(m);
        return out;
    }

    // Builds a key event for this window; mod carries modifier state such as KMOD_LALT that
    // decides system keys, and repeat marks SDL auto-repeat.
    void Key(SDL_Keycode sym, bool down, Uint16 mod = 0, bool repeat = false)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window->Id();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }

    // clicks is SDL's click count, which decides whether a press becomes a double-click message.
    void Button(Uint8 button, bool down, Uint8 clicks, int x, int y)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = window->Id();
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }

    std::unique_ptr<Window> window;
};

} // namespace

// Left and right modifiers collapse to one virtual key (16 shift, 17 ctrl, 18 alt), keypad enter
// matches return, and SDLK_UNKNOWN maps to 0.
TEST(SdlKeyToVkTest, Table)
{
    struct Case {
        SDL_Keycode sym;
        int vk;
    } cases[] = {
        {SDLK_a, 'A'},       {SDLK_z, 'Z'},          {SDLK_0, '0'},          {SDLK_9, '9'},      {SDLK_LSHIFT, 16},
        {SDLK_RSHIFT, 16},   {SDLK_LCTRL, 17},       {SDLK_RCTRL, 17},       {SDLK_LALT, 18},    {SDLK_RALT, 18},
        {SDLK_RETURN, 13},   {SDLK_KP_ENTER, 13},    {SDLK_ESCAPE, 27},      {SDLK_F1, 0x70},    {SDLK_F12, 0x7B},
        {SDLK_F13, 0x7C},    {SDLK_LEFT, 0x25},      {SDLK_DOWN, 0x28},      {SDLK_KP_0, 0x60},  {SDLK_KP_9, 0x69},
        {SDLK_DELETE, 0x2E}, {SDLK_SEMICOLON, 0xBA}, {SDLK_BACKQUOTE, 0xC0}, {SDLK_QUOTE, 0xDE}, {SDLK_UNKNOWN, 0},
    };
    // The key name in the failure output tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(SdlKeyToVk(c.sym), c.vk) << SDL_GetKeyName(c.sym);
}

TEST_F(WindowMessagesTest, KeysCarryVirtualKeysAndWin32Bits)
{
    Key(SDLK_a, true);
    Key(SDLK_a, true, 0, true);
    Key(SDLK_a, false);
    Key(SDLK_BACKSPACE, true);
    // Four pushes give five messages: the letter's key event adds no WM_CHAR, but backspace's adds
    // one.
    auto m = Take();
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].message, WM_KEYDOWN);
    EXPECT_EQ(m[0].wParam, uintptr_t('A'));
    // The mask keeps the repeat count in the low 16 bits and bits 30 and 31; a fresh press has
    // count 1 and neither the was-down bit nor the release bit.
    EXPECT_EQ(uint32_t(m[0].lParam) & 0xC000FFFFu, 1u);
    EXPECT_EQ(uint32_t(m[1].lParam) >> 30, 1u); // repeat: was down
    EXPECT_EQ(m[2].message, WM_KEYUP);
    // A release sets both bit 30 (was down) and bit 31 (going up), so shifting by 30 gives 3.
    EXPECT_EQ(uint32_t(m[2].lParam) >> 30, 3u);
    EXPECT_EQ(m[3].message, WM_KEYDOWN);
    EXPECT_EQ(m[3].wParam, uintptr_t(VK_BACK));
    EXPECT_EQ(m[4].message, WM_CHAR);
    EXPECT_EQ(m[4].wParam, 8u);
}

TEST_F(WindowMessagesTest, AltKeysAreSystemKeysAndAltF4Closes)
{
    Key(SDLK_RETURN, true, KMOD_LALT);
    Key(SDLK_F4, true, KMOD_LALT);
    auto m = Take();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(m[0].wParam, uintptr_t(VK_RETURN));
    // Bit 29 is the context bit, set while Alt is held.
    EXPECT_NE(uint32_t(m[0].lParam) & (1u << 29), 0u);
    EXPECT_EQ(m[1].message, WM_SYSCHAR);
    EXPECT_EQ(m[1].wParam, 13u);
    EXPECT_EQ(m[2].message, WM_SYSKEYDOWN);
    EXPECT_EQ(m[2].wParam, uintptr_t(VK_F4));
    // The default handling of Alt+F4 queues a WM_CLOSE for this window rather than closing it at
    // once, which is why Take finds it afterwards.
    DefWindowProc(window.get(), m[2].message, m[2].wParam, m[2].lParam);
    auto closed = Take();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].message, WM_CLOSE);
    EXPECT_EQ(closed[0].window, window.get());
}

TEST_F(WindowMessagesTest, TextBecomesCodePageCharacters)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window->Id();
    // Each UTF-8 character becomes one single-byte WM_CHAR: the two-byte e-acute gives 0xE9 and
    // the three-byte euro sign gives 0x80.
    SDL_strlcpy(e.text.text, "a\xC3\xA9\xE2\x82\xAC", sizeof e.text.text); // a, e-acute, euro sign
    SDL_PushEvent(&e);
    auto m = Take();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].wParam, uintptr_t('a'));
    EXPECT_EQ(m[1].wParam, 0xE9u);
    EXPECT_EQ(m[2].wParam, 0x80u);
    for (const Message& x : m)
        EXPECT_EQ(x.message, WM_CHAR);
}

TEST_F(WindowMessagesTest, MouseButtonsDoubleClicksAndPacking)
{
    Button(SDL_BUTTON_LEFT, true, 1, 10, 20);
    Button(SDL_BUTTON_LEFT, false, 1, 10, 20);
    // A click count of 2 turns the press into a double-click message for any button, including
    // right at the far corner.
    Button(SDL_BUTTON_LEFT, true, 2, 10, 20);
    Button(SDL_BUTTON_RIGHT, true, 2, 799, 599);
    Button(SDL_BUTTON_MIDDLE, true, 1, -5, 3);
    // A count of 3 gives a plain press again, so triple clicks are not chained.
    Button(SDL_BUTTON_LEFT, true, 3, 1, 1);
    auto m = Take();
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(XFromLParam(m[0].lParam), 10);
    EXPECT_EQ(YFromLParam(m[0].lParam), 20);
    EXPECT_EQ(m[1].message, WM_LBUTTONUP);
    EXPECT_EQ(m[2].message, WM_LBUTTONDBLCLK);
    EXPECT_EQ(m[3].message, WM_RBUTTONDBLCLK);
    EXPECT_EQ(m[4].message, WM_MBUTTONDOWN);
    EXPECT_EQ(XFromLParam(m[4].lParam), -5); // signed, as outside the client area
    EXPECT_EQ(m[5].message, WM_LBUTTONDOWN); // a third click starts over
}

// A key and a button held when a box comes and let go under it are up in the program after it;
// what else comes under the box is the box's: presses, text, motion, and the release of a press
// the program never saw.
TEST_F(WindowMessagesTest, WhatIsLetGoUnderABoxIsUpAfterIt)
{
    // No button held from before (other tests leave some down).
    for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE})
        Button(button, false, 1, 0, 0);
    // Discards the three releases above, which may or may not have produced messages.
    Drain();
    Key(SDLK_a, true);
    Button(SDL_BUTTON_LEFT, true, 1, 10, 20);
    auto held = Take();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].message, WM_KEYDOWN);
    EXPECT_EQ(held[1].message, WM_LBUTTONDOWN);
    {
        // While the box object lives, events pushed here belong to the box; Serve inside the scope
        // handles them before the box goes away.
        WindowsUnderBox box;
        Key(SDLK_a, false);
        Button(SDL_BUTTON_LEFT, false, 1, 30, 40);
        Key(SDLK_b, true);
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window->Id();
        SDL_strlcpy(e.text.text, "b", sizeof e.text.text);
        SDL_PushEvent(&e);
        e = SDL_Event{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window->Id();
        SDL_PushEvent(&e);
        Button(SDL_BUTTON_RIGHT, true, 1, 10, 20);
        Button(SDL_BUTTON_RIGHT, false, 1, 10, 20);
        // Of everything queued, only the release of 'a' and the left-button release survive; the
        // press of b, the text, the motion and the right click the program never saw are
        // swallowed.
        box.Serve();
    }
    std::vector<Message> after;
    // Only the input range is kept because other messages, such as activation, may arrive once the
    // box is gone.
    for (const Message& m : Take())
        if (m.message >= WM_KEYDOWN && m.message <= WM_MOUSEWHEEL && m.message != WM_TIMER)
            after.push_back(m);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].message, WM_KEYUP);
    EXPECT_EQ(after[0].wParam, uintptr_t('A'));
    EXPECT_EQ(after[0].window, window.get());
    EXPECT_EQ(after[1].message, WM_LBUTTONUP);
    // The release keeps the position it had under the box, (30, 40), not that of the press.
    EXPECT_EQ(XFromLParam(after[1].lParam), 30);
    EXPECT_EQ(YFromLParam(after[1].lParam), 40);
    EXPECT_EQ(after[1].window, window.get());
}

TEST_F(WindowMessagesTest, WheelIs120PerNotch)
{
    for (int y : {1, -2}) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = window->Id();
        e.wheel.y = y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    }
    auto m = Take();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].message, WM_MOUSEWHEEL);
    // The high word of wParam holds notches times 120, signed: y = -2 gives -240, read through
    // int16_t to keep the sign.
    EXPECT_EQ(int16_t(HiWord(m[0].wParam)), 120);
    EXPECT_EQ(int16_t(HiWord(m[1].wParam)), -240);
}

TEST_F(WindowMessagesTest, WindowEventsAndQuit)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window->Id();
    // Focus gained gives WM_ACTIVATEAPP with wParam 1, minimize and restore give WM_SIZE, and both
    // the window's close event and SDL_QUIT give WM_CLOSE: five messages in all.
    for (Uint8 ev :
         {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_CLOSE}) {
        e.window.event = ev;
        SDL_PushEvent(&e);
    }
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    auto m = Take();
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(m[0].wParam, 1u);
    EXPECT_EQ(m[1].message, WM_SIZE);
    EXPECT_EQ(m[1].wParam, uintptr_t(SIZE_MINIMIZED));
    EXPECT_EQ(m[2].message, WM_SIZE);
    EXPECT_EQ(m[2].wParam, uintptr_t(SIZE_RESTORED));
    EXPECT_EQ(m[3].message, WM_CLOSE);
    EXPECT_EQ(m[4].message, WM_CLOSE);
}

// A request to end (SIGTERM, SIGINT, SIGHUP) closes the first window on screen, once. One that
// came before any window was made (a question open at start-up) waits for the window.
TEST(WindowEndRequestTest, ClosesTheFirstWindowOnceEvenWhenItCameBeforeIt)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // Each signal runs in its own child, so its pending close cannot carry over to the next
        // case or to this process; the lambda's return is the status checked.
        const int status = qvtest::RunInChild([sig] {
            std::string error;
            if (!InitVideo(&error))
                return 70;
            ::raise(sig);
            Message m;
            while (PeekMessage(m)) { }
            Window::Options o;
            o.title = "Test";
            o.width = 100;
            o.height = 100;
            const std::unique_ptr<Window> window = Window::Create(o, &error);
            if (!window)
                return 70;
            int closes = 0;
            while (PeekMessage(m))
                closes += m.message == WM_CLOSE && m.window == window.get();
            // 0 for exactly one close; otherwise 71 for none and 72 for several (closes = 3 gives
            // 71 + min(3, 1) = 72). 70 means setup failed.
            return closes == 1 ? 0 : 71 + std::min(closes, 1);
        });
        EXPECT_EQ(status, 0) << "signal " << sig << ": 71: the window was not closed, 72: closed more than once";
    }
}

TEST_F(WindowMessagesTest, TimerFiresWithItsIdOnlyWhenDue)
{
    // A long period, so a slow machine cannot make the timer due before the first look.
    window->SetTimer(100, 300);
    Message m;
    EXPECT_FALSE(PeekMessage(m));
    // 320 ms passes the 300 ms period, so the timer must be due now.
    SDL_Delay(320);
    ASSERT_TRUE(PeekMessage(m));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 100u);
    EXPECT_FALSE(PeekMessage(m)); // one waiting at most
    window->KillTimer(100);
    SDL_Delay(320);
    // After KillTimer, another full period brings nothing.
    EXPECT_FALSE(PeekMessage(m));
}

TEST_F(WindowMessagesTest, PresentsAndPlacesThePicture)
{
    std::vector<uint32_t> pixels(800 * 600, 0x00FF8040);
    // Pitch is in bytes: 800 pixels of 4 bytes each.
    EXPECT_TRUE(window->Present(pixels.data(), 800 * 4, 800, 600));
    Bounds b = window->PresentationRect(800, 600);
    EXPECT_EQ(b.width, 800);
    EXPECT_EQ(b.height, 600);
    // RefreshRate is only required to be non-negative here.
    EXPECT_GE(window->RefreshRate(), 0);
}

TEST(RegisterWindowMessageTest, SameNameSameNumber)
{
    // Registered numbers start at 0xC000, one name always maps to one number, and different names
    // get different numbers.
    uint32_t a = RegisterWindowMessage("NotifyProduct");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("NotifyProduct"), a);
    EXPECT_NE(RegisterWindowMessage("NotifyOther"), a);
}

TEST_F(WindowMessagesTest, RightAltTypesCharacters)
{
    // Right Alt types characters, so its key and q come as plain WM_KEYDOWN rather than system
    // keys, and the text comes as WM_CHAR.
    Key(SDLK_RALT, true, KMOD_RALT);
    Key(SDLK_q, true, KMOD_RALT);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window->Id();
    SDL_strlcpy(e.text.text, "@", sizeof e.text.text);
    SDL_PushEvent(&e);
    auto m = Take();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].message, WM_KEYDOWN);
    EXPECT_EQ(m[0].wParam, uintptr_t(VK_MENU));
    EXPECT_EQ(m[1].message, WM_KEYDOWN);
    EXPECT_EQ(m[2].message, WM_CHAR);
    EXPECT_EQ(m[2].wParam, uintptr_t('@'));
    // Releases right Alt and discards the message so the key is not left down.
    Key(SDLK_RALT, false);
    Take();
}

TEST_F(WindowMessagesTest, PointerPositionsAreThePicturesPixelsOnAScaledWindow)
{
    // The picture of 800 x 600 on a client area of 1280 x 1024 (full screen, or resized by a
    // window manager): scaled by 1.6 and centred, with 32 black rows above and below.
    window->SetPictureSize(800, 600);
    // Scale is min(1280/800, 1024/600) = min(1.6, 1.707) = 1.6; the height becomes 960, leaving
    // (1024 - 960) / 2 = 32 rows above and below.
    SDL_SetWindowSize(window->Sdl(), 1280, 1024);
    Drain();
    Bounds b = window->PresentationRect(800, 600);
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.y, 32);
    EXPECT_EQ(b.width, 1280);
    EXPECT_EQ(b.height, 960);
    const struct {
        int x, y, gameX, gameY;
    } cases[] = {
        {640, 512, 400, 300},                      // the middle
        {0, 32, 0, 0},                             // the picture's first pixel
        {1279, 991, 799, 599},                     // its last
        {465, 595, 290, 351},                      // where a button drawn at (290, 352) begins, one row above it
        {465, 596, 290, 352},  {640, 31, 400, -1}, // the band above: no pixel of the picture
        {640, 992, 400, 600},                      // the band below
    };
    for (const auto& c : cases) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window->Id();
        e.motion.x = c.x;
        e.motion.y = c.y;
        SDL_PushEvent(&e);
        Button(SDL_BUTTON_LEFT, true, 1, c.x, c.y);
        Button(SDL_BUTTON_LEFT, false, 1, c.x, c.y);
        auto m = Take();
        // Motion, press and release each give one message, all mapped alike.
        ASSERT_EQ(m.size(), 3u);
        for (const Message& x : m) {
            EXPECT_EQ(XFromLParam(x.lParam), c.gameX) << c.x << "," << c.y;
            EXPECT_EQ(YFromLParam(x.lParam), c.gameY) << c.x << "," << c.y;
        }
    }
    // The same picture in a window of its own size is shown 1:1.
    SDL_SetWindowSize(window->Sdl(), 800, 600);
    Drain();
    Button(SDL_BUTTON_LEFT, true, 1, 465, 596);
    auto m = Take();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(XFromLParam(m[0].lParam), 465);
    EXPECT_EQ(YFromLParam(m[0].lParam), 596);
}

TEST_F(WindowMessagesTest, OnlyTheChangedRectanglesAreScaledAndSent)
{
    // A factor of 2 both ways, so each picture pixel covers a 2 x 2 block.
    SDL_SetWindowSize(window->Sdl(), 1600, 1200); // twice the picture
    Drain();
    std::vector<uint32_t> picture(800 * 600, 0x00102030);
    // The first present sends the whole picture even with no changed rectangles; PresentCount
    // counts only presents that actually reach the window.
    ASSERT_TRUE(window->Present(picture.data(), 800 * 4, 800, 600, nullptr, 0)); // the first: whole
    EXPECT_EQ(window->PresentCount(), 1);
    EXPECT_EQ(window->PresentPath(), "window surface");
    SDL_Surface* s = SDL_GetWindowSurface(window->Sdl());
    ASSERT_NE(s, nullptr);
    auto shown = [&](int x, int y) {
        // The pitch in bytes divided by 4 gives pixels per row; the mask drops the top byte.
        return static_cast<const uint32_t*>(s->pixels)[size_t(y) * (s->pitch / 4) + size_t(x)] & 0xFFFFFF;
    };
    EXPECT_EQ(shown(0, 0), 0x102030u);
    EXPECT_EQ(shown(1599, 1199), 0x102030u);

    // Nothing changed: nothing is sent.
    ASSERT_TRUE(window->Present(picture.data(), 800 * 4, 800, 600, nullptr, 0));
    EXPECT_EQ(window->PresentCount(), 1);

    // Two pixels change; only the one said to have changed is scaled into the window.
    picture[size_t(10) * 800 + 20] = 0x00FF0000;
    picture[size_t(500) * 800 + 700] = 0x0000FF00;
    const Bounds changed{20, 10, 1, 1};
    // Only (20, 10) is listed, so it shows at x 40..41, y 20..21, while the unlisted change at
    // (700, 500) stays unseen at (1400, 1000).
    ASSERT_TRUE(window->Present(picture.data(), 800 * 4, 800, 600, &changed, 1));
    EXPECT_EQ(window->PresentCount(), 2);
    for (int y : {20, 21})
        for (int x : {40, 41})
            EXPECT_EQ(shown(x, y), 0xFF0000u);
    EXPECT_EQ(shown(42, 20), 0x102030u);
    EXPECT_EQ(shown(1400, 1000), 0x102030u);

    // A window that lost its pixels gets the whole picture again, even with nothing changed.
    window->PixelsLost();
    ASSERT_TRUE(window->Present(picture.data(), 800 * 4, 800, 600, nullptr, 0));
    EXPECT_EQ(window->PresentCount(), 3);
    s = SDL_GetWindowSurface(window->Sdl());
    EXPECT_EQ(shown(1400, 1000), 0x00FF00u);
}

// Under a box the game draws nothing new: an expose is repainted from what the window showed, in
// the size it has then too (resized meanwhile, the picture is scaled into the new size).
TEST_F(WindowMessagesTest, ARepaintAfterANewSizeShowsThePictureScaled)
{
    // A window the picture's size, so the first present is shown 1:1 before the resize.
    SDL_SetWindowSize(window->Sdl(), 800, 600);
    Drain();
    std::vector<uint32_t> picture(800 * 600, 0x00102030);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 600; ++y)
            picture[size_t(y) * 800 + size_t(x)] = 0x00FF0000; // the left half red
    ASSERT_TRUE(window->Present(picture.data(), 800 * 4, 800, 600));
    SDL_SetWindowSize(window->Sdl(), 1600, 1200);
    Drain();
    // Repaint scales the last shown picture into the new size: red columns 0..399 cover 0..799 at
    // twice the size, so x = 790 is red and x = 810 is not.
    window->Repaint();
    SDL_Surface* s = SDL_GetWindowSurface(window->Sdl());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->w, 1600);
    const auto shown = [&](int x, int y) {
        return static_cast<const uint32_t*>(s->pixels)[size_t(y) * (s->pitch / 4) + size_t(x)] & 0xFFFFFF;
    };
    EXPECT_EQ(shown(10, 10), 0xFF0000u);
    EXPECT_EQ(shown(790, 1190), 0xFF0000u);
    EXPECT_EQ(shown(810, 10), 0x102030u);
    EXPECT_EQ(shown(1599, 1199), 0x102030u);
    // The next present sends the whole picture again, at the new size.
    picture.assign(picture.size(), 0x00405060);
    // The first present after a resize sends the whole picture at the new size, though no
    // rectangle is said to have changed.
    ASSERT_TRUE(window->Present(picture.data(), 800 * 4, 800, 600, nullptr, 0));
    s = SDL_GetWindowSurface(window->Sdl());
    EXPECT_EQ(shown(10, 10), 0x405060u);
    EXPECT_EQ(shown(1599, 1199), 0x405060u);
}

TEST(WindowFullScreenTest, CoversTheDisplay)
{
    std::string error;
    ASSERT_TRUE(InitVideo(&error)) << error;
    Window::Options o;
    o.width = 800;
    o.height = 600;
    o.fullScreen = true;
    auto w = Window::Create(o, &error);
    ASSERT_TRUE(w) << error;
    w->Show(false);
    // The window must actually get full screen, and its client area must then match the desktop
    // bounds exactly.
    EXPECT_FALSE(w->FullScreenRefused());
    const Bounds d = DesktopBounds();
    int cw = 0, ch = 0;
    w->GetClientSize(cw, ch);
    EXPECT_EQ(cw, d.width);
    EXPECT_EQ(ch, d.height);
}
