/*
 * Drives a WidgetManager with RecWidgets that log each event they receive, then compares the
 * joined log, the child order and the manager's hover, pressed, focus, modal and dirty state with
 * what each case expects. The fixture builds the manager with no host and a one-to-one 800x600
 * input mapping. It keeps the widgets alive in a vector of unique_ptr. Order spells the child list
 * by name, and TakeLog returns the log and empties it. Cases cover z-order, changes made from
 * inside an update, mouse capture, nested coordinates, keys, focus, hit testing, modality,
 * drawing, input mapping and destruction.
 */
#include "WidgetTestSupport.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Kivo;
using qvtest::Join;
using qvtest::Log;
using qvtest::RecWidget;

namespace {

class WidgetManagerTest : public ::testing::Test {
protected:
    // Identical input and output rects, so mouse points reach the widgets unchanged.
    WidgetManagerTest() : mgr(nullptr) { mgr.SetInputMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)); }

    RecWidget* Add(const std::string& name, int x, int y, int w, int h, int z = 0)
    {
        // zOrder is set before AttachChild because attaching places the widget by it: "m" with -1
        // lands first in "mabc".
        widgets.push_back(std::make_unique<RecWidget>(&log, name, x, y, w, h));
        RecWidget* r = widgets.back().get();
        r->zOrder = z;
        mgr.AttachChild(r);
        return r;
    }
    std::string Order() const
    {
        std::string s;
        // Children run from back to front, so the first letter is the furthest back.
        for (Widget* w : mgr.children)
            s += static_cast<RecWidget*>(w)->name;
        return s;
    }
    std::string TakeLog()
    {
        std::string s = Join(log);
        log.clear();
        return s;
    }

    Log log;
    WidgetManager mgr;
    std::vector<std::unique_ptr<RecWidget>> widgets;
};

} // namespace

TEST_F(WidgetManagerTest, AttachKeepsZOrderAndMovesRespectIt)
{
    Add("a", 0, 0, 10, 10);
    RecWidget* b = Add("b", 0, 0, 10, 10);
    Add("c", 0, 0, 10, 10);
    EXPECT_EQ(Order(), "abc");
    Add("m", 0, 0, 10, 10, -1);
    EXPECT_EQ(Order(), "mabc");
    Add("t", 0, 0, 10, 10, 5);
    // Moving to the back stays above lower zOrders: b goes behind a and c but not behind m, giving
    // "mbact".
    mgr.MoveChildToBack(b);
    EXPECT_EQ(Order(), "mbact");
    mgr.MoveChildToFront(b);
    EXPECT_EQ(Order(), "macbt"); // never in front of a higher zOrder
    // b goes directly in front of a ("macbt" becomes "mabct"), then c goes directly behind a,
    // giving "mcabt".
    mgr.PlaceChildInFront(b, widgets[0].get());
    EXPECT_EQ(Order(), "mabct");
    mgr.PlaceChildBehind(widgets[2].get(), widgets[0].get());
    EXPECT_EQ(Order(), "mcabt");
    EXPECT_TRUE(mgr.IsBehind(widgets[2].get(), b));
    EXPECT_FALSE(mgr.IsBehind(b, widgets[2].get()));
}

TEST_F(WidgetManagerTest, UpdatePassSurvivesDetachAndMoveFromUpdate)
{
    RecWidget* a = Add("a", 0, 0, 10, 10);
    Add("b", 0, 0, 10, 10);
    // a detaches itself during its own update, yet b is still updated in the same pass.
    a->onUpdate = [](RecWidget* w) { w->manager->DetachChild(w); };
    log.clear();
    mgr.UpdateWidgets();
    EXPECT_EQ(TakeLog(), "a:Update b:Update");

    mgr.AttachChild(a);
    a->onUpdate = [](RecWidget* w) { w->manager->MoveChildToFront(w); };
    mgr.MoveChildToBack(a);
    log.clear();
    mgr.UpdateWidgets();
    // "a" is visited again after moving to the front, but updates once per frame.
    EXPECT_EQ(TakeLog(), "a:Update b:Update");
    EXPECT_EQ(mgr.updateCount, 2);
}

