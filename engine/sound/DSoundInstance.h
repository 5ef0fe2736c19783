#pragma once
// One channel of the sound-effect manager: a duplicate of the sound's buffer sharing its data.
#include <cstdint>
#include <memory>

#include "engine/sound/SoundInstance.h"

namespace plat {
class SoundBuffer;
}

namespace Kivo {

class DSoundManager;

class DSoundInstance : public SoundInstance {
public:
    // Without a device (null source) the channel has no buffer and never plays.
    DSoundInstance(DSoundManager* manager, plat::SoundBuffer* sourceBuffer);
    ~DSoundInstance() override;

    void Discard() override;
    void SetDefaultVolume(double volume) override;
    void SetDefaultPan(int32_t pan) override;
    void ShiftPitch(double steps) override;
    void SetVolume(double volume) override;
    void SetPan(int32_t pan) override;
    bool Play(bool looping, bool autoRelease) override;
    void Stop() override;
    bool IsPlaying() override;
    bool IsDiscarded() override;
    double GetVolume() override;

    // False when the device could not duplicate the source buffer.
    bool DuplicationFailed() const { return mDuplicationFailed; }
    // Applies volume x base volume x the manager's effects volume to the buffer.
    void ApplyVolume();
    bool GetAutoRelease() const { return mAutoRelease; }
    void SetAutoRelease(bool autoRelease) { mAutoRelease = autoRelease; }
    plat::SoundBuffer* GetBuffer() const { return mBuffer.get(); }
    plat::SoundBuffer* GetSourceBuffer() const { return mSourceBuffer; }

private:
    void ApplyPan();

    DSoundManager* mManager;
    plat::SoundBuffer* mSourceBuffer;
    std::unique_ptr<plat::SoundBuffer> mBuffer;
    bool mAutoRelease = false;
    bool mHasPlayed = false;
    bool mReleased = false;
    int32_t mBasePan = 0;
    double mBaseVolume = 1.0;
    int32_t mPan = 0;
    double mVolume = 1.0;
    uint32_t mBaseFrequency = 44100;
    bool mDuplicationFailed = false;
};

} // namespace Kivo
