// The widgets reach the application only through a WidgetHost: a plain one stands in here.
#include "engine/widgets/CursorKind.h"
#include "engine/widgets/Dialog.h"
#include "engine/widgets/DialogListener.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetHost.h"
#include "engine/widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Kivo;

namespace {

// Records each cursor and each closed dialog id, counts pumps and runs onPump inside each one;
// PumpOnce turns false on the 50th pump, so a wait that never gets a result still ends.
class RecordingHost : public WidgetHost {
public:
    void SelectCursor(int kind) override { cursors.push_back(kind); }
    bool HasFocus() override { return true; }
    bool Is3DAccelerated() override { return false; }
    bool PumpOnce() override
    {
        ++pumps;
        if (onPump)
            onPump();
        return pumps < 50;
    }
    void CloseDialog(int id) override { closed.push_back(id); }
    DialogListener* GetDialogListener() override { return &listener; }

    DialogListener listener;
    std::vector<int> cursors;
    std::vector<int> closed;
    int pumps = 0;
    std::function<void()> onPump;
};

// Installs the host for the test's length and restores what was there.
class InstalledHost {
public:
    // The previous global host is read before the new one is set, and the destructor puts it back,
    // so no test leaves its host installed for the next.
    explicit InstalledHost(WidgetHost* host) : mBefore(WidgetHost::GetGlobal()) { WidgetHost::SetGlobal(host); }
    ~InstalledHost() { WidgetHost::SetGlobal(mBefore); }

private:
    WidgetHost* mBefore;
};

} // namespace

TEST(WidgetHostTest, DialogListensWaitsAndSetsCursorsThroughTheInstalledHost)
{
    RecordingHost host;
    InstalledHost installed(&host);
    WidgetManager manager(&host);
    // The dialog takes its listener from the global host when it is constructed, so the host must
    // be installed before this line.
    Dialog dialog(nullptr, nullptr, 7, true, "H", "", "", 1);
    EXPECT_EQ(dialog.dialogListener, &host.listener);

    manager.AttachChild(&dialog);
    // A press and a release on the dialog ask the manager's host for the dragging hand and then
    // the arrow.
    dialog.OnMouseDown(5, 5, 0, 1);
    dialog.OnMouseUp(5, 5, 0, 1);
    EXPECT_EQ(host.cursors, (std::vector<int>{int(CursorKind::DraggingHand), int(CursorKind::Arrow)}));

    // The modal wait runs the host's main loop until a result comes, then closes by id.
    host.onPump = [&] {
        // The result appears during the third pump, so WaitForResult returns after exactly three
        // pumps and then closes dialog 7 through the host.
        if (host.pumps == 3)
            dialog.result = Dialog::ID_NO;
    };
    EXPECT_EQ(dialog.WaitForResult(true), Dialog::ID_NO);
    EXPECT_EQ(host.pumps, 3);
    EXPECT_EQ(host.closed, std::vector<int>{7});
    manager.DetachChild(&dialog);
}

TEST(WidgetHostTest, WidgetsAskTheirManagersHostAndDoWithoutOne)
{
    RecordingHost host;
    WidgetManager manager(&host);
    Widget widget;
    manager.AttachChild(&widget);
    widget.ShowHandCursor(true);
    widget.ShowHandCursor(false);
    EXPECT_EQ(host.cursors, (std::vector<int>{int(CursorKind::Hand), int(CursorKind::Arrow)}));
    manager.DetachChild(&widget);

    // No application: nothing to ask, nothing to wait in.
    InstalledHost none(nullptr);
    WidgetManager alone(nullptr);
    alone.AttachChild(&widget);
    widget.ShowHandCursor(true);
    alone.DetachChild(&widget);
    Dialog dialog(nullptr, nullptr, 1, false, "", "", "", 0);
    EXPECT_EQ(dialog.dialogListener, nullptr);
    EXPECT_EQ(dialog.WaitForResult(true), Dialog::kNoResult);
}
