#include "engine/app/DemoHTTPLink.h"

#include "engine/app/KivoAppBase.h"

namespace Kivo {

bool DemoHTTPLink::IsPlayingDemo()
{
    return mApp->mPlayingDemo;
}

bool DemoHTTPLink::IsRecordingDemo()
{
    return mApp->mRecordingDemo;
}

bool DemoHTTPLink::ReadTransferRecord(int32_t transferId, int& result, std::string& content)
{
    if (!mApp->mPlayingDemo || mApp->mCloseRequested || mApp->mDemoBuffer.AtEnd())
        return false;
    if (!mApp->ReadDemoRecordHeader() || mApp->mDemoRecordShort || mApp->mDemoRecordCode != kTransferRecordCode)
        return false;
    Buffer& stream = mApp->mDemoBuffer;
    int32_t start = stream.GetReadBitPos();
    if (stream.ReadLong() != transferId) {
        // Another transfer's record: it stays pending for that one.
        stream.SeekRead(start);
        return false;
    }
    result = stream.ReadByte();
    content = stream.ReadString();
    mApp->mDemoRecordHandled = true;
    return true;
}

void DemoHTTPLink::WriteTransferRecord(int32_t transferId, int result, const std::string& content)
{
    if (!mApp->mRecordingDemo)
        return;
    Buffer& stream = mApp->mDemoBuffer;
    mApp->BeginDemoRecord();
    stream.WriteBits(0, 1);
    stream.WriteBits(kTransferRecordCode, 5);
    stream.WriteLong(transferId);
    stream.WriteByte(uint8_t(result));
    stream.WriteString(content);
}

} // namespace Kivo
