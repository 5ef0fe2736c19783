// The controls of demo playback: speed, pause, single steps, jumps by fast-forward, markers and
// the sound toggle. Positions count back from the end of the demo.
#include "engine/app/KivoAppBase.h"

#include "engine/app/AppSettings.h"
#include "engine/app/DemoControlDialog.h"
#include "engine/app/DemoSession.h"
#include "engine/app/VolumeControl.h"
#include "engine/core/Text.h"
#include "engine/sound/SoundManager.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/registry/RegistryStore.h"
#include "platform/window/Window.h"

#include <algorithm>

namespace Kivo {

// While a playback dialog is open, every message except activation and resizing goes to it;
// otherwise a character is a playback key and a key press is a debug key.
void KivoAppBase::HandleDemoControlMessage(const plat::Message& m)
{
    using namespace plat;
    if (mDemo->IsControlDialogOpen()) {
        // The open playback dialog takes the real keys and the mouse.
        if (m.message != WM_ACTIVATEAPP && m.message != WM_SIZE)
            mMessages->HandleQueued(m);
        return;
    }
    if (m.message == WM_CHAR)
        HandleDemoPlaybackChar(int(m.wParam & 0xFF));
    else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN)
        HandleDebugKey(int(m.wParam));
}

void KivoAppBase::HandleDemoPlaybackChar(int c)
{
    // Each speed key changes the game speed by this factor.
    constexpr double kSpeedStep = 1.5;
    FrameClock& clock = *mFrameClock;
    DemoSession& demo = *mDemo;
    switch (c) {
    // Example: from 1.0, two presses of '+' give 1.5 and then 2.25; one press of '-' from 1.0
    // gives about 0.667.
    case '+': clock.SetUpdateMultiplier(clock.UpdateMultiplier() * kSpeedStep); break;
    case '-': clock.SetUpdateMultiplier(clock.UpdateMultiplier() / kSpeedStep); break;
    case '=': clock.SetUpdateMultiplier(1.0); break;
    case 'P':
    case 'p':
        // Each toggle is followed by ResetFrameTiming, as RunDemoControlDialog also does after
        // restoring the pause.
        clock.SetPaused(!clock.IsPaused());
        ResetFrameTiming();
        break;
    case 'N':
    case 'n':
        // A single step: the target is one update ahead, and DrawOnce makes RunDemoFastForward
        // draw after that step and not mute the sound.
        demo.SetJumpTarget(clock.UpdateCount() + 1);
        demo.SetDrawOnce(true);
        break;
    case 'M':
    case 'm': demo.SetRunToNextMarker(true); break;
    case 'L':
    case 'l': ShowMarkerListDialog(); break;
    case 'J':
    case 'j': ShowJumpToTimeDialog(); break;
    case 'S':
    // Each volume toggles on its own: a nonzero volume is remembered and set to 0, and a volume of
    // 0 is set back to the remembered one.
    case 's': {
        double music = GetMusicVolume();
        if (music != 0.0) {
            demo.RememberMusicVolume(music);
            SetMusicVolume(0.0);
        } else {
            SetMusicVolume(demo.RememberedMusicVolume());
        }
        double sfx = GetSfxVolume();
        if (sfx != 0.0) {
            demo.RememberSfxVolume(sfx);
            SetSfxVolume(0.0);
        } else {
            SetSfxVolume(demo.RememberedSfxVolume());
        }
        break;
    }
    case '0': demo.SetJumpTarget(demo.TotalUpdates()); break;
    // Each digit jumps to that much time before the end: with 10 ms frames, '4' is 120000 / 10 =
    // 12000 updates before the last one.
    case '4': demo.SetJumpTarget(DemoUpdateBeforeEnd(120000)); break;
    case '5': demo.SetJumpTarget(DemoUpdateBeforeEnd(90000)); break;
    case '6': demo.SetJumpTarget(DemoUpdateBeforeEnd(60000)); break;
    case '7': demo.SetJumpTarget(DemoUpdateBeforeEnd(30000)); break;
    case '8': demo.SetJumpTarget(DemoUpdateBeforeEnd(10000)); break;
    case '9': demo.SetJumpTarget(DemoUpdateBeforeEnd(5000)); break;
    default: break;
    }
}

int32_t KivoAppBase::DemoUpdateBeforeEnd(int64_t ms) const
{
    // A frame time of 0 or less is taken as 10 ms, which also keeps the division from dividing by
    // zero.
    int64_t frame = mFrameClock->FrameTime() > 0 ? mFrameClock->FrameTime() : 10;
    int64_t u = int64_t(mDemo->TotalUpdates()) - ms / frame;
    // Example: 50000 updates in total, 30000 ms and 10 ms frames give 47000; a time longer than
    // the demo gives a target at or below the current update, so RunDemoFastForward does not start
    // a jump.
    return int32_t(std::clamp<int64_t>(u, INT32_MIN, INT32_MAX));
}

std::string KivoAppBase::DemoTimeLeftText(int32_t update) const
{
    // Time from the given update to the end, with no limit on hours: 45000 updates of 10 ms give
    // 450000 ms, shown as 00:07:30.
    int64_t ms = (int64_t(mDemo->TotalUpdates()) - update) * mFrameClock->FrameTime();
    return FormatString("%02d:%02d:%02d", int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60));
}

std::vector<std::pair<std::string, int32_t>> KivoAppBase::DemoMarkersAhead() const
{
    std::vector<std::pair<std::string, int32_t>> list;
    // Only markers after the current update are listed, each labelled with the time left at that
    // marker.
    for (const auto& marker : mDemo->Markers())
        if (marker.second > mFrameClock->UpdateCount())
            list.emplace_back(marker.first + " (" + DemoTimeLeftText(marker.second) + ")", marker.second);
    return list;
}