TEST_F(WidgetManagerTest, CaptureKeepsSecondButtonOnPressedWidgetInItsCoordinates)
{
    // a spans 10..60 and b 100..150. The press at (20,20) is a-local (10,10), and the pointer at
    // (120,130) is a-local (110,120) but b-local (20,30).
    RecWidget* a = Add("a", 10, 10, 50, 50);
    Add("b", 100, 100, 50, 50);
    mgr.InputMouseMove(20, 20);
    mgr.InputMouseDown(20, 20, 1);
    log.clear();
    mgr.InputMouseMove(120, 130); // a drag: only the pressed widget hears of it
    // Code -1 is the second button, per the click-code test.
    mgr.InputMouseDown(120, 130, -1);
    // The press itself tracks the mouse, so "b" is hovered, but the press goes to "a".
    EXPECT_EQ(TakeLog(), "a:Drag(110,120) a:Leave b:Enter b:Move(20,30) a:Down(110,120)-1");
    // Releasing the first button keeps the capture while the second is held; only the last release
    // clears pressedWidget.
    mgr.InputMouseUp(120, 130, 1);
    EXPECT_EQ(mgr.pressedWidget, a);
    EXPECT_EQ(TakeLog(), "a:Up(110,120)1");
    mgr.InputMouseUp(120, 130, -1);
    EXPECT_EQ(mgr.pressedWidget, nullptr);
    EXPECT_EQ(TakeLog(), "a:Up(110,120)-1");
}

TEST_F(WidgetManagerTest, NestedWidgetGetsItsOwnCoordinatesOnEveryPath)
{
    RecWidget* outer = Add("o", 100, 100, 200, 200);
    // inner sits at (20,30) inside outer at (100,100), so window point (125,135) is inner-local
    // (5,5). Every event, the release from ReleaseHeldButtons included, uses inner's own
    // coordinates.
    RecWidget inner(&log, "i", 20, 30, 50, 50);
    outer->AttachChild(&inner);
    mgr.InputMouseMove(125, 135);
    mgr.InputMouseDown(125, 135, 1);
    mgr.InputMouseMove(126, 136);
    mgr.InputMouseUp(127, 137, 1);
    mgr.InputMouseDown(127, 137, -1);
    mgr.ReleaseHeldButtons();
    EXPECT_EQ(TakeLog(),
              "i:Enter i:Move(5,5) i:Down(5,5)1 i:Drag(6,6) i:Up(7,7)1 i:Move(7,7) i:Down(7,7)-1 i:Up(7,7)-1");
    outer->DetachChild(&inner);
}

TEST_F(WidgetManagerTest, DisablingPressedWidgetReleasesBothButtons)
{
    RecWidget* a = Add("a", 10, 10, 50, 50);
    mgr.InputMouseMove(20, 20);
    mgr.InputMouseDown(20, 20, 1);
    mgr.InputMouseDown(20, 20, -1);
    // The pointer ends at (30,25), a-local (20,15), where the forced releases are reported: Leave,
    // then the first button, then the second.
    mgr.InputMouseMove(30, 25);
    log.clear();
    a->SetInputDisabled(true);
    EXPECT_EQ(TakeLog(), "a:Leave a:Up(20,15)1 a:Up(20,15)-1");
    EXPECT_EQ(mgr.pressedWidget, nullptr);
    EXPECT_EQ(mgr.heldButtons, 0u);
}

TEST_F(WidgetManagerTest, KeysCharactersAndWheelGoToFocus)
{
    RecWidget* a = Add("a", 0, 0, 10, 10);
    a->wantsFocus = true;
    // A click on a widget that wants focus gives it focus, so keys and the wheel go to it.
    mgr.InputMouseDown(5, 5, 1);
    mgr.InputMouseUp(5, 5, 1);
    log.clear();
    // Only key 17, key 9, the release of 17, key 300 and the wheel are logged; the typed character
    // 9 and the release of key 9 log nothing, and keyDown[17] is clear after its release.
    mgr.InputKeyDown(17);
    mgr.InputChar(9);
    mgr.InputKeyDown(9);
    mgr.InputKeyUp(9);
    mgr.InputKeyUp(17);
    mgr.InputKeyDown(300);
    mgr.InputMouseWheel(-120);
    EXPECT_EQ(TakeLog(), "a:Key17 a:Key9 a:KeyUp17 a:Key300 a:Wheel-120");
    EXPECT_FALSE(mgr.keyDown[17]);
}

