/*
 * Connects HTTPTransfer to the application's DemoSession. While recording, each transfer result is
 * written as an HTTPTransfer long-form record. While playing, a due HTTPTransfer record is handed
 * only to the transfer whose id it holds. The destructor clears the link in HTTPTransfer.
 */
#include "engine/app/DemoHTTPLink.h"

#include "engine/app/DemoSession.h"
#include "engine/app/KivoAppBase.h"
#include "engine/net/HTTPTransfer.h"

namespace Kivo {

DemoHTTPLink::~DemoHTTPLink()
{
    HTTPTransfer::SetDemoLink(nullptr);
}

bool DemoHTTPLink::IsPlayingDemo()
{
    return mApp->Demo().IsPlaying();
}

bool DemoHTTPLink::IsRecordingDemo()
{
    return mApp->Demo().IsRecording();
}

bool DemoHTTPLink::ReadTransferRecord(int32_t transferId, int& result, std::string& content)
{
    DemoSession& demo = mApp->Demo();
    if (!demo.IsPlaying() || demo.IsCloseRequested() || demo.Stream().AtEnd())
        return false;
    if (!mApp->ReadDemoRecordHeader() || !demo.RecordIs(DemoRecordCode::HTTPTransfer))
        return false;
    Buffer& stream = demo.Stream();
    int32_t start = stream.GetReadBitPos();
    // The id is read first and the position is rewound on a mismatch, so the record can still be
    // matched by the transfer it belongs to.
    if (stream.ReadLong() != transferId) {
        // Another transfer's record: it stays pending for that one.
        stream.SeekRead(start);
        return false;
    }
    result = stream.ReadByte();
    content = stream.ReadString();
    // Marking the record handled makes the next header read move on to the following record.
    demo.MarkRecordHandled();
    return true;
}

void DemoHTTPLink::WriteTransferRecord(int32_t transferId, int result, const std::string& content)
{
    DemoSession& demo = mApp->Demo();
    if (!demo.IsRecording())
        return;
    Buffer& stream = demo.Stream();
    mApp->BeginDemoRecord();
    // The 0 bit and the 5-bit code are the long form of the stream framing. The fields that follow
    // come in the order ReadTransferRecord reads them.
    stream.WriteBits(0, 1);
    stream.WriteBits(uint32_t(DemoRecordCode::HTTPTransfer), 5);
    stream.WriteLong(transferId);
    stream.WriteByte(uint8_t(result));
    stream.WriteString(content);
}

} // namespace Kivo
