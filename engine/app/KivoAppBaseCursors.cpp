// The application's cursors: the cursor kinds, their system shapes and custom images, and the
// thread that keeps the software cursor on the pointer between frames.
#include "engine/app/KivoAppBase.h"
#include "engine/app/MainWindow.h"

#include "engine/app/DemoSession.h"
#include "engine/display/DDInterface.h"
#include "platform/cursor/Cursor.h"
#include "platform/time/Clock.h"

#include <thread>

namespace Kivo {

// The system shapes of the cursor kinds, made once per application.
struct AppCursors {
    // One slot per system shape, indexed by the shape value; a slot stays empty until Shape first
    // asks for it, and the cursor made then is kept for every later request.
    std::unique_ptr<plat::Cursor> shapes[plat::Cursor::Picture];
    // These two come from the pictures in this file rather than from system shapes, and
    // SystemCursorFor builds each on its first use.
    std::unique_ptr<plat::Cursor> hand, dragging;

    // Creates the system cursor on the first request for a shape and returns the same object
    // afterwards; the pointer stays owned by this struct.
    plat::Cursor* Shape(plat::Cursor::Shape s)
    {
        if (!shapes[s])
            shapes[s] = plat::Cursor::FromSystem(s);
        return shapes[s].get();
    }
};

namespace {

// How often the cursor thread looks at the pointer: often while it moves, less once it has
// rested a while (the first move after a rest is followed a little later).
constexpr uint32_t kCursorPollMs = 10;
constexpr uint32_t kCursorRestPollMs = 30;
// With these values, once the pointer has not moved for more than 500 ms the thread sleeps 30 ms
// between looks instead of 10.
constexpr uint32_t kCursorRestAfterMs = 500;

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

// The AppCursors set is created on the first call and then shared. Returned cursors stay owned by
// it. None and CustomOnly give nullptr, which hides the system cursor. Any kind not listed,
// including an out-of-range number, falls back to the arrow.
plat::Cursor* KivoAppBase::SystemCursorFor(int kind)
{
    if (!mCursors)
        mCursors = std::make_shared<AppCursors>();
    AppCursors& c = *mCursors;
    switch (CursorKind(kind)) {
    case CursorKind::Hand:
        // The two numbers are the hot spot handed to FromPicture together with the picture.
        if (!c.hand)
            c.hand = plat::Cursor::FromPicture(kHandPicture, 11, 4);
        return c.hand.get();
    case CursorKind::DraggingHand:
        if (!c.dragging)
            c.dragging = plat::Cursor::FromPicture(kDraggingPicture, 15, 10);
        return c.dragging.get();
    case CursorKind::TextBeam: return c.Shape(plat::Cursor::IBeam);
    case CursorKind::No: return c.Shape(plat::Cursor::No);
    case CursorKind::SizeAll: return c.Shape(plat::Cursor::SizeAll);
    case CursorKind::SizeNESW: return c.Shape(plat::Cursor::SizeNESW);
    case CursorKind::SizeNS: return c.Shape(plat::Cursor::SizeNS);
    case CursorKind::SizeNWSE: return c.Shape(plat::Cursor::SizeNWSE);
    case CursorKind::SizeWE: return c.Shape(plat::Cursor::SizeWE);
    case CursorKind::Wait: return c.Shape(plat::Cursor::Wait);
    case CursorKind::None:
    case CursorKind::CustomOnly: return nullptr; // hidden
    default: return c.Shape(plat::Cursor::Arrow);
    }
}

void KivoAppBase::RefreshCursor()
{
    if (!mDisplay)
        return;
    auto clearSoftwareCursor = [this] {
        // When the display reports true for the change, the next frame is forced to be presented
        // so the removed image does not linger on screen.
        if (mDisplay->SetSoftwareCursorImage(nullptr))
            mFrameClock->SetForcePresent(true);
    };
    // After a crash, or while the pointer is outside the window, only a plain system arrow is
    // shown and any software image is removed.
    if (mCrashed || !mMouseIn) {
        plat::ShowCursor(SystemCursorFor(int(CursorKind::Arrow)));
        clearSoftwareCursor();
        mSysCursor = true;
        return;
    }
    // mCursorNum is range-checked before it indexes mCursorImages; an unknown number counts as
    // having no custom image.
    const bool known = mCursorNum >= 0 && mCursorNum < int(CursorKind::Count);
    Image* custom = known ? mCursorImages[mCursorNum] : nullptr;
    const bool playing = mDemo->IsPlaying();
    // A custom image is drawn in software while a demo plays, while custom cursors are enabled, or
    // for CustomOnly. CustomOnly without an image reaches the system path below, where
    // SystemCursorFor returns nullptr and the cursor stays hidden.
    if (custom && (playing || mCustomCursorsEnabled || mCursorNum == int(CursorKind::CustomOnly))) {
        if (mDisplay->SetSoftwareCursorImage(custom))
            mFrameClock->SetForcePresent(true);
        if (playing) {
            // The watched program ignores the mouse: say so while the pointer is over it.
            int px = mPointerX, py = mPointerY;
            // Half-open bounds: in an 800-wide window, px 799 is inside and px 800 is not.
            bool inside = px >= 0 && py >= 0 && px < mWidth && py < mHeight;
            plat::ShowCursor(SystemCursorFor(int(inside ? CursorKind::No : CursorKind::Arrow)));
        } else {
            // The system cursor is hidden so that only the software image follows the pointer.
            plat::ShowCursor(nullptr);
        }
        mSysCursor = false;
        return;
    }
    // An override cursor, when set, takes precedence over the shape of the current kind.
    plat::ShowCursor(mOverrideCursor ? mOverrideCursor : SystemCursorFor(mCursorNum));
    clearSoftwareCursor();
    mSysCursor = true;
}

// Kinds outside 0..Count-1 are ignored. The pointer is stored as given and takes effect at once
// through RefreshCursor.
void KivoAppBase::AssignCursorImage(int kind, Image* image)
{
    if (kind < 0 || kind >= int(CursorKind::Count))
        return;
    mCursorImages[kind] = image;
    RefreshCursor();
}

void KivoAppBase::StartCursorThread()
{
    // exchange sets the flag and returns its old value, so a call made while the thread runs
    // returns here and only one cursor thread exists.
    if (mCursorThreadRunning.exchange(true))
        return;
    // Shutdown waits for the thread to clear its flag; it touches nothing of the application after.
    std::thread([this] {
        // last* is where the software cursor was last placed; seen* is the last pointer position
        // observed, used only for the rest timing.
        int lastX = -1, lastY = -1;
        int seenX = -1, seenY = -1;
        uint32_t lastMove = plat::TickMs();
        while (!mShutdown) {
            DDInterface* display = mDisplay.get();
            if (display) {
                int x = mPointerX, y = mPointerY;
                // Once frames have been drawn, the display's own cursor position is taken as the
                // current one, since presents draw the cursor there.
                if (mFrameClock->DrawCount() > 0) {
                    lastX = display->mCursorX;
                    lastY = display->mCursorY;
                }
                if (x != lastX || y != lastY) {
                    // Unsigned difference. With a 16 ms refresh, 10 ms past the scheduled draw
                    // leaves the move to that present, while 30 ms past moves the cursor directly.
                    // A time before the scheduled draw wraps to a large value and also takes the
                    // direct move.
                    uint32_t late = plat::TickMs() - mFrameClock->NextDrawTime();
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
            // Rest detection runs even without a display, so the poll rate still drops while
            // nothing is shown.
            const int px = mPointerX, py = mPointerY;
            if (px != seenX || py != seenY) {
                seenX = px;
                seenY = py;
                lastMove = plat::TickMs();
            }
            plat::SleepMs(plat::TickMs() - lastMove > kCursorRestAfterMs ? kCursorRestPollMs : kCursorPollMs);
        }
        // Cleared on exit so StartCursorThread can start a new thread later, and so shutdown can
        // see this one has ended.
        mCursorThreadRunning = false;
    }).detach();
}

} // namespace Kivo
