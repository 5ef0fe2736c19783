/*
 * Checks how the application chooses the pointer to show. Each cursor kind maps to a system shape,
 * an override cursor wins over any kind, and a custom picture goes to the display as a software
 * cursor. A background thread copies the published pointer position into the display. The fixture
 * gives the test app a display that only holds the cursor image, marks the pointer as inside the
 * window, and makes an 8x8 picture to assign.
 */
#include "AppTestSupport.h"

#include "engine/display/DDInterface.h"
#include "engine/graphics/MemoryImage.h"
#include "platform/cursor/Cursor.h"
#include "platform/time/Clock.h"

#include <gtest/gtest.h>

using namespace Kivo;

namespace {

class CursorTest : public ::testing::Test {
protected:
    CursorTest()
    {
        app.mDisplay.reset(new DDInterface(&app)); // not initialised: it only keeps the cursor image
        app.mMouseIn = true;
        picture.ResetToSize(8, 8);
    }

    // Returns Shape(-1) when no cursor is shown, so the table below can expect -1 for kinds that
    // show no system cursor.
    plat::Cursor::Shape Shown() const
    {
        plat::Cursor* c = plat::ShownCursor();
        return c ? c->GetShape() : plat::Cursor::Shape(-1);
    }

    qvtest::UserFolders folders;
    qvtest::TestApp app;
    MemoryImage picture;
};

} // namespace

TEST_F(CursorTest, KindsShowTheirSystemShapes)
{
    // Pairs of kind and expected shape. Kinds 11 and 12 expect no system cursor, and 40, past the
    // kinds, falls back to the arrow.
    const int cases[][2] = {{0, plat::Cursor::Arrow},
                            {1, plat::Cursor::Picture},
                            {2, plat::Cursor::Picture},
                            {3, plat::Cursor::IBeam},
                            {4, plat::Cursor::No},
                            {7, plat::Cursor::SizeNS},
                            {10, plat::Cursor::Wait},
                            {11, -1},
                            {12, -1},
                            {40, plat::Cursor::Arrow}};
    for (auto& c : cases) {
        app.SelectCursor(c[0]);
        EXPECT_EQ(int(Shown()), c[1]) << c[0];
        // Custom cursors are not enabled yet, so every kind keeps the system cursor on.
        EXPECT_TRUE(app.mSysCursor);
    }
    app.SelectCursor(1);
    plat::Cursor* hand = plat::ShownCursor();
    app.SelectCursor(2);
    // Kinds 1 and 2 share the Picture shape but must show distinct cursor objects.
    EXPECT_NE(plat::ShownCursor(), hand);

    auto forced = plat::Cursor::FromSystem(plat::Cursor::SizeWE);
    app.SetOverrideCursor(forced.get());
    app.SelectCursor(3);
    // While an override is set, it is shown whatever kind is selected.
    EXPECT_EQ(plat::ShownCursor(), forced.get());
    app.SetOverrideCursor(nullptr);
    // Clears the override and refreshes, so the override is no longer shown once the test ends.
    app.RefreshCursor();
}

TEST_F(CursorTest, CustomImagesBecomeTheSoftwareCursor)
{
    app.AssignCursorImage(13, &picture); // beyond the kinds: ignored
    app.AssignCursorImage(0, &picture);
    EXPECT_EQ(app.mDisplay->mCursorImage, nullptr); // custom cursors are off
    EXPECT_EQ(Shown(), plat::Cursor::Arrow);

    // Clears the flag first, so the check below proves that enabling custom cursors sets it.
    app.Clock().SetForcePresent(false);
    app.EnableCustomCursors(true);
    EXPECT_EQ(app.mDisplay->mCursorImage, &picture);
    EXPECT_TRUE(app.Clock().ForcePresent());
    EXPECT_FALSE(app.mSysCursor);
    EXPECT_EQ(plat::ShownCursor(), nullptr);

    // The pointer leaving the window brings the arrow back and takes the picture off the frame.
    app.mMouseIn = false;
    app.RefreshCursor();
    EXPECT_EQ(app.mDisplay->mCursorImage, nullptr);
    EXPECT_EQ(Shown(), plat::Cursor::Arrow);
    app.mMouseIn = true;

    // Kind 12 uses its picture even with custom cursors off, and shows nothing without one.
    app.EnableCustomCursors(false);
    app.SelectCursor(12);
    EXPECT_EQ(app.mDisplay->mCursorImage, nullptr);
    EXPECT_EQ(plat::ShownCursor(), nullptr);
    app.AssignCursorImage(12, &picture);
    EXPECT_EQ(app.mDisplay->mCursorImage, &picture);
    EXPECT_EQ(plat::ShownCursor(), nullptr);
    app.AssignCursorImage(12, nullptr);
}

TEST_F(CursorTest, CursorThreadFollowsThePublishedPointer)
{
    app.mPointerX = 123;
    app.mPointerY = 45;
    app.StartCursorThread();
    // Started twice; the test expects the repeated start to leave the position copy working.
    app.StartCursorThread();
    uint32_t start = plat::TickMs();
    // The thread updates the display on its own schedule, so this polls for up to 5000 ms.
    while ((app.mDisplay->mCursorX != 123 || app.mDisplay->mCursorY != 45) && plat::TickMs() - start < 5000)
        plat::SleepMs(5);
    EXPECT_EQ(app.mDisplay->mCursorX, 123);
    EXPECT_EQ(app.mDisplay->mCursorY, 45);
    app.MarkShuttingDown();
    // Waits for the thread to see the shutdown and exit before the fixture is destroyed.
    while (app.mCursorThreadRunning)
        plat::SleepMs(5);
}
