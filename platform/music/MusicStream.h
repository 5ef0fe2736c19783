#pragma once
// A decoder played as a mixer stream: converted to 44100 Hz stereo (linear interpolation),
// repeated from the start when looping. Called by the mixer with its lock held; the owner
// changes it only under the same lock.
#include <memory>

#include "platform/audio/AudioMixer.h"
#include "platform/music/PcmDecoder.h"

namespace plat {

class MusicStream : public PcmStream {
public:
    explicit MusicStream(std::unique_ptr<PcmDecoder> decoder);
    int Render(int16_t* stereo, int frames) override;

    void SetLooping(bool loop);
    bool Looping() const { return mLoop; }
    // Restarts at the given source frame.
    void SeekFrame(uint64_t frame);
    uint64_t PositionFrames() const { return mConsumed; }
    bool Ended() const { return mEnded; }
    PcmDecoder& Decoder() { return *mDecoder; }

private:
    bool Refill();

    std::unique_ptr<PcmDecoder> mDecoder;
    bool mLoop = false;
    bool mDecoderLoops = false;
    bool mEnded = false;
    std::vector<int16_t> mBuf; // decoded frames not yet consumed, starting at mBase
    size_t mFrames = 0;        // frames in mBuf
    uint64_t mPos = 0;         // 32.32 position within mBuf
    uint64_t mStep;
    uint64_t mConsumed = 0; // source frames passed, for positions
};

} // namespace plat
