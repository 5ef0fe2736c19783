#pragma once
// One demo, recorded or played back: the record stream with its record framing, the demo file,
// the markers, and the state of the playback controls. The application decides what goes into
// the stream and what a replayed record does; this keeps the stream's bits in order.
//
// Stream framing: every record starts with the updates since the previous one (4 bits; longer
// gaps are filled with idle records), then 1 bit that selects the short form (1-bit code) or
// the long form (5-bit code), then the record's own fields.
#include "engine/app/Buffer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Kivo {

// The long-form record codes. Their numbers are the demo file format.
enum class DemoRecordCode : uint32_t {
    AbsoluteMove = 0,
    Activation = 1,
    Size = 2,
    KeyDown = 3,
    KeyUp = 4,
    Char = 5,
    Close = 6,
    MouseEnter = 7,
    MouseExit = 8,
    LoadingComplete = 9,
    RegistryRead = 11,
    RegistryWrite = 12,
    FileRead = 15,
    HTTPTransfer = 17,
    OutsideValue = 18, // a value from outside the program (SyncBufferWithDemo)
    Wheel = 21,
    VideoMode = 23,
    Idle = 31,
};

// The short-form record codes.
enum class DemoShortCode : uint32_t { RelativeMove = 0, Button = 1 };

class DemoSession {
public:
    // The most updates one record header can skip.
    static constexpr int32_t kMaxRecordGap = 15;

    bool IsRecording() const { return mRecording; }
    void SetRecording(bool on) { mRecording = on; }
    bool IsPlaying() const { return mPlaying; }
    void SetPlaying(bool on) { mPlaying = on; }
    // The window was closed: playback reads nothing more from the stream.
    bool IsCloseRequested() const { return mCloseRequested; }
    void SetCloseRequested(bool on) { mCloseRequested = on; }

    // Numbered demos are prefix + N + ".dmo"; the file defaults to prefix + ".dmo".
    const std::string& Prefix() const { return mPrefix; }
    void SetPrefix(const std::string& prefix) { mPrefix = prefix; }
    const std::string& FileName() const { return mFileName; }
    void SetFileName(const std::string& name) { mFileName = name; }

    Buffer& Stream() { return mStream; }
    const Buffer& Stream() const { return mStream; }

    // Recording, at the given update: the record header, then a long- or short-form code.
    void BeginRecord(int32_t updateCount);
    void WriteRecordCode(DemoRecordCode code, int32_t updateCount);
    void WriteShortRecord(DemoShortCode code, int32_t updateCount);

    // Playback: reads the next record's header unless one is pending; true when that record
    // is due at this update.
    bool ReadRecordHeader(int32_t updateCount);
    // Reads the pending record's header (when needed) and takes the record.
    void TakeRecord(int32_t updateCount);
    // A record that holds whether an outside operation succeeded: recording writes the code and
    // the outcome bit; playback takes the record and answers the stored outcome.
    void RecordOutcome(DemoRecordCode code, bool ok, int32_t updateCount);
    bool TakeOutcome(int32_t updateCount);
    bool RecordIsShort() const { return mRecordShort; }
    bool RecordIs(DemoRecordCode code) const { return !mRecordShort && mRecordCode == uint32_t(code); }
    bool RecordIs(DemoShortCode code) const { return mRecordShort && mRecordCode == uint32_t(code); }
    uint32_t RecordCode() const { return mRecordCode; }
    bool IsRecordHandled() const { return mRecordHandled; }
    void MarkRecordHandled() { mRecordHandled = true; }
    int32_t NextEventUpdate() const { return mNextEventUpdate; }
    // count bytes of the stream into a buffer, never more than the stream holds.
    void ReadBytes(int32_t count, Buffer& into);
    // The stream is used up and no record is pending.
    bool IsExhausted() const { return mStream.AtEnd() && mRecordHandled; }

    // Stored positions are 12-bit unsigned.
    static constexpr int32_t kMaxCoordinate = 4095;

