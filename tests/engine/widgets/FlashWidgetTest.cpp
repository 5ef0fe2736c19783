/*
 * Tests FlashWidget against FakeControl, a control that records every call into a shared FakeState
 * and returns whatever playing flag, play result, variables and cursor the test puts there. The
 * fixture installs a factory that builds a FakeControl on that state, plus a cursor hook, and
 * removes both on teardown. The widget hands the control a ControlSite and a FlashSink; tests call
 * these directly to act as the control reporting invalid areas, fs commands and other events.
 * Focus comes from FocusApp, which lets a test set what the application reports.
 */
#include "engine/app/KivoAppBase.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/ControlSite.h"
#include "engine/widgets/FlashControl.h"
#include "engine/widgets/FlashListener.h"
#include "engine/widgets/FlashSink.h"
#include "engine/widgets/FlashWidget.h"
#include "engine/widgets/WidgetManager.h"

#include <gtest/gtest.h>

using namespace Kivo;

namespace {

// Shared by the fixture and by every FakeControl the factory makes, so it outlives each widget and
// its control.
struct FakeState {
    std::vector<std::string> calls;
    std::shared_ptr<ControlSite> site;
    std::shared_ptr<FlashSink> sink;
    bool playing = true;
    int32_t playResult = 0;
    std::map<std::string, std::string> variables;
    std::vector<TRect<int>> drawClips;
    // One forwarded window message, kept as the control received it.
    struct Message {
        uint32_t message, wParam;
        int32_t lParam;
    };
    std::vector<Message> messages;
    intptr_t cursor = 0;
};

class FakeControl : public FlashControl {
public:
    explicit FakeControl(FakeState& s) : s(s) { }
    void SetClientSite(std::shared_ptr<ControlSite> site) override { s.site = site; }
    void PutWMode(const std::string& mode) override { s.calls.push_back("WMode " + mode); }
    void ActivateInPlace() override { s.calls.push_back("Activate"); }
    bool Advise(std::shared_ptr<FlashSink> sink) override
    {
        s.sink = sink;
        return true;
    }
    void Unadvise() override { s.calls.push_back("Unadvise"); }
    void Close() override { s.calls.push_back("Close"); }
    void PutMovie(const std::string& path) override { s.calls.push_back("Movie " + path); }
    int32_t Play() override
    {
        s.calls.push_back("Play");
        return s.playResult;
    }
    void StopPlay() override { s.calls.push_back("Stop"); }
    bool IsPlaying(bool& playing) override
    {
        playing = s.playing;
        return true;
    }
    bool GetVariable(const std::string& name, std::string& value) override
    {
        auto it = s.variables.find(name);
        if (it == s.variables.end())
            return false;
        value = it->second;
        return true;
    }
    void SetObjectRects(const TRect<int>& position, const TRect<int>&) override
    {
        s.calls.push_back("Rects " + std::to_string(position.mX) + "," + std::to_string(position.mY) + "," +
                          std::to_string(position.mWidth) + "," + std::to_string(position.mHeight));
    }
    // Paints opaque green over the clip, limited to the image, and records the clip, so tests can
    // see which area was repainted.
    void Draw(uint32_t* pixels, int width, int height, const TRect<int>& clip) override
    {
        s.drawClips.push_back(clip);
        for (int y = std::max(0, clip.mY); y < std::min(height, clip.mY + clip.mHeight); ++y)
            for (int x = std::max(0, clip.mX); x < std::min(width, clip.mX + clip.mWidth); ++x)
                pixels[y * width + x] = 0xFF00FF00;
    }
    void OnWindowMessage(uint32_t message, uint32_t wParam, int32_t lParam) override
    {
        s.messages.push_back({message, wParam, lParam});
    }
    intptr_t GetCursor() override { return s.cursor; }

private:
    FakeState& s;
};

struct Listener : FlashListener {
    std::vector<std::string> events;
    void OnMovieFinished(int id) override { events.push_back("finished " + std::to_string(id)); }
    void OnFSCommand(int id, const std::string& c, const std::string& a) override
    {
        events.push_back("fs " + std::to_string(id) + " " + c + "|" + a);
    }
};

struct Cursors : FlashCursorHook {
    std::vector<intptr_t> set;
    void SetOverrideCursor(intptr_t c) override { set.push_back(c); }
};

class FlashWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen.ResetToSize(320, 200);
        FlashWidget::SetCursorHook(&cursors);
        // Each widget built while this factory is set gets a new FakeControl over the same state.
        FlashWidget::SetControlFactory([this] { return std::make_unique<FakeControl>(state); });
    }
    void TearDown() override
    {
        FlashWidget::SetCursorHook(nullptr);
        // Cleared so that a test without the fixture finds no factory and no hook.
        FlashWidget::SetControlFactory(nullptr);
    }
    size_t Count(const std::string& call) const
    {
        return static_cast<size_t>(std::count(state.calls.begin(), state.calls.end(), call));
    }

    // The focus as the widget asks the application for it, set by the test.
    struct FocusApp : KivoAppBase {
        using KivoAppBase::SetHasFocus;
    };

    FakeState state;
    FocusApp app;
    MemoryImage screen;
    Graphics g{&screen};
    Cursors cursors;
    Listener listener;
};

} // namespace

