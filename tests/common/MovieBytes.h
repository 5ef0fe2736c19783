#pragma once
// The first bytes of a Flash movie as tests write them: signature, version, file length and the
// frame rectangle (field width, then xmin, xmax, ymin, ymax in twips), then frame rate and count.
// 'C' compresses everything after the first eight bytes with zlib, as such movies are stored.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

inline std::string MovieBytes(char kind, unsigned fieldBits, int xMin, int xMax, int yMin, int yMax)
{
    std::vector<bool> bits;
    auto put = [&](uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;)
            bits.push_back((value >> i) & 1u);
    };
    put(fieldBits, 5);
    for (int v : {xMin, xMax, yMin, yMax})
        put(uint32_t(v), fieldBits);
    std::string body((bits.size() + 7) / 8, '\0');
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            body[i / 8] = char(body[i / 8] | (0x80 >> (i % 8)));
    body += std::string("\x00\x18\x01\x00", 4);
    const uint32_t length = uint32_t(8 + body.size());
    std::string head = std::string(1, kind) + "WS" + char(10);
    for (int i = 0; i < 4; ++i)
        head += char((length >> (8 * i)) & 0xFF);
    if (kind != 'C')
        return head + body;
    uLongf packedSize = compressBound(uLong(body.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(body.data()),
             uLong(body.size()));
    packed.resize(packedSize);
    return head + packed;
}

} // namespace qvtest
