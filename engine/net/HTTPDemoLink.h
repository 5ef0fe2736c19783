#pragma once
// How transfers take part in demo recording and playback. The demo recorder implements this and
// registers itself with HTTPTransfer::SetDemoLink; without one, transfers never touch a demo.
#include <cstdint>
#include <string>

namespace Kivo {

class HTTPDemoLink {
public:
    // Longest body a record carries: its length is stored in 16 bits.
    static constexpr size_t kMaxRecordedContent = 32767;

    virtual ~HTTPDemoLink() = default;
    virtual bool IsPlayingDemo() = 0;
    virtual bool IsRecordingDemo() = 0;
    // Playback: when the pending record of the current update is the transfer record of this
    // id, consumes it and answers true with its result and body; otherwise leaves it pending.
    virtual bool ReadTransferRecord(int32_t transferId, int& result, std::string& content) = 0;
    // Recording: writes one transfer record for the current update.
    virtual void WriteTransferRecord(int32_t transferId, int result, const std::string& content) = 0;
};

} // namespace Kivo