TEST_F(FlashWidgetTest, StartsAndNoticesTheEndOnce)
{
    FlashWidget w(7, &listener);
    // Construction alone sets transparent mode and activates the control.
    EXPECT_EQ(state.calls, (std::vector<std::string>{"WMode Transparent", "Activate"}));
    ASSERT_TRUE(w.StartMovie("/movies/intro.swf"));
    EXPECT_EQ(state.calls.back(), "Play");
    EXPECT_EQ(state.calls[state.calls.size() - 2], "Movie /movies/intro.swf");
    EXPECT_EQ(w.playState, 1);
    w.Update();
    EXPECT_TRUE(listener.events.empty());
    state.playing = false;
    // The first update that finds the control not playing reports the end and sets playState to 2;
    // the second reports nothing more.
    w.Update();
    w.Update();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"finished 7"}));
    EXPECT_EQ(w.playState, 2);
    // A finished movie stays finished through pauses; only a new start reports again.
    w.Pause();
    w.Resume();
    EXPECT_EQ(w.playState, 2);
    // A failing Play result (top bit set) makes StartMovie return false and leaves the previous
    // state.
    state.playResult = static_cast<int32_t>(0x80004005u);
    EXPECT_FALSE(w.StartMovie("/movies/intro.swf"));
    EXPECT_EQ(w.playState, 2);
}

TEST_F(FlashWidgetTest, PauseCountingAndFocus)
{
    FlashWidget w(1, &listener);
    w.StartMovie("/m.swf");
    w.Pause();
    w.Pause();
    // Pauses nest: only the first one stops the control, and playState 0 marks the pause.
    EXPECT_EQ(Count("Stop"), 1u);
    EXPECT_EQ(w.playState, 0);
    w.Resume();
    // The first Resume only lowers the count; Play comes with the second.
    EXPECT_EQ(Count("Play"), 1u);
    w.Resume();
    EXPECT_EQ(Count("Play"), 2u);
    EXPECT_EQ(w.playState, 1);

    // Losing focus takes one pause and then does nothing, not even the invalidation.
    app.SetHasFocus(false);
    w.dirty = false;
    w.Update();
    w.Update();
    // The second unfocused update takes no further pause, so pauseCount stays 1.
    EXPECT_EQ(w.pauseCount, 1);
    EXPECT_EQ(Count("Stop"), 2u);
    EXPECT_FALSE(w.dirty);
    // Back with focus: resumed and checked in the same update.
    app.SetHasFocus(true);
    state.playing = false;
    w.Update();
    EXPECT_EQ(w.pauseCount, 0);
    EXPECT_EQ(Count("Play"), 3u);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"finished 1"}));
    EXPECT_TRUE(w.dirty);
}