TEST_F(WidgetManagerTest, FocusLossReleasesKeysInOrderThenBlurs)
{
    RecWidget* a = Add("a", 0, 0, 10, 10);
    mgr.SetFocusedWidget(a);
    mgr.InputKeyDown(65);
    mgr.InputKeyDown(16);
    log.clear();
    // Held keys are released newest first, 16 before 65, then the widget blurs; focusWidget still
    // names a, so regaining app focus refocuses it.
    mgr.OnAppFocusLost();
    EXPECT_EQ(TakeLog(), "a:KeyUp16 a:KeyUp65 a:Blur");
    EXPECT_EQ(mgr.focusWidget, a);
    mgr.OnAppFocusGained();
    EXPECT_EQ(TakeLog(), "a:Focus");
}

TEST_F(WidgetManagerTest, HitTestReachesChildrenOutsideParentAndSkipsHollowPoints)
{
    RecWidget* back = Add("b", 0, 0, 100, 100);
    RecWidget* front = Add("f", 0, 0, 100, 100);
    // child spans 150..170, outside front's own 100-pixel width, yet is found at local x 155 - 150
    // = 5.
    RecWidget child(&log, "c", 150, 0, 20, 20);
    front->AttachChild(&child);
    int lx = -1, ly = -1;
    EXPECT_EQ(mgr.FindWidgetAt(155, 5, &lx, &ly), &child);
    EXPECT_EQ(lx, 5);
    EXPECT_EQ(mgr.FindWidgetAt(80, 10), front);
    // A hollow front is solid only left of x 50, so (80,10) falls through to back at local x 80.
    front->hollow = true;
    EXPECT_EQ(mgr.FindWidgetAt(80, 10, &lx, &ly), back);
    EXPECT_EQ(lx, 80);
    // x 30 is solid on front, yet with a left inset of 60 it goes to back, so the inset takes it
    // out of front's hit area.
    front->insets.left = 60;
    EXPECT_EQ(mgr.FindWidgetAt(30, 10), back);
    // FindWidgetAt skips the disabled back; FindAnyWidgetAt still returns it.
    back->disabled = true;
    EXPECT_EQ(mgr.FindWidgetAt(30, 10), nullptr);
    EXPECT_EQ(mgr.FindAnyWidgetAt(30, 10), back);
    front->DetachChild(&child);
}

TEST_F(WidgetManagerTest, ModalWidgetTakesMouseAndFocusFromWidgetsBehind)
{
    RecWidget* a = Add("a", 0, 0, 100, 100);
    RecWidget* m = Add("m", 200, 200, 50, 50);
    mgr.SetFocusedWidget(a);
    mgr.InputMouseMove(10, 10);
    log.clear();
    // Pushing the modal widget makes the hovered a leave and the focused a blur; while m is up,
    // input over a reaches no one.
    mgr.PushModalWidget(m);
    EXPECT_EQ(TakeLog(), "a:Leave a:Blur");
    mgr.InputMouseMove(20, 20);
    mgr.InputMouseDown(20, 20, 1);
    EXPECT_EQ(TakeLog(), "");
    mgr.InputMouseUp(20, 20, 1);
    mgr.PopModalWidget(a); // not the top: nothing
    EXPECT_EQ(mgr.modalWidget, m);
    // Popping m gives focus back to a, the widget focused before the push.
    mgr.PopModalWidget(m);
    EXPECT_EQ(mgr.modalWidget, nullptr);
    EXPECT_EQ(mgr.focusWidget, a);
    EXPECT_EQ(TakeLog(), "a:Focus");
}

