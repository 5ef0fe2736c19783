// Demo files come from outside: any bytes must parse or be refused without a fault, and a file
// that parses must replay its stream without reading past it or allocating what it claims, and
// without its pointer leaving the coordinates a record can hold.
#include "engine/app/DemoFile.h"
#include "engine/app/DemoSession.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Kivo::DemoFile file;
    std::string error;
    if (!file.Parse(data, size, "1.03", error)) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    if (file.markers.size() > size)
        __builtin_trap();
    // Walk the stream as playback reads it: headers, then the largest payloads; relative moves
    // move the replayed pointer, which stays at coordinates a record can hold.
    Kivo::Buffer& s = file.stream;
    Kivo::DemoSession pointer;
    constexpr int32_t kMax = Kivo::DemoSession::kMaxCoordinate;
    while (!s.AtEnd()) {
        int32_t before = s.GetReadBitPos();
        s.ReadBits(4);
        bool shortCode = s.ReadBits(1) != 0;
        uint32_t code = s.ReadBits(shortCode ? 1 : 5);
        if (shortCode && code == uint32_t(Kivo::DemoShortCode::RelativeMove)) {
            int32_t dx = int32_t(s.ReadBits(6, true));
            pointer.MoveMouseBy(dx, int32_t(s.ReadBits(6, true)));
            if (pointer.MouseX() < 0 || pointer.MouseX() > kMax || pointer.MouseY() < 0 || pointer.MouseY() > kMax)
                __builtin_trap();
        } else {
            s.ReadLong();
            s.ReadString();
        }
        if (s.GetReadBitPos() == before)
            break;
    }
    // What parsed serialises and parses back the same.
    std::vector<uint8_t> again = file.Serialize();
    Kivo::DemoFile back;
    if (!back.Parse(again.data(), again.size(), "1.03", error) || back.totalUpdates != file.totalUpdates ||
        back.markers.size() != file.markers.size())
        __builtin_trap();
    return 0;
}
