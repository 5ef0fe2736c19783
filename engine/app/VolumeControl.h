#pragma once
// The music and sound-effect volumes (0..1) and the mute stack: each mute, the user's own or an
// automatic one (focus loss, minimising, a demo fast-forward), is pushed and popped, and while
// any is on the players get volume 0 while the stored volumes stay as they were.
#include <cstdint>

namespace Kivo {

class MusicInterface;
class SoundManager;

class VolumeControl {
public:
    double Music() const { return mMusicVolume; }
    double Sfx() const { return mSfxVolume; }
    // Store the volume and hand the player the volume it should have now (none while muted).
    // Every volume is taken into 0..1 first (NaN as 0): stored settings and scripts may hold
    // anything, and the settings keep it as a whole number of hundredths.
    void SetMusic(double volume, MusicInterface* music);
    void SetSfx(double volume, SoundManager* sounds);
    // The mixer's master volume stands for the effects volume.
    void SetMixer(double volume, SoundManager* sounds);

    void PushMute(bool automatic);
    // A pop without a push is ignored.
    void PopMute(bool automatic);
    bool IsMuted() const { return mMuteCount > 0; }
    // Mutes the user asked for, as the settings keep them.
    bool IsMutedByUser() const { return mMuteCount - mAutoMuteCount > 0; }
    // The stored settings know of one user mute at most.
    void RestoreUserMute(int32_t count);
    int32_t MuteCount() const { return mMuteCount; }
    int32_t AutoMuteCount() const { return mAutoMuteCount; }

    // Minimising and losing the focus mute the sound automatically (the default).
    bool MutesOnFocusLoss() const { return mMuteOnLostFocus; }
    void SetMutesOnFocusLoss(bool on) { mMuteOnLostFocus = on; }

private:
    static double Clamped(double volume);

    double mMusicVolume = 0.85;
    double mSfxVolume = 0.85;
    int32_t mMuteCount = 0;
    int32_t mAutoMuteCount = 0;
    bool mMuteOnLostFocus = true;
};

} // namespace Kivo