TEST_F(FlashWidgetTest, MovieStartedWhilePausedPlaysOnResume)
{
    app.SetHasFocus(false);
    FlashWidget unfocused(2, &listener);
    EXPECT_TRUE(unfocused.StartMovie("/m.swf"));
    // Built without focus, the widget starts paused, so StartMovie loads the movie without calling
    // Play.
    EXPECT_EQ(Count("Play"), 0u);
    state.playing = false; // not playing because it was never told to
    // A movie that is not playing while paused is not taken as finished.
    unfocused.Update();
    EXPECT_TRUE(listener.events.empty());
    app.SetHasFocus(true);
    state.playing = true;
    unfocused.Update();
    EXPECT_EQ(Count("Play"), 1u);
    EXPECT_TRUE(listener.events.empty());

    // An owner's pause: the movie waits for the resume instead of being taken as finished.
    FlashWidget owned(3, &listener);
    owned.Pause();
    owned.StartMovie("/m.swf");
    state.playing = false;
    owned.Update();
    // playState stays 1 (playing) while the owner's pause holds.
    EXPECT_EQ(owned.playState, 1);
    state.playing = true;
    owned.Resume();
    EXPECT_EQ(Count("Play"), 2u);
    EXPECT_TRUE(listener.events.empty());

    // Without pausing on inactivity, the pause taken at construction is lifted.
    app.SetHasFocus(false);
    FlashWidget free(4, &listener);
    free.pauseWhenInactive = false;
    free.StartMovie("/m.swf");
    free.Update();
    // Even though the app still lacks focus, the update removes the pause taken at construction
    // and plays.
    EXPECT_EQ(free.pauseCount, 0);
    EXPECT_EQ(Count("Play"), 3u);
}

TEST_F(FlashWidgetTest, DirtyRectangleUnionAndClip)
{
    FlashWidget w(1, nullptr);
    w.SetBounds(100, 50, 200, 100);
    // SetBounds passes the rectangle to the control every time, even when it is unchanged.
    EXPECT_EQ(state.calls.back(), "Rects 100,50,200,100");
    w.SetBounds(100, 50, 200, 100);
    EXPECT_EQ(Count("Rects 100,50,200,100"), 2u);
    w.Draw(&g);
    EXPECT_FALSE(w.needsRender);

    ControlSite::Rect a{10, 10, 20, 20}, b{30, 5, 40, 15};
    state.site->InvalidateRect(&a, true);
    state.site->InvalidateRect(&b, false);
    // The control's rectangles are left, top, right, bottom. a spans x 10..20, y 10..20 and b
    // spans x 30..40, y 5..15, so the union is x 10, y 5, width 30, height 15.
    EXPECT_EQ(w.dirtyRect, TRect<int>(10, 5, 30, 15));
    w.Draw(&g);
    state.site->InvalidateRect(&b, false);
    // Drawing clears the dirty area, so only b remains.
    EXPECT_EQ(w.dirtyRect, TRect<int>(30, 5, 10, 10));
    state.site->InvalidateRgn(false);
    // A region report, or a rectangle report with no rectangle, marks the whole widget in screen
    // coordinates.
    EXPECT_EQ(w.dirtyRect, TRect<int>(100, 50, 200, 100));
    w.Draw(&g);
    state.site->InvalidateRect(nullptr, false);
    EXPECT_EQ(w.dirtyRect, TRect<int>(100, 50, 200, 100));
    w.Draw(&g);

    // One report after a painting draw clips the next painting to it, in image coordinates.
    ControlSite::Rect c{120, 60, 140, 80};
    state.site->InvalidateRect(&c, false);
    state.drawClips.clear();
    w.Update();
    EXPECT_TRUE(w.dirty);
    w.Draw(&g);
    ASSERT_EQ(state.drawClips.size(), 1u);
    // c is in screen coordinates. Subtracting the widget origin (100,50) gives x 20, y 10, and
    // 140-120 and 80-60 give a 20 by 20 size.
    EXPECT_EQ(state.drawClips[0], TRect<int>(20, 10, 20, 20));
    const auto& px = w.GetRenderPixels();
    EXPECT_EQ(px[10 * 200 + 20], 0xFF00FF00u);
    // (40,30) lies just outside the clip, which covers x 20..39, y 10..29.
    EXPECT_EQ(px[30 * 200 + 40], 0xFF00FF00u); // from the whole-widget painting before
    w.Draw(&g);                                // nothing new reported: no painting
    EXPECT_EQ(state.drawClips.size(), 1u);
}

