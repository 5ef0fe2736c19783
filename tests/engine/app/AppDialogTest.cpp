/*
 * Drives an application's dialogs through its widget manager: opening, replacing, re-registering,
 * dragging, drawing and closing them, plus mute counting and focus changes. DialogApp appends one
 * word per callback to log, so each test checks the exact order of events as a string. The fixture
 * maps input one to one over 800x600. Click sends a move, a press and a release 3 pixels inside a
 * widget's top-left corner, which is enough to fire a button. Deleted dialogs linger until
 * FlushDeletedWidgets, so tests flush before checking what remains.
 */
#include "AppTestSupport.h"
#include "common/TestPictures.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ImageLib.h"
#include "engine/sound/MusicInterface.h"
#include "engine/widgets/Dialog.h"
#include "engine/widgets/DialogButton.h"
#include "engine/widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Kivo;

namespace {

class DialogApp : public qvtest::TestApp {
public:
    void OnButtonClicked(int id) override { log += "Clicked" + std::to_string(id) + " "; }
    void OnButtonPressed(int id) override { log += "Pressed" + std::to_string(id) + " "; }
    void OnModalDialogOpened() override { log += "Opened "; }
    void OnModalDialogClosed() override { log += "Closed "; }
    void OnActivated() override { log += "Activated "; }
    void OnDeactivated() override { log += "Deactivated "; }
    std::string log;
};

class VolumeProbe : public MusicInterface {
public:
    void SetVolume(double v) override { last = v; }
    // Starts at -1 so a test can tell whether SetVolume was ever called.
    double last = -1;
};

// A plain backdrop so that the drawn frame shows the dialog's panel over something.
class Backdrop : public Widget {
public:
    void Draw(Graphics* g) override
    {
        // Paints 20-pixel bands whose green rises with depth, so later pixel checks can tell the
        // backdrop from the dialog panel.
        for (int i = 0; i < height; i += 20) {
            g->SetColor(Color(30, 60 + i / 10, 90));
            g->FillRect(0, i, width, 20);
        }
    }
};

class AppDialogTest : public ::testing::Test {
protected:
    // Maps screen space onto itself, so the coordinates passed to the Input calls land on the same
    // pixels.
    AppDialogTest() { app.GetWidgetManager()->SetInputMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)); }

    void Click(Widget* w, int code = 1)
    {
        WidgetPoint p = w->GetAbsolutePosition();
        WidgetManager* m = app.GetWidgetManager();
        // The move comes first so the widget is under the mouse before the press.
        m->InputMouseMove(p.x + 3, p.y + 3);
        m->InputMouseDown(p.x + 3, p.y + 3, code);
        m->InputMouseUp(p.x + 3, p.y + 3, code);
    }

    qvtest::UserFolders folders;
    DialogApp app;
};

} // namespace

TEST_F(AppDialogTest, DialogButtonsBecomeApplicationButtons)
{
    Dialog* d = app.OpenDialog(5, false, "Header", "Body", "", 1);
    ASSERT_NE(d, nullptr);
    // Sized to half the screen, centred, a fifth of the height down.
    EXPECT_EQ(d->x, 200);
    EXPECT_EQ(d->y, 120);
    EXPECT_EQ(d->width, 400);
    EXPECT_EQ(d->height, d->GetPreferredHeight(400));
    Click(d->yesButton);
    Click(d->noButton);
    // Dialog 5's buttons report as 2005 and 3005, each sending a press and then a click.
    EXPECT_EQ(app.log, "Pressed2005 Clicked2005 Pressed3005 Clicked3005 ");
}

TEST_F(AppDialogTest, OpenWithOpenIdReplacesAndModalStackFollows)
{
    Dialog* first = app.OpenDialog(1, true, "A", "", "", 0);
    EXPECT_EQ(app.GetWidgetManager()->modalWidget, first);
    Dialog* second = app.OpenDialog(1, true, "B", "", "", 0);
    // Reopening id 1 closes the first dialog before the second opens.
    EXPECT_EQ(app.log, "Opened Closed Opened ");
    EXPECT_EQ(app.FindDialog(1), second);
    EXPECT_EQ(app.CountDialogs(), 1);
    EXPECT_EQ(app.GetWidgetManager()->modalWidget, second);
    EXPECT_EQ(app.GetWidgetManager()->modalStack.size(), 1u);
    EXPECT_FALSE(app.GetWidgetManager()->HasChild(first));
    // The first dialog is detached at once but deleted only here.
    app.FlushDeletedWidgets(); // the first one is deleted after the update

    EXPECT_TRUE(app.CloseDialog(1));
    EXPECT_FALSE(app.CloseDialog(1));
    EXPECT_EQ(app.GetWidgetManager()->modalWidget, nullptr);
    EXPECT_TRUE(app.GetWidgetManager()->modalStack.empty());
}

TEST_F(AppDialogTest, RegisteringAgainKeepsTheDialogAndItsBounds)
{
    Dialog* d = app.MakeDialog(3, true, "", "Body", "", 2);
    d->SetBounds(10, 20, 300, 150);
    app.RegisterDialog(d);
    app.RegisterDialog(3, d); // the same dialog under its own id: never queued for deletion
    app.FlushDeletedWidgets();
    EXPECT_EQ(app.FindDialog(3), d);
    EXPECT_TRUE(app.GetWidgetManager()->HasChild(d));
    EXPECT_EQ(d->x, 10);
    EXPECT_EQ(d->width, 300);
    // Registering twice does not push the dialog onto the modal stack a second time.
    EXPECT_EQ(app.GetWidgetManager()->modalStack.size(), 1u);
}

