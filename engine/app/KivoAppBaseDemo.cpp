// Demo recording and playback of the application object: the record stream, the file, the
// replay of input into the widget manager and the playback controls.
#include "engine/app/KivoAppBase.h"

#include "engine/app/DemoSession.h"
#include "engine/app/MainWindow.h"
#include "engine/app/VolumeControl.h"
#include "engine/core/MersenneTwister.h"
#include "engine/display/DDInterface.h"
#include "engine/core/PakInterface.h"
#include "engine/sound/SoundManager.h"
#include "engine/widgets/MouseClick.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <cstdlib>

namespace Kivo {

namespace {

using Code = DemoRecordCode;

// A position outside the stored range is kept at its edge.
int32_t ClampDemoCoordinate(int v)
{
    // A negative position, such as a drag past the window's left or top edge, is stored as 0, and
    // a position above DemoSession::kMaxCoordinate is stored as that maximum.
    return std::clamp(v, 0, DemoSession::kMaxCoordinate);
}

// A move this far or farther is stored as an absolute position, a shorter one as 6-bit steps.
constexpr int32_t kLongMove = 32;

} // namespace

// ---------------------------------------------------------------- records

void KivoAppBase::BeginDemoRecord()
{
    // The record is stamped with the current update count, which is how replay knows on which
    // update to handle it.
    mDemo->BeginRecord(mFrameClock->UpdateCount());
}

bool KivoAppBase::ReadDemoRecordHeader()
{
    // ProcessDemo skips a record whose header this rejects and tests its loop condition again.
    return mDemo->ReadRecordHeader(mFrameClock->UpdateCount());
}

// Turns one live window message into demo records; any message that is neither handled in the
// switch nor a mouse message writes nothing.
void KivoAppBase::RecordDemoMessage(const plat::Message& m)
{
    using namespace plat;
    Buffer& stream = mDemo->Stream();
    switch (m.message) {
    case WM_ACTIVATEAPP:
        if (m.window == GetMainWindow()) {
            WriteDemoRecordCode(Code::Activation);
            // Only the main window's activation is recorded, as one bit: 1 when activated.
            stream.WriteBits(m.wParam != 0 ? 1 : 0, 1);
        }
        return;
    case WM_CLOSE:
        if (m.window == GetMainWindow() || m.window == mInvisibleWindow)
            WriteDemoRecordCode(Code::Close);
        return;
    case WM_SIZE:
        WriteDemoRecordCode(Code::Size);
        // Only minimizing stores 1; a restore or maximize stores 0, which replay treats as not
        // minimized.
        stream.WriteByte(m.wParam == SIZE_MINIMIZED ? 1 : 0);
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        WriteDemoRecordCode(Code::KeyDown);
        // Only the low 8 bits of the key code are kept, and replay reads back the same 8 bits.
        stream.WriteBits(uint32_t(m.wParam & 0xFF), 8);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        WriteDemoRecordCode(Code::KeyUp);
        stream.WriteBits(uint32_t(m.wParam & 0xFF), 8);
        return;
    case WM_CHAR:
        WriteDemoRecordCode(Code::Char);
        // The leading 0 bit marks the 8-bit form; replay would read 16 bits after a 1, but only
        // the 8-bit form is written here, so character codes above 255 lose their high byte.
        stream.WriteBits(0, 1);
        stream.WriteBits(uint32_t(m.wParam & 0xFF), 8);
        return;
    case WM_MOUSEWHEEL:
        WriteDemoRecordCode(Code::Wheel);
        // The delta is stored as notches, in 8 bits two's complement: -240 / 120 gives -2, and
        // replay reads it back with its sign.
        stream.WriteBits(uint32_t(int16_t(HiWord(m.wParam)) / WHEEL_DELTA), 8);
        return;
    default: break;
    }
    // Only messages from WM_MOUSEMOVE to WM_MBUTTONUP go on; every other message ends here.
    if (m.message < WM_MOUSEMOVE || m.message > WM_MBUTTONUP)
        return;

    const int32_t x = ClampDemoCoordinate(XFromLParam(m.lParam));
    const int32_t y = ClampDemoCoordinate(YFromLParam(m.lParam));
    // A click without motion writes no move record, only the button record below.
    if (x != mDemo->MouseX() || y != mDemo->MouseY()) {
        int32_t dx = x - mDemo->MouseX(), dy = y - mDemo->MouseY();
        // Example: going from (100,100) to (131,90) gives dx 31 and dy -10, so it is written as
        // two 6-bit steps; going to (132,100) gives dx 32, which is too far for a signed 6-bit
        // field (-32..31), so it is written as an absolute position.
        if (std::abs(dx) >= kLongMove || std::abs(dy) >= kLongMove) {
            WriteDemoRecordCode(Code::AbsoluteMove);
            // Each 12-bit field holds 0..4095.
            stream.WriteBits(uint32_t(x), 12);
            stream.WriteBits(uint32_t(y), 12);
        } else {
            mDemo->WriteShortRecord(DemoShortCode::RelativeMove, mFrameClock->UpdateCount());
            // A negative step is cast to unsigned and keeps its low 6 bits; replay's signed read
            // restores it, so -10 comes back as -10.
            stream.WriteBits(uint32_t(dx), 6);
            stream.WriteBits(uint32_t(dy), 6);
        }
    }
    // A Button record follows only when ButtonOfMessage reports a press or a release for this
    // message; the move record, when there is one, is written first.
    bool press = false;
    MouseClick click = MouseClick::Left;
    if (ButtonOfMessage(m.message, press, click)) {
        mDemo->WriteShortRecord(DemoShortCode::Button, mFrameClock->UpdateCount());
        stream.WriteBits(uint32_t(press), 1);
        // A signed 3-bit field holds -4..3; replay reads it back as the click count passed to
        // InputMouseDown and InputMouseUp.
        stream.WriteBits(uint32_t(int(click)), 3); // 3 bits, two's complement
    }
    // The stored position is updated after the records are written, so the next relative step is
    // measured from here; replay keeps its own copy in step through SetMouse and MoveMouseBy.
    mDemo->SetMouse(x, y);
}

void KivoAppBase::RecordDemoMouseInside(bool inside)
{
    // Nothing is recorded during shutdown.
    if (mDemo->IsRecording() && !mShutdown)
        WriteDemoRecordCode(inside ? Code::MouseEnter : Code::MouseExit);
}

void KivoAppBase::RecordVideoMode()
{
    // The sync rate follows the display whether or not a demo is being recorded.
    if (mDisplay)
        mFrameClock->SetSyncRefreshRate(int32_t(mDisplay->mRefreshRate));
    if (mDemo->IsRecording()) {
        WriteDemoRecordCode(Code::VideoMode);
        // Two bytes follow: the windowed flag, then the rate cut to one byte;
        // ReadInitialDemoVideoMode and the VideoMode replay read them back in that order.
        mDemo->Stream().WriteByte(mWindow->IsWindowed() ? 1 : 0);
        mDemo->Stream().WriteByte(uint8_t(mFrameClock->SyncRefreshRate()));
    }
}

void KivoAppBase::ReadInitialDemoVideoMode()
{
    if (!mDemo->IsPlaying())
        return;
    // The record's header is taken first; its two bytes are then read as the windowed flag and the
    // refresh rate.
    TakeDemoRecord();
    mWindow->SetWindowed(mDemo->Stream().ReadByte() != 0);
    int32_t rate = mDemo->Stream().ReadByte();
    // A display that reported no rate paces as 100 Hz.
    mFrameClock->SetSyncRefreshRate(rate > 0 ? rate : FrameClock::kDefaultRefreshRate);
}

// ---------------------------------------------------------------- replay

void KivoAppBase::ProcessDemo()
{
    // Nothing is replayed during shutdown, and nothing is replayed unless playback is active.
    if (!mDemo->IsPlaying() || mShutdown)
        return;
    Buffer& stream = mDemo->Stream();
    DemoSession& demo = *mDemo;
    // Maps the session's pointer into widget coordinates and sends it as a live move.
    auto movePointer = [&] {
        int x = demo.MouseX(), y = demo.MouseY();
        mWidgetManager->MapInputPoint(x, y);
        mWidgetManager->InputMouseMove(x, y);
    };
    // Handles every record stamped with the current update; records for a later update wait for a
    // later call, and a Close record ends the loop through mShutdown.
    while (mFrameClock->UpdateCount() == demo.NextEventUpdate() && !stream.AtEnd() && !mShutdown) {
        if (!ReadDemoRecordHeader())
            continue;
        demo.MarkRecordHandled();
        int x = 0, y = 0;
        // The two short codes are checked before the full record codes in the switch below.
        if (demo.RecordIs(DemoShortCode::RelativeMove)) {
            int32_t dx = int32_t(stream.ReadBits(6, true));
            int32_t dy = int32_t(stream.ReadBits(6, true));
            demo.MoveMouseBy(dx, dy);
            movePointer();
            continue;
        }
        if (demo.RecordIs(DemoShortCode::Button)) {
            bool press = stream.ReadBits(1) != 0;
            int clicks = int32_t(stream.ReadBits(3, true));
            x = demo.MouseX();
            y = demo.MouseY();
            mWidgetManager->MapInputPoint(x, y);
            // Live handling moves to every button message's position first (a drag in
            // progress sees it again); replay does the same to give the same events.
            mWidgetManager->InputMouseMove(x, y);
            if (press)
                mWidgetManager->InputMouseDown(x, y, clicks);
            else
                mWidgetManager->InputMouseUp(x, y, clicks);
            continue;
        }
        switch (DemoRecordCode(demo.RecordCode())) {
        case Code::AbsoluteMove: {
            int32_t px = int32_t(stream.ReadBits(12));
            int32_t py = int32_t(stream.ReadBits(12));
            demo.SetMouse(px, py);
            movePointer();
            break;
        }
        case Code::Activation:
            // The recorded activation replaces mActive and is then applied as a live activation
            // would be.
            mActive = stream.ReadBits(1) != 0;
            ApplyActivationState();
            break;
        case Code::Size: ApplyMinimizedState(stream.ReadByte() != 0); break;
        case Code::KeyDown: mWidgetManager->InputKeyDown(int(stream.ReadBits(8))); break;
        case Code::KeyUp: mWidgetManager->InputKeyUp(int(stream.ReadBits(8))); break;
        case Code::Char: {
            bool wide = stream.ReadBits(1) != 0;
            // Even a 16-bit character reaches InputChar as its low byte only.
            uint32_t c = stream.ReadBits(wide ? 16 : 8);
            mWidgetManager->InputChar(char(c & 0xFF));
            break;
        }
        case Code::Close: Shutdown(); break;
        case Code::MouseEnter:
            mMouseIn = true;
            RefreshCursor();
            break;
        case Code::MouseExit:
            x = demo.MouseX();
            y = demo.MouseY();
            mWidgetManager->MapInputPoint(x, y);
            mWidgetManager->InputMouseExit(x, y);
            mMouseIn = false;
            RefreshCursor();
            break;
        // DemoAllowsUpdate uses this mark to hold updates until loading has finished.
        case Code::LoadingComplete: demo.SetLoadingCompleteReplayed(); break;
        case Code::Wheel: mWidgetManager->InputMouseWheel(int32_t(stream.ReadBits(8, true))); break;
        case Code::VideoMode: {
            mWindow->SetWindowed(stream.ReadByte() != 0);
            int32_t rate = stream.ReadByte();
            // A stored rate of 0 falls back to FrameClock::kDefaultRefreshRate, as
            // ReadInitialDemoVideoMode does.
            mFrameClock->SetSyncRefreshRate(rate > 0 ? rate : FrameClock::kDefaultRefreshRate);
            break;
        }
        default: break;
        }
    }
}

void KivoAppBase::ApplyActivationState()
{
    UpdateFocusState();
    // Regaining activation in full screen repaints every widget.
    if (mActive && !mWindow->IsWindowed())
        mWidgetManager->InvalidateAll();
    // A browser taking the focus is how an opened page shows itself.
    if (mOpeningUrl && !mActive)
        OnUrlOpened();
}

void KivoAppBase::ApplyMinimizedState(bool minimized)
{
    if (mShutdown)
        return;
    // Mute is pushed or popped only on a real change, so repeated messages for the same state keep
    // PushMute and PopMute paired.
    if (minimized != mMinimized) {
        mMinimized = minimized;
        if (minimized) {
            if (mVolumes->MutesOnFocusLoss())
                PushMute(true);
        } else {
            if (mVolumes->MutesOnFocusLoss())
                PopMute(true);
            mWidgetManager->InvalidateAll();
        }
    }
    // The focus state is refreshed even when the minimized state did not change.
    UpdateFocusState();
}

// Tells whether a game update may run now during playback.
bool KivoAppBase::DemoAllowsUpdate()
{
    // Loading is completed only once the loading thread has finished and replay has reached the
    // point where loading completed in the recording.
    if (mLoadingThreadCompleted && !mLoaded && mDemo->LoadingCompleteReplayed())
        CompleteLoading();
    // If replay has reached that point but the game is not loaded yet, updates wait.
    if (mDemo->LoadingCompleteReplayed() && !mLoaded)
        return false;
    // No update runs while records for the current update are still pending; ProcessDemo must
    // handle them first.
    return mFrameClock->UpdateCount() != mDemo->NextEventUpdate();
}

// ---------------------------------------------------------------- the file

void KivoAppBase::WriteDemoFile()
{
    if (mDemo->IsRecording())
        mDemo->Save(mRandSeed, mProductVersion, mFrameClock->UpdateCount());
}

bool KivoAppBase::ReadDemoFile(std::string& error)
{
    uint32_t seed = 0;
    // On failure, mRandSeed is left unchanged and the error text comes from Load.
    if (!mDemo->Load(mProductVersion, seed, error))
        return false;
    mRandSeed = seed;
    // Reseeding with the recorded seed makes the same random calls give the same values on replay.
    SeedGlobalRandom(mRandSeed);
    return true;
}

// ---------------------------------------------------------------- demo stream

void KivoAppBase::TakeDemoRecord()
{
    mDemo->TakeRecord(mFrameClock->UpdateCount());
}

void KivoAppBase::WriteDemoRecordCode(DemoRecordCode code)
{
    mDemo->WriteRecordCode(code, mFrameClock->UpdateCount());
}

// While recording, stores a value that comes from outside the game; during playback, fills the
// buffer with the recorded bytes instead, so replay sees the same outside data.
void KivoAppBase::SyncBufferWithDemo(Buffer& buffer)
{
    Buffer& stream = mDemo->Stream();
    if (mDemo->IsRecording()) {
        WriteDemoRecordCode(DemoRecordCode::OutsideValue);
        stream.WriteLong(buffer.GetDataLen());
        // The length is always written; the bytes are written only when the buffer has data.
        if (buffer.GetBytes())
            stream.WriteBytes(buffer.GetBytes(), buffer.GetDataLen());
    } else if (mDemo->IsPlaying() && !mDemo->IsCloseRequested()) {
        TakeDemoRecord();
        mDemo->ReadBytes(stream.ReadLong(), buffer);
    }
}

void KivoAppBase::SyncBoolWithDemo(bool& value)
{
    // The value goes through a buffer and is read back from the front; during playback it becomes
    // the recorded value, otherwise it stays the same.
    Buffer b;
    b.WriteBool(value);
    SyncBufferWithDemo(b);
    b.SeekFront();
    value = b.ReadBool();
}

void KivoAppBase::SyncStringWithDemo(std::string& text)
{
    Buffer b;
    b.WriteString(text);
    SyncBufferWithDemo(b);
    b.SeekFront();
    text = b.ReadString();
}

// During playback the file's content comes from the demo and the path is not used; skipDemo
// bypasses the demo in both directions.
bool KivoAppBase::ReadFileToBuffer(const std::string& path, Buffer& buffer, bool skipDemo)
{
    Buffer& stream = mDemo->Stream();
    if (mDemo->IsPlaying() && !skipDemo) {
        if (mDemo->IsCloseRequested())
            return false;
        TakeDemoRecord();
        // A 0 bit means the read failed when the demo was recorded, so it fails again here.
        if (stream.ReadBits(1) == 0)
            return false;
        mDemo->ReadBytes(stream.ReadLong(), buffer);
        return true;
    }
    const bool record = mDemo->IsRecording() && !skipDemo;
    PFILE* f = PakFOpen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    bool ok = f != nullptr;
    if (ok) {
        // The size is found by seeking to the end and back.
        PakFSeek(f, 0, SEEK_END);
        int32_t size = PakFTell(f);
        PakFSeek(f, 0, SEEK_SET);
        ok = size >= 0;
        if (ok) {
            bytes.resize(size_t(size));
            // A short read counts as a failure.
            ok = PakFRead(bytes.data(), 1, bytes.size(), f) == bytes.size();
        }
        PakFClose(f);
    }
    // A failed read is recorded too, as a single 0 bit, so replay fails at the same point.
    if (record) {
        WriteDemoRecordCode(DemoRecordCode::FileRead);
        stream.WriteBits(ok ? 1 : 0, 1);
        if (ok) {
            stream.WriteLong(int32_t(bytes.size()));
            stream.WriteBytes(bytes.data(), int32_t(bytes.size()));
        }
    }
    if (!ok)
        return false;
    // The buffer changes only on success.
    buffer.Clear();
    buffer.SetData(bytes.data(), int32_t(bytes.size()));
    return true;
}

} // namespace Kivo