TEST_F(FlashWidgetTest, EventsVariablesAndTeardown)
{
    std::shared_ptr<ControlSite> site;
    std::shared_ptr<FlashSink> sink;
    {
        FlashWidget w(9, &listener);
        state.variables["width"] = "320";
        EXPECT_EQ(w.GetMovieVariable("width"), "320");
        // A variable the control does not know comes back empty.
        EXPECT_EQ(w.GetMovieVariable("height"), "");
        using Arg = FlashSink::Argument;
        // The command comes from the second argument and the argument string from the first, so
        // these report quit and go with empty arguments. A single argument, or a first argument
        // whose first flag is false, reports nothing.
        EXPECT_EQ(state.sink->Invoke(FlashSink::kFSCommand, {Arg{true, false, ""}, Arg{true, false, "quit"}}), 0);
        EXPECT_EQ(state.sink->Invoke(FlashSink::kFSCommand, {Arg{true, true, ""}, Arg{true, false, "go"}}), 0);
        EXPECT_EQ(state.sink->Invoke(FlashSink::kFSCommand, {Arg{true, false, "x"}}), 0);
        EXPECT_EQ(state.sink->Invoke(FlashSink::kFSCommand, {Arg{false, false, ""}, Arg{true, false, "c"}}), 0);
        EXPECT_EQ(state.sink->Invoke(FlashSink::kOnProgress, {}), 0);
        EXPECT_EQ(state.sink->Invoke(FlashSink::kOnReadyStateChange, {}), 0);
        // Progress and ready-state events are accepted without any listener event; an unknown
        // member id gets kMemberNotFound.
        EXPECT_EQ(state.sink->Invoke(42, {}), FlashSink::kMemberNotFound);
        EXPECT_EQ(listener.events, (std::vector<std::string>{"fs 9 quit|", "fs 9 go|"}));
        site = state.site;
        sink = state.sink;
    }
    // Leaving the scope destroys the widget, which unadvises the sink and then closes the control.
    EXPECT_EQ(state.calls[state.calls.size() - 2], "Unadvise");
    EXPECT_EQ(state.calls.back(), "Close");
    // A control that calls back after the widget went reaches nothing.
    ControlSite::Rect r{0, 0, 1, 1};
    EXPECT_EQ(site->InvalidateRect(&r, false), ControlSite::kOk);
    // The held site and sink outlive the widget; calls on them still succeed, but no listener
    // event appears.
    EXPECT_EQ(sink->Invoke(FlashSink::kFSCommand, {{true, false, "a"}, {true, false, "b"}}), 0);
    EXPECT_EQ(listener.events.size(), 2u);
}