void KivoAppBase::JumpToDemoTime(const std::string& typed)
{
    // Pieces between colons fold as minutes and hours: 1:30 is 90 seconds.
    int64_t seconds = 0;
    size_t start = 0;
    for (;;) {
        size_t colon = typed.find(':', start);
        std::string piece = typed.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        int64_t value = std::clamp<int64_t>(std::atoll(piece.c_str()), -1000000000, 1000000000);
        // Both clamps keep the fold by 60 from overflowing on very long input.
        seconds = std::clamp<int64_t>(seconds * 60 + value, -100000000000LL, 100000000000LL);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    // The typed time is counted back from the end, plus one second: "1:30" targets the update
    // 91000 ms before the end.
    mDemo->SetJumpTarget(DemoUpdateBeforeEnd((seconds + 1) * 1000));
}

int KivoAppBase::RunDemoControlDialog(Dialog* dialog)
{
    // Playback holds still while the dialog is open.
    const bool paused = mFrameClock->IsPaused();
    // The earlier pause state is restored after the dialog returns.
    mFrameClock->SetPaused(true);
    // The open flag makes HandleDemoControlMessage send input to the dialog.
    mDemo->SetControlDialogOpen(true);
    RegisterDialog(dialog->id, dialog);
    mWidgetManager->SetFocusedWidget(dialog);
    int result = dialog->WaitForResult(false);
    mDemo->SetControlDialogOpen(false);
    mFrameClock->SetPaused(paused);
    ResetFrameTiming();
    return result;
}

int KivoAppBase::ShowMarkerListDialog()
{
    auto* dialog = new DemoControlDialog(DemoMarkersAhead());
    int result = RunDemoControlDialog(dialog);
    int32_t update = dialog->SelectedUpdate();
    // Only a marker after the current update starts a jump; selecting none or an earlier one
    // changes nothing.
    if (result == Dialog::ID_OK && update > mFrameClock->UpdateCount())
        mDemo->SetJumpTarget(update);
    // The selection is read before closing, because closing hands the dialog to deferred deletion.
    CloseDialog(dialog->id);
    return result;
}

int KivoAppBase::ShowJumpToTimeDialog()
{
    // The last time typed is kept beside the settings, outside the demo's records.
    AppSettings& store = mSettings->Store();
    std::string keyPath, name, stored;
    // Without a key path, no text is shown at first and nothing is stored.
    const bool haveKey = store.KeyPath("DemoJumpTime", keyPath, name);
    if (haveKey) {
        char text[1000];
        // The size leaves one byte free, so the terminator written at text[size] always fits.
        uint32_t type = 0, size = sizeof text - 1;
        if (store.Read(plat::HKEY_CURRENT_USER, "DemoJumpTime", type, text, size)) {
            text[size] = 0;
            stored = text;
        }
    }
    auto* dialog = new DemoControlDialog(stored);
    int result = RunDemoControlDialog(dialog);
    if (result == Dialog::ID_OK) {
        const std::string& typed = dialog->TypedText();
        if (haveKey)
            store.Write("DemoJumpTime", plat::REG_SZ, typed.c_str(), uint32_t(typed.size() + 1));
        JumpToDemoTime(typed);
    }
    CloseDialog(dialog->id);
    return result;
}

// Returns true when it has done work on a jump and the caller should come back; returns false when
// no jump is in progress, after the sound is restored.
bool KivoAppBase::RunDemoFastForward()
{
    // While fast-forwarding, a frame is shown about this often.
    constexpr uint32_t kFastForwardDrawMs = 1000;
    DemoSession& demo = *mDemo;
    FrameClock& clock = *mFrameClock;
    auto wanted = [&] { return clock.UpdateCount() < demo.JumpTarget() || demo.RunsToNextMarker(); };
    if (wanted()) {
        // The sound is muted once per jump, and not for a single step.
        if (!demo.IsFastForwardMuted() && !demo.DrawOnce()) {
            demo.SetFastForwardMuted(true);
            PushMute(true);
        }
        if (!demo.FastForwardClockStarted())
            demo.SetLastFastForwardDraw(Now());
        while (wanted()) {
            // Each pass replays the current update's records, then runs a step if StepUpdate
            // allows it.
            ResetFrameTiming();
            const int32_t before = clock.UpdateCount();
            ProcessDemo();
            if (StepUpdate())
                RunDemoStep();
            if (clock.UpdateCount() == before) {
                // The stream is used up (or shutting down): nothing will ever advance, so the
                // jump is over. Otherwise the stream waits for the loading thread: come back later.
                if (mShutdown || demo.IsExhausted()) {
                    demo.SetJumpTarget(0);
                    demo.SetRunToNextMarker(false);
                    break;
                }
                return true;
            }
            uint32_t now = Now();
            // Unsigned subtraction keeps working when Now() wraps around; a frame is shown about
            // once a second, or once right after a single step.
            if (uint32_t(now - demo.LastFastForwardDraw()) >= kFastForwardDrawMs || demo.DrawOnce()) {
                demo.SetDrawOnce(false);
                demo.SetLastFastForwardDraw(now);
                DrawChangedAreas();
                return true;
            }
        }
    }
    demo.SetDrawOnce(false);
    // Once the jump is over, every channel is stopped before the mute is popped.
    if (demo.IsFastForwardMuted()) {
        demo.SetFastForwardMuted(false);
        if (mSoundManager)
            mSoundManager->StopAllChannels();
        PopMute(true);
    }
    return false;
}

} // namespace Kivo
