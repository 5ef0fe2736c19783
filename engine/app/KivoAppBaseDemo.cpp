// Demo recording and playback of the application object: the record stream, the file, the
// replay of input into the widget manager and the playback controls.
#include "engine/app/KivoAppBase.h"

#include "engine/app/DemoFile.h"
#include "engine/app/KivoCommon.h"
#include "engine/app/MersenneTwister.h"
#include "engine/display/DDInterface.h"
#include "engine/sound/SoundManager.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <cstdlib>

namespace Kivo {

namespace {

// Record codes of the long form.
enum DemoCode : int {
    kAbsoluteMove = 0, kActivation = 1, kSize = 2, kKeyDown = 3, kKeyUp = 4, kChar = 5, kClose = 6,
    kMouseEnter = 7, kMouseExit = 8, kLoadingComplete = 9, kWheel = 21, kVideoMode = 23, kIdle = 31,
};
// Short codes.
enum : int { kRelativeMove = 0, kButton = 1 };

// Stored positions are 12-bit unsigned; a position outside that range is kept at its edge.
int32_t ClampDemoCoordinate(int v)
{
    return std::clamp(v, 0, 4095);
}

} // namespace

// ---------------------------------------------------------------- records

void KivoAppBase::BeginDemoRecord()
{
    while (mUpdateCount - mDemoNextEventUpdate > 15) {
        mDemoBuffer.WriteBits(15, 4);
        mDemoBuffer.WriteBits(0, 1);
        mDemoBuffer.WriteBits(kIdle, 5);
        mDemoNextEventUpdate += 15;
    }
    mDemoBuffer.WriteBits(uint32_t(std::max(mUpdateCount - mDemoNextEventUpdate, 0)), 4);
    mDemoNextEventUpdate = std::max(mUpdateCount, mDemoNextEventUpdate);
}

bool KivoAppBase::ReadDemoRecordHeader()
{
    if (mDemoRecordHandled) {
        mDemoNextEventUpdate += int32_t(mDemoBuffer.ReadBits(4));
        mDemoRecordShort = mDemoBuffer.ReadBits(1) != 0;
        mDemoRecordCode = int32_t(mDemoBuffer.ReadBits(mDemoRecordShort ? 1 : 5));
        mDemoRecordHandled = false;
    }
    return mUpdateCount == mDemoNextEventUpdate;
}

void KivoAppBase::RecordDemoMessage(const plat::Message& m)
{
    using namespace plat;
    switch (m.message) {
    case WM_ACTIVATEAPP:
        if (m.window == mMainWindow) {
            WriteDemoRecordCode(kActivation);
            mDemoBuffer.WriteBits(m.wParam != 0 ? 1 : 0, 1);
        }
        return;
    case WM_CLOSE:
        if (m.window == mMainWindow || m.window == mInvisibleWindow)
            WriteDemoRecordCode(kClose);
        return;
    case WM_SIZE:
        WriteDemoRecordCode(kSize);
        mDemoBuffer.WriteByte(m.wParam == SIZE_MINIMIZED ? 1 : 0);
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        WriteDemoRecordCode(kKeyDown);
        mDemoBuffer.WriteBits(uint32_t(m.wParam & 0xFF), 8);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        WriteDemoRecordCode(kKeyUp);
        mDemoBuffer.WriteBits(uint32_t(m.wParam & 0xFF), 8);
        return;
    case WM_CHAR:
        WriteDemoRecordCode(kChar);
        mDemoBuffer.WriteBits(0, 1);
        mDemoBuffer.WriteBits(uint32_t(m.wParam & 0xFF), 8);
        return;
    case WM_MOUSEWHEEL:
        WriteDemoRecordCode(kWheel);
        mDemoBuffer.WriteBits(uint32_t(int16_t(HiWord(m.wParam)) / WHEEL_DELTA), 8);
        return;
    default:
        break;
    }
    if (m.message < WM_MOUSEMOVE || m.message > WM_MBUTTONUP)
        return;

    const int32_t x = ClampDemoCoordinate(XFromLParam(m.lParam));
    const int32_t y = ClampDemoCoordinate(YFromLParam(m.lParam));
    if (x != mDemoMouseX || y != mDemoMouseY) {
        int32_t dx = x - mDemoMouseX, dy = y - mDemoMouseY;
        if (std::abs(dx) >= 32 || std::abs(dy) >= 32) {
            WriteDemoRecordCode(kAbsoluteMove);
            mDemoBuffer.WriteBits(uint32_t(x), 12);
            mDemoBuffer.WriteBits(uint32_t(y), 12);
        } else {
            BeginDemoRecord();
            mDemoBuffer.WriteBits(1, 1);
            mDemoBuffer.WriteBits(kRelativeMove, 1);
            mDemoBuffer.WriteBits(uint32_t(dx), 6);
            mDemoBuffer.WriteBits(uint32_t(dy), 6);
        }
    }
    int press = -1, clicks = 0;
    switch (m.message) {
    case WM_LBUTTONDOWN: press = 1; clicks = 1; break;
    case WM_LBUTTONUP: press = 0; clicks = 1; break;
    case WM_LBUTTONDBLCLK: press = 1; clicks = 2; break;
    case WM_RBUTTONDOWN: press = 1; clicks = -1; break;
    case WM_RBUTTONUP: press = 0; clicks = -1; break;
    case WM_RBUTTONDBLCLK: press = 1; clicks = -2; break;
    case WM_MBUTTONDOWN: press = 1; clicks = 3; break;
    case WM_MBUTTONUP: press = 0; clicks = 3; break;
    default: break;
    }
    if (press >= 0) {
        BeginDemoRecord();
        mDemoBuffer.WriteBits(1, 1);
        mDemoBuffer.WriteBits(kButton, 1);
        mDemoBuffer.WriteBits(uint32_t(press), 1);
        mDemoBuffer.WriteBits(uint32_t(clicks), 3);
    }
    mDemoMouseX = x;
    mDemoMouseY = y;
}

void KivoAppBase::RecordDemoMouseInside(bool inside)
{
    if (mRecordingDemo && !mShutdown)
        WriteDemoRecordCode(inside ? kMouseEnter : kMouseExit);
}

void KivoAppBase::RecordVideoMode()
{
    if (mDisplay)
        mSyncRefreshRate = int32_t(mDisplay->mRefreshRate);
    if (mRecordingDemo) {
        WriteDemoRecordCode(kVideoMode);
        mDemoBuffer.WriteByte(mIsWindowed ? 1 : 0);
        mDemoBuffer.WriteByte(uint8_t(mSyncRefreshRate));
    }
}

void KivoAppBase::ReadInitialDemoVideoMode()
{
    if (!mPlayingDemo)
        return;
    TakeDemoRecord();
    mIsWindowed = mDemoBuffer.ReadByte() != 0;
    int32_t rate = mDemoBuffer.ReadByte();
    // A display that reported no rate paces as 100 Hz.
    mSyncRefreshRate = rate > 0 ? rate : 100;
}

// ---------------------------------------------------------------- replay

void KivoAppBase::ProcessDemo()
{
    if (!mPlayingDemo || mShutdown)
        return;
    while (mUpdateCount == mDemoNextEventUpdate && !mDemoBuffer.AtEnd() && !mShutdown) {
        if (!ReadDemoRecordHeader())
            continue;
        mDemoRecordHandled = true;
        int x = 0, y = 0;
        if (mDemoRecordShort) {
            if (mDemoRecordCode == kRelativeMove) {
                mDemoMouseX += int32_t(mDemoBuffer.ReadBits(6, true));
                mDemoMouseY += int32_t(mDemoBuffer.ReadBits(6, true));
                x = mDemoMouseX;
                y = mDemoMouseY;
                mWidgetManager->MapInputPoint(x, y);
                mWidgetManager->InputMouseMove(x, y);
            } else {
                bool press = mDemoBuffer.ReadBits(1) != 0;
                int clicks = int32_t(mDemoBuffer.ReadBits(3, true));
                x = mDemoMouseX;
                y = mDemoMouseY;
                mWidgetManager->MapInputPoint(x, y);
                // Live handling moves to every button message's position first (a drag in
                // progress sees it again); replay does the same to give the same events.
                mWidgetManager->InputMouseMove(x, y);
                if (press)
                    mWidgetManager->InputMouseDown(x, y, clicks);
                else
                    mWidgetManager->InputMouseUp(x, y, clicks);
            }
            continue;
        }
        switch (mDemoRecordCode) {
        case kAbsoluteMove:
            mDemoMouseX = int32_t(mDemoBuffer.ReadBits(12));
            mDemoMouseY = int32_t(mDemoBuffer.ReadBits(12));
            x = mDemoMouseX;
            y = mDemoMouseY;
            mWidgetManager->MapInputPoint(x, y);
            mWidgetManager->InputMouseMove(x, y);
            break;
        case kActivation:
            mActive = mDemoBuffer.ReadBits(1) != 0;
            ApplyActivationState();
            break;
        case kSize:
            ApplyMinimizedState(mDemoBuffer.ReadByte() != 0);
            break;
        case kKeyDown:
            mWidgetManager->InputKeyDown(int(mDemoBuffer.ReadBits(8)));
            break;
        case kKeyUp:
            mWidgetManager->InputKeyUp(int(mDemoBuffer.ReadBits(8)));
            break;
        case kChar: {
            bool wide = mDemoBuffer.ReadBits(1) != 0;
            uint32_t c = mDemoBuffer.ReadBits(wide ? 16 : 8);
            mWidgetManager->InputChar(char(c & 0xFF));
            break;
        }
        case kClose:
            Shutdown();
            break;
        case kMouseEnter:
            mMouseIn = true;
            RefreshCursor();
            break;
        case kMouseExit:
            x = mDemoMouseX;
            y = mDemoMouseY;
            mWidgetManager->MapInputPoint(x, y);
            mWidgetManager->InputMouseExit(x, y);
            mMouseIn = false;
            RefreshCursor();
            break;
        case kLoadingComplete:
            mDemoLoadingComplete = true;
            break;
        case kWheel:
            mWidgetManager->InputMouseWheel(int32_t(mDemoBuffer.ReadBits(8, true)));
            break;
        case kVideoMode: {
            mIsWindowed = mDemoBuffer.ReadByte() != 0;
            int32_t rate = mDemoBuffer.ReadByte();
            mSyncRefreshRate = rate > 0 ? rate : 100;
            break;
        }
        default:
            break;
        }
    }
}

void KivoAppBase::ApplyActivationState()
{
    UpdateFocusState();
    if (mActive && !mIsWindowed)
        mWidgetManager->InvalidateAll();
    // A browser taking the focus is how an opened page shows itself.
    if (mOpeningUrl && !mActive)
        OnUrlOpened();
}

void KivoAppBase::ApplyMinimizedState(bool minimized)
{
    if (mShutdown)
        return;
    if (minimized != mMinimized) {
        mMinimized = minimized;
        if (minimized) {
            if (mMuteOnLostFocus)
                PushMute(true);
        } else {
            if (mMuteOnLostFocus)
                PopMute(true);
            mWidgetManager->InvalidateAll();
        }
    }
    UpdateFocusState();
}

bool KivoAppBase::DemoAllowsUpdate()
{
    if (mLoadingThreadCompleted && !mLoaded && mDemoLoadingComplete)
        CompleteLoading();
    if (mDemoLoadingComplete && !mLoaded)
        return false;
    return mUpdateCount != mDemoNextEventUpdate;
}

// ---------------------------------------------------------------- the file

void KivoAppBase::WriteDemoFile()
{
    if (!mRecordingDemo)
        return;
    DemoFile file;
    file.seed = mRandSeed;
    file.productVersion = mProductVersion;
    file.totalUpdates = mUpdateCount;
    file.stream = mDemoBuffer;
    file.Save(mDemoFileName);
}

bool KivoAppBase::ReadDemoFile(std::string& error)
{
    DemoFile file;
    if (!file.Load(mDemoFileName, mProductVersion, error))
        return false;
    mRandSeed = file.seed;
    SeedGlobalRandom(mRandSeed);
    mDemoMarkers.clear();
    for (const DemoMarker& m : file.markers)
        mDemoMarkers.emplace_back(m.name, m.update);
    mDemoTotalUpdates = file.totalUpdates;
    mDemoBuffer = file.stream;
    mDemoBuffer.SeekFront();
    mDemoNextEventUpdate = 0;
    mDemoRecordHandled = true;
    return true;
}

} // namespace Kivo