TEST_F(FlashWidgetTest, MouseForwardingAndCursor)
{
    WidgetManager manager(nullptr);
    FlashWidget w(1, nullptr);
    w.SetBounds(100, 50, 200, 100);
    w.manager = &manager;
    // The arguments are x, y, button and click count. Only button 0 is forwarded, as
    // WM_LBUTTONDOWN (0x201) with the left-button flag 1; buttons 1 and 2 send nothing.
    w.OnMouseDown(5, 7, 0, 2); // a double click goes as a single press
    w.OnMouseDown(5, 7, 1, 1);
    w.OnMouseDown(5, 7, 2, 1);
    w.OnMouseUp(5, 7, 1, 1);
    ASSERT_EQ(state.messages.size(), 1u);
    EXPECT_EQ(state.messages[0].message, 0x201u);
    EXPECT_EQ(state.messages[0].wParam, 1u);
    // lParam packs y in the high half and x in the low half, in manager coordinates: (7+50)<<16 |
    // (5+100) = 0x00390069.
    EXPECT_EQ(state.messages[0].lParam, 0x00390069);
    w.OnMouseDragged(1, 1); // the physical left button is up
    EXPECT_EQ(state.messages.size(), 1u);
    // Drags are forwarded as 0x200 with the left-button flag, but only while the manager records
    // the physical left button as down.
    manager.physicalButtons = 1;
    w.OnMouseDragged(1, 1);
    EXPECT_EQ(state.messages.back().message, 0x200u);
    EXPECT_EQ(state.messages.back().wParam, 1u);

    state.cursor = 0x1234;
    w.OnMouseMoved(3, 3); // not hovered: the cursor is not read
    EXPECT_TRUE(cursors.set.empty());
    w.hovered = true;
    w.OnMouseMoved(3, 3);
    state.cursor = FlashControl::kArrowCursor;
    w.OnMouseUp(3, 3, 0, 1);
    w.hovered = false;
    w.OnMouseLeft();
    // A hovered move sets the control's cursor. The arrow cursor is passed on as 0, and leaving
    // clears the override with 0.
    EXPECT_EQ(cursors.set, (std::vector<intptr_t>{0x1234, 0, 0}));
    // Leaving sends a last position of (-1,-1) in widget terms, which is 99,49 in manager
    // coordinates.
    EXPECT_EQ(state.messages.back().lParam, (49 << 16) | 99);

    // Starting while hovered tells the control where the pointer is first.
    w.hovered = true;
    manager.mouseX = 150;
    manager.mouseY = 60;
    state.messages.clear();
    EXPECT_TRUE(w.StartMovie("/m.swf"));
    ASSERT_EQ(state.messages.size(), 1u);
    // The manager's pointer position is passed unchanged as 150,60.
    EXPECT_EQ(state.messages[0].lParam, (60 << 16) | 150);
}

TEST(FlashWidget, WithoutAControlNothingPlays)
{
    // This test has no fixture, so no factory is installed and the widget has no control.
    FlashWidget w(1, nullptr);
    EXPECT_FALSE(w.StartMovie("intro.swf"));
    EXPECT_EQ(w.GetMovieVariable("width"), "");
    w.Pause();
    w.Pause();
    w.Resume();
    // Pause counting works without a control too: two pauses and one resume leave 1.
    EXPECT_EQ(w.pauseCount, 1);
    w.Resume();
    w.Update();
    EXPECT_EQ(w.playState, 0);
    MemoryImage screen;
    screen.ResetToSize(8, 4);
    screen.ForceTransAlphaFlags(false, false); // an opaque screen, as the display's
    Graphics g(&screen);
    w.backgroundColor = 0xFF102030;
    w.Draw(&g); // no render image yet
    // Before SetBounds there is no render image, so Draw leaves the screen untouched.
    EXPECT_EQ(screen.GetPixelBits()[0] & 0xFFFFFFu, 0u);
    w.SetBounds(0, 0, 4, 2);
    w.Draw(&g);
    // A 4x2 render image, 8 pixels, filled with the background colour.
    EXPECT_EQ(w.GetRenderPixels(), std::vector<uint32_t>(8, 0xFF102030));
    // The frame lands where the caller's graphics points, and only there.
    g.Translate(2, 1);
    screen.ClearBits();
    w.Draw(&g);
    const uint32_t* px = screen.GetPixelBits();
    // With a translation of (2,1), the 4x2 frame covers x 2..5, y 1..2. Its corners are painted,
    // while (0,0) and (6,3) are not.
    EXPECT_EQ(px[1 * 8 + 2] & 0xFFFFFFu, 0x102030u);
    EXPECT_EQ(px[2 * 8 + 5] & 0xFFFFFFu, 0x102030u);
    EXPECT_EQ(px[0] & 0xFFFFFFu, 0u);
    EXPECT_EQ(px[3 * 8 + 6] & 0xFFFFFFu, 0u);
    // A mouse press reaches a widget that has no control; the call only has to return.
    w.OnMouseDown(1, 1, 0, 1);
}