// A button whose release opens a modal dialog and waits for its answer in a nested loop (as
// "Start a new game?" does): meanwhile the pointer goes to the dialog's button, which lies over
// another widget, and is clicked there, or the pointer leaves the window. Once the dialog has
// closed and the release returns, the widget under the pointer now is the hovered one.
TEST_F(WidgetManagerTest, AReleaseWhoseDialogTookThePointerLeavesTheHoverWhereThePointerIsNow)
{
    // Asking runs onUp after logging its release, so the dialog opens and is answered from inside
    // the manager's handling of that same release.
    struct Asking : RecWidget {
        using RecWidget::RecWidget;
        void OnMouseUp(int mx, int my, int code) override
        {
            RecWidget::OnMouseUp(mx, my, code);
            if (onUp)
                onUp();
        }
        std::function<void()> onUp;
    };
    struct {
        const char* name;
        bool leaves; // the pointer leaves the window instead of answering
        const char* hovered;
    } cases[] = {{"answered over another widget", false, "profiles"}, {"the pointer left", true, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        mgr.DetachAllChildren(false, false);
        widgets.clear();
        auto play = std::make_unique<Asking>(&log, "play", 0, 0, 100, 40);
        Asking* asking = play.get();
        mgr.AttachChild(asking);
        widgets.push_back(std::move(play));
        RecWidget* profiles = Add("profiles", 0, 60, 100, 40);
        // The dialog has zOrder 1 and covers 50..150 on both axes, over play (y 0..40) and
        // profiles (y 60..100); the answer at (60,70) lies on both the dialog and profiles.
        RecWidget* dialog = Add("dialog", 50, 50, 100, 100, 1);
        dialog->SetShown(false);
        asking->onUp = [&] {
            dialog->SetShown(true);
            mgr.PushModalWidget(dialog);
            if (c.leaves) {
                mgr.InputMouseExit(-1, -1);
            } else {
                mgr.InputMouseMove(60, 70);
                mgr.InputMouseDown(60, 70, 1);
                mgr.InputMouseUp(60, 70, 1);
            }
            mgr.PopModalWidget(dialog);
            dialog->SetShown(false);
        };
        mgr.InputMouseMove(10, 10);
        mgr.InputMouseDown(10, 10, 1);
        mgr.InputMouseUp(10, 10, 1);
        // Once the dialog hides, the pointer at (60,70) is over profiles; after leaving the window
        // nothing is hovered. Either way play, where the release began, is not.
        EXPECT_EQ(mgr.hoverWidget, c.hovered ? profiles : nullptr) << Join(log);
        EXPECT_FALSE(asking->hovered);
        EXPECT_EQ(profiles->hovered, c.hovered != nullptr);
    }
}

TEST_F(WidgetManagerTest, StaleModalRecordIsPoppedWithTheNextOne)
{
    RecWidget* m1 = Add("1", 0, 0, 10, 10);
    RecWidget* m2 = Add("2", 0, 0, 10, 10);
    mgr.PushModalWidget(m1);
    mgr.PushModalWidget(m2);
    // m1 goes while its modal record stays beneath m2's.
    mgr.DetachChild(m1); // without a pop
    // Popping m2 also drops the stale record, leaving the stack empty.
    mgr.PopModalWidget(m2);
    EXPECT_TRUE(mgr.modalStack.empty());
    EXPECT_EQ(mgr.modalWidget, nullptr);
}

TEST_F(WidgetManagerTest, UpdateAndDrawPassesUseUnderFlagsBehindModal)
{
    RecWidget* a = Add("a", 0, 0, 10, 10);
    RecWidget* m = Add("m", 0, 0, 10, 10);
    // The mask's second argument names update and draw, and a, behind m, gets neither: only m
    // updates and draws, though a's dirty flag is still cleared.
    mgr.PushModalWidget(m, FlagMasks(0, WIDGETFLAGS_UPDATE | WIDGETFLAGS_DRAW));
    MemoryImage screen;
    screen.ResetToSize(20, 20);
    mgr.screenImage = &screen;
    log.clear();
    mgr.UpdateWidgets();
    a->dirty = m->dirty = true;
    mgr.DrawDirtyWidgets();
    EXPECT_EQ(TakeLog(), "m:Update m:Draw");
    EXPECT_FALSE(a->dirty);
}

TEST_F(WidgetManagerTest, DrawDirtyWidgetsDrawsOnlyDirtyVisibleOnes)
{
    MemoryImage screen;
    screen.ResetToSize(20, 20);
    mgr.screenImage = &screen;
    RecWidget* a = Add("a", 0, 0, 10, 10);
    RecWidget* b = Add("b", 50, 50, 10, 10);
    // The first draw clears the dirt left by attaching, so the next call finds nothing to draw and
    // returns false.
    mgr.DrawDirtyWidgets();
    log.clear();
    EXPECT_FALSE(mgr.DrawDirtyWidgets());
    // Hiding b marks it dirty, but a hidden widget is not drawn and keeps its flag until it is
    // shown again.
    b->SetShown(false);
    EXPECT_TRUE(b->dirty);
    a->Invalidate();
    EXPECT_TRUE(mgr.DrawDirtyWidgets());
    EXPECT_EQ(TakeLog(), "a:Draw");
    EXPECT_TRUE(b->dirty);
    b->SetShown(true);
    mgr.DrawDirtyWidgets();
    EXPECT_EQ(TakeLog(), "b:Draw");
}

TEST_F(WidgetManagerTest, InputMappingCentresTheLogicalScreen)
{
    // The 1024x768 area less the 800x600 logical screen leaves 224 by 168; half of that, 112 and
    // 84, is the offset, so point (112,84) maps to (0,0).
    mgr.SetInputMapping(Rect(-112, -84, 1024, 768), Rect(0, 0, 1024, 768));
    EXPECT_EQ(mgr.width, 800);
    EXPECT_EQ(mgr.height, 600);
    int x = 112, y = 84;
    mgr.MapInputPoint(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    class Filler : public Widget {
    public:
        void Draw(Graphics* g) override
        {
            g->SetColor(Color(255, 0, 0));
            g->FillRect(0, 0, width, height);
        }
    } w;
    w.SetBounds(0, 0, 2, 2);
    MemoryImage screen;
    screen.ResetToSize(1024, 768);
    mgr.screenImage = &screen;
    mgr.AttachChild(&w);
    mgr.DrawDirtyWidgets();
    const uint32_t* bits = screen.GetPixelBits();
    // A widget at (0,0) therefore paints screen pixel (112,84), while pixel (111,83) stays
    // untouched.
    EXPECT_EQ(bits[84 * 1024 + 112], 0xFFFF0000u);
    EXPECT_NE(bits[83 * 1024 + 111], 0xFFFF0000u);
    mgr.DetachChild(&w);

    mgr.SetInputMapping(Rect(0, 0, 800, 600), Rect(0, 0, 0, 0));
    x = 5;
    mgr.MapInputPoint(x, y); // a zero-sized input area leaves the point alone
    EXPECT_EQ(x, 5);
}

TEST_F(WidgetManagerTest, DestroyingAnAttachedWidgetForgetsIt)
{
    RecWidget* a = Add("a", 0, 0, 100, 100);
    // doomed is hovered, pressed, focused, the previous focus in a's modal record and the parent
    // of child when it is destroyed; the checks below show each of these references cleared.
    auto doomed = std::make_unique<RecWidget>(&log, "d", 10, 10, 20, 20);
    RecWidget child(&log, "c", 0, 0, 5, 5);
    doomed->AttachChild(&child);
    mgr.AttachChild(doomed.get());
    mgr.SetFocusedWidget(doomed.get());
    mgr.InputMouseMove(12, 12);
    mgr.InputMouseDown(12, 12, 1);
    mgr.PushModalWidget(a);
    doomed.reset();
    EXPECT_EQ(mgr.hoverWidget, nullptr);
    EXPECT_EQ(mgr.pressedWidget, nullptr);
    EXPECT_EQ(mgr.focusWidget, nullptr);
    EXPECT_EQ(mgr.modalStack.back().previousFocus, nullptr);
    EXPECT_EQ(child.parent, nullptr);
    EXPECT_EQ(child.manager, nullptr);
    EXPECT_EQ(Order(), "a");
}

TEST_F(WidgetManagerTest, InvalidationPullsInOverlappingWidgetsOnly)
{
    RecWidget* back = Add("b", 0, 0, 100, 100);
    RecWidget* mid = Add("m", 10, 10, 20, 20);
    RecWidget* front = Add("f", 15, 15, 20, 20);
    RecWidget* apart = Add("x", 300, 300, 20, 20);
    for (Widget* w : mgr.children)
        w->dirty = false;
    // Invalidating mid dirties front, which overlaps it from in front, but not back, which lies
    // behind, nor the distant x.
    mid->Invalidate();
    EXPECT_TRUE(mid->dirty);
    EXPECT_TRUE(front->dirty);
    EXPECT_FALSE(back->dirty);
    EXPECT_FALSE(apart->dirty);

    for (Widget* w : mgr.children)
        w->dirty = false;
    mid->SetShown(false); // what lay behind must be redrawn
    EXPECT_TRUE(back->dirty);
    EXPECT_TRUE(front->dirty);
    EXPECT_FALSE(apart->dirty);
}