TEST_F(AppDialogTest, WaitForResultAfterNoReturnsItAndCloses)
{
    Dialog* d = app.OpenDialog(4, true, "Quit?", "", "", 1);
    Click(d->noButton);
    // Waiting after a button was already pressed returns that result at once and removes the
    // dialog.
    EXPECT_EQ(d->WaitForResult(true), 1001);
    EXPECT_EQ(app.FindDialog(4), nullptr);
    EXPECT_FALSE(app.GetWidgetManager()->HasChild(d));
}

TEST_F(AppDialogTest, OpenDragCloseDrawsTheFrame)
{
    MemoryImage screen;
    screen.ResetToSize(800, 600);
    // The manager draws into this local image, which must outlive the drawing calls below.
    app.GetWidgetManager()->screenImage = &screen;
    Backdrop backdrop;
    backdrop.SetBounds(0, 0, 800, 600);
    app.GetWidgetManager()->AttachChild(&backdrop);

    Dialog* d = app.OpenDialog(7, true, "Save Game",
                               "Do you want to save your progress before leaving? ^FF8080^Unsaved coins are lost.",
                               "Choose wisely", 1);
    WidgetManager* m = app.GetWidgetManager();
    // Drag by the panel: 100 right and 60 down.
    m->InputMouseMove(d->x + 30, d->y + 30);
    m->InputMouseDown(d->x + 30, d->y + 30, 1);
    EXPECT_EQ(app.mCursorNum, 2);
    // Moving by (+100, +60) takes the dialog from (200, 120) to (300, 180). The release point at
    // the old spot does not move it back.
    m->InputMouseMove(d->x + 130, d->y + 90);
    m->InputMouseUp(d->x + 30, d->y + 30, 1);
    EXPECT_EQ(app.mCursorNum, 0);
    EXPECT_EQ(d->x, 300);
    EXPECT_EQ(d->y, 180);
    // The first button sits 24 pixels in from the dialog's left edge, 300 + 24.
    EXPECT_EQ(d->yesButton->x, 324);
    m->InputMouseMove(d->noButton->x + 5, d->noButton->y + 5); // hover the second button
    EXPECT_TRUE(m->DrawDirtyWidgets());

    const uint32_t* bits = screen.GetPixelBits();
    // The mask drops alpha. Row 12 from the top is the white outline and row 14 is the grey fill.
    EXPECT_EQ(bits[(d->y + 12) * 800 + d->x + 40] & 0xFFFFFF, 0xFFFFFFu); // panel outline
    EXPECT_EQ(bits[(d->y + 14) * 800 + d->x + 40] & 0xFFFFFF, 0x505050u); // panel fill
    EXPECT_TRUE(qvtest::WriteOutputPicture("dialog_dragged.png", screen.GetPixelBits(), 800, 600));

    Click(d->yesButton);
    EXPECT_EQ(app.log, "Opened Pressed2007 Clicked2007 ");
    EXPECT_TRUE(app.CloseDialog(7));
    // Closing marks the covered area dirty, so redrawing replaces the panel fill with backdrop at
    // the same pixel.
    EXPECT_TRUE(m->DrawDirtyWidgets()); // what the dialog covered is drawn again
    EXPECT_NE(bits[(d->y + 14) * 800 + d->x + 40] & 0xFFFFFF, 0x505050u);
    app.FlushDeletedWidgets();
    // The backdrop is a local, so it is detached before the manager could reach it after it is
    // gone.
    m->DetachChild(&backdrop);
}

TEST_F(AppDialogTest, MuteCounting)
{
    auto* music = new VolumeProbe;
    app.SetMusicInterface(music);
    app.SetMusicVolume(0.5);
    EXPECT_EQ(music->last, 0.5);
    app.PushMute(false);
    app.PushMute(false);
    // Two pushes and one pop leave a count of 1, so music stays at 0.
    app.PopMute(false);
    EXPECT_TRUE(app.IsMuteActive());
    EXPECT_EQ(music->last, 0.0);
    app.SetMusicVolume(0.25); // stored, not heard
    EXPECT_EQ(music->last, 0.0);
    EXPECT_EQ(app.GetMusicVolume(), 0.25);
    app.PopMute(false);
    EXPECT_FALSE(app.IsMuteActive());
    EXPECT_EQ(music->last, 0.25);
    // This pop on a zero count leaves it at 0 and does not go negative.
    app.PopMute(false);
    EXPECT_EQ(app.Volumes().MuteCount(), 0);

    app.PushMute(true);
    // A pop with false takes nothing from the auto count, which stays 1.
    app.PopMute(false);
    EXPECT_EQ(app.Volumes().AutoMuteCount(), 1);
    EXPECT_EQ(app.Volumes().MuteCount(), 0);
}

TEST_F(AppDialogTest, FocusLossMutesOnlyWhenAsked)
{
    app.mActive = false;
    // Losing activity mutes and clears the manager's focus flag.
    app.UpdateFocusState();
    EXPECT_TRUE(app.IsMuteActive());
    EXPECT_FALSE(app.GetWidgetManager()->appHasFocus);
    app.mActive = true;
    app.UpdateFocusState();
    EXPECT_FALSE(app.IsMuteActive());

    // With this off, focus loss still logs Deactivated but no longer mutes.
    app.Volumes().SetMutesOnFocusLoss(false);
    app.mActive = false;
    app.UpdateFocusState();
    EXPECT_FALSE(app.IsMuteActive());
    EXPECT_EQ(app.log, "Deactivated Activated Deactivated ");
}