    // The pointer as the stream last placed it (12-bit coordinates).
    int32_t MouseX() const { return mMouseX; }
    int32_t MouseY() const { return mMouseY; }
    // A replayed relative move: a demo of any length keeps the pointer at coordinates a record
    // can hold (a recorded demo never leaves them, so its replay is unchanged).
    void MoveMouseBy(int32_t dx, int32_t dy);
    void SetMouse(int32_t x, int32_t y)
    {
        mMouseX = x;
        mMouseY = y;
    }

    // The file: written from the stream; read into it with the markers and the length.
    bool Save(uint32_t seed, const std::string& productVersion, int32_t totalUpdates) const;
    // seed receives the recorded seed; false with the reader's message.
    bool Load(const std::string& productVersion, uint32_t& seed, std::string& error);
    int32_t TotalUpdates() const { return mTotalUpdates; }
    void SetTotalUpdates(int32_t n) { mTotalUpdates = n; }
    const std::vector<std::pair<std::string, int32_t>>& Markers() const { return mMarkers; }
    void SetMarkers(std::vector<std::pair<std::string, int32_t>> markers) { mMarkers = std::move(markers); }

    // The recorded moment loading completed has been replayed.
    bool LoadingCompleteReplayed() const { return mLoadingComplete; }
    void SetLoadingCompleteReplayed() { mLoadingComplete = true; }

    // Playback controls: the update to fast-forward to (0: none), the run to the next marker,
    // one draw before the next fast-forward draw interval, the dialog that holds playback.
    int32_t JumpTarget() const { return mJumpTarget; }
    void SetJumpTarget(int32_t update) { mJumpTarget = update; }
    bool RunsToNextMarker() const { return mToNextMarker; }
    void SetRunToNextMarker(bool on) { mToNextMarker = on; }
    bool DrawOnce() const { return mDrawOnce; }
    void SetDrawOnce(bool on) { mDrawOnce = on; }
    bool IsControlDialogOpen() const { return mControlDialogOpen; }
    void SetControlDialogOpen(bool open) { mControlDialogOpen = open; }
    // Fast-forward: its clock (started at the first jump) and its mute.
    bool FastForwardClockStarted() const { return mFastForwardClockStarted; }
    uint32_t LastFastForwardDraw() const { return mLastFastForwardDraw; }
    void SetLastFastForwardDraw(uint32_t t)
    {
        mFastForwardClockStarted = true;
        mLastFastForwardDraw = t;
    }
    bool IsFastForwardMuted() const { return mFastForwardMuted; }
    void SetFastForwardMuted(bool on) { mFastForwardMuted = on; }
    // The volumes the sound key put aside (0 until it is pressed).
    double RememberedMusicVolume() const { return mMusicVolume; }
    double RememberedSfxVolume() const { return mSfxVolume; }
    void RememberMusicVolume(double v) { mMusicVolume = v; }
    void RememberSfxVolume(double v) { mSfxVolume = v; }

private:
    bool mRecording = false;
    bool mPlaying = false;
    bool mCloseRequested = false;
    std::string mPrefix = "kivoapp";
    std::string mFileName = "kivoapp.dmo";
    Buffer mStream;
    bool mRecordHandled = true;
    bool mRecordShort = false;
    uint32_t mRecordCode = 0;
    int32_t mNextEventUpdate = 0;
    int32_t mMouseX = 0, mMouseY = 0;
    int32_t mTotalUpdates = 0;
    std::vector<std::pair<std::string, int32_t>> mMarkers;
    bool mLoadingComplete = false;
    int32_t mJumpTarget = 0;
    bool mToNextMarker = false;
    bool mDrawOnce = false;
    bool mControlDialogOpen = false;
    bool mFastForwardClockStarted = false;
    uint32_t mLastFastForwardDraw = 0;
    bool mFastForwardMuted = false;
    double mMusicVolume = 0.0, mSfxVolume = 0.0;
};

} // namespace Kivo
