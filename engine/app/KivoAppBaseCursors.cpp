// The application's cursors: the cursor kinds, their system shapes and custom images, and the
// thread that keeps the software cursor on the pointer between frames.
#include "engine/app/KivoAppBase.h"

#include "engine/display/DDInterface.h"
#include "platform/cursor/Cursor.h"
#include "platform/time/Clock.h"

#include <thread>

namespace Kivo {

// The system shapes of the cursor kinds, made once per application.
struct AppCursors {
    std::unique_ptr<plat::Cursor> shapes[plat::Cursor::Picture];
    std::unique_ptr<plat::Cursor> hand, dragging;

    plat::Cursor* Shape(plat::Cursor::Shape s)
    {
        if (!shapes[s])
            shapes[s] = plat::Cursor::FromSystem(s);
        return shapes[s].get();
    }
};

namespace {

// A hand with the index finger pointing up; hot spot at the finger tip.
const std::vector<std::string> kHandPicture = {
    "           XX                   ", "          X..X                  ", "          X..X                  ",
    "          X..X                  ", "          X..X                  ", "          X..XXX                ",
    "          X..X..XXX             ", "          X..X..X..XX           ", "          X..X..X..X.X          ",
    "       XX X..X..X..X..X         ", "      X..XX........X..X         ", "      X...X...........X         ",
    "       X..X...........X         ", "        X.............X         ", "        X.............X         ",
    "         X............X         ", "         X...........X          ", "          X..........X          ",
    "          X.........X           ", "           X........X           ", "           X........X           ",
    "           XXXXXXXXXX           ", "                                ", "                                ",
    "                                ", "                                ", "                                ",
    "                                ", "                                ", "                                ",
    "                                ", "                                ",
};

// An open hand with four raised fingers.
const std::vector<std::string> kDraggingPicture = {
    "                                ", "                                ", "                                ",
    "                                ", "             XX XX              ", "          XX X..X..XX           ",
    "         X..XX..X..X.X          ", "         X..XX..X..X..X         ", "          X..X..X..X..X XX      ",
    "          X..X..X..X..XX..X     ", "        XX X..........X...X     ", "       X..XX.............X      ",
    "       X...X.............X      ", "        X................X      ", "         X...............X      ",
    "         X..............X       ", "          X.............X       ", "          X............X        ",
    "           X...........X        ", "           X..........X         ", "            X.........X         ",
    "            XXXXXXXXXXX         ", "                                ", "                                ",
    "                                ", "                                ", "                                ",
    "                                ", "                                ", "                                ",
    "                                ", "                                ",
};

} // namespace

plat::Cursor* KivoAppBase::SystemCursorFor(int kind)
{
    if (!mCursors)
        mCursors = std::make_shared<AppCursors>();
    AppCursors& c = *mCursors;
    switch (kind) {
    case 1:
        if (!c.hand)
            c.hand = plat::Cursor::FromPicture(kHandPicture, 11, 4);
        return c.hand.get();
    case 2:
        if (!c.dragging)
            c.dragging = plat::Cursor::FromPicture(kDraggingPicture, 15, 10);
        return c.dragging.get();
    case 3: return c.Shape(plat::Cursor::IBeam);
    case 4: return c.Shape(plat::Cursor::No);
    case 5: return c.Shape(plat::Cursor::SizeAll);
    case 6: return c.Shape(plat::Cursor::SizeNESW);
    case 7: return c.Shape(plat::Cursor::SizeNS);
    case 8: return c.Shape(plat::Cursor::SizeNWSE);
    case 9: return c.Shape(plat::Cursor::SizeWE);
    case 10: return c.Shape(plat::Cursor::Wait);
    case 11:
    case 12: return nullptr; // hidden
    default: return c.Shape(plat::Cursor::Arrow);
    }
}

void KivoAppBase::RefreshCursor()
{
    if (!mDisplay)
        return;
    auto clearSoftwareCursor = [this] {
        if (mDisplay->SetSoftwareCursorImage(nullptr))
            mForcePresent = true;
    };
    if (mCrashed || !mMouseIn) {
        plat::ShowCursor(SystemCursorFor(0));
        clearSoftwareCursor();
        mSysCursor = true;
        return;
    }
    Image* custom = mCursorNum >= 0 && mCursorNum <= 12 ? mCursorImages[mCursorNum] : nullptr;
    if (custom && (mPlayingDemo || mCustomCursorsEnabled || mCursorNum == 12)) {
        if (mDisplay->SetSoftwareCursorImage(custom))
            mForcePresent = true;
        if (mPlayingDemo) {
            // The watched program ignores the mouse: say so while the pointer is over it.
            int px = mPointerX, py = mPointerY;
            bool inside = px >= 0 && py >= 0 && px < mWidth && py < mHeight;
            plat::ShowCursor(SystemCursorFor(inside ? 4 : 0));
        } else {
            plat::ShowCursor(nullptr);
        }
        mSysCursor = false;
        return;
    }
    plat::ShowCursor(mOverrideCursor ? mOverrideCursor : SystemCursorFor(mCursorNum));
    clearSoftwareCursor();
    mSysCursor = true;
}

void KivoAppBase::AssignCursorImage(int kind, Image* image)
{
    if (kind < 0 || kind > 12)
        return;
    mCursorImages[kind] = image;
    RefreshCursor();
}

void KivoAppBase::StartCursorThread()
{
    if (mCursorThreadRunning.exchange(true))
        return;
    // Shutdown waits for the thread to clear its flag; it touches nothing of the application after.
    std::thread([this] {
        int lastX = -1, lastY = -1;
        while (!mShutdown) {
            DDInterface* display = mDisplay;
            if (display) {
                int x = mPointerX, y = mPointerY;
                if (mDrawCount > 0) {
                    lastX = display->mCursorX;
                    lastY = display->mCursorY;
                }
                if (x != lastX || y != lastY) {
                    uint32_t late = plat::TickMs() - mNextDrawTime;
                    if (late > display->mMillisecondsPerRefresh + 5) {
                        display->MoveSoftwareCursor(x, y);
                        lastX = x;
                        lastY = y;
                    } else {
                        // The present that is due shortly draws it there.
                        display->mCursorX = x;
                        display->mCursorY = y;
                    }
                }
            }
            plat::SleepMs(10);
        }
        mCursorThreadRunning = false;
    }).detach();
}

} // namespace Kivo
