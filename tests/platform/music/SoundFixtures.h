#pragma once
// Small sound files made by the tests themselves.
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

inline void PutLe(std::string& s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

inline void PutBe(std::string& s, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

// A plain PCM WAV file; data is the raw sample bytes.
inline std::string MakeWav(int channels, uint32_t rate, int bits, const std::string& data, uint16_t formatTag = 1)
{
    std::string s = "RIFF";
    PutLe(s, uint32_t(36 + data.size()), 4);
    s += "WAVEfmt ";
    PutLe(s, 16, 4);
    PutLe(s, formatTag, 2);
    PutLe(s, uint32_t(channels), 2);
    PutLe(s, rate, 4);
    PutLe(s, rate * uint32_t(channels * bits / 8), 4);
    PutLe(s, uint32_t(channels * bits / 8), 2);
    PutLe(s, uint32_t(bits), 2);
    s += "data";
    PutLe(s, uint32_t(data.size()), 4);
    return s + data;
}

inline std::string Samples16(const std::vector<int16_t>& v)
{
    std::string s;
    for (int16_t x : v)
        PutLe(s, uint16_t(x), 2);
    return s;
}

// A Sun audio file with the given header fields and data.
inline std::string MakeAu(uint32_t size, uint32_t encoding, uint32_t rate, uint32_t channels, const std::string& data,
                          uint32_t offset = 24)
{
    std::string s = ".snd";
    PutBe(s, offset, 4);
    PutBe(s, size, 4);
    PutBe(s, encoding, 4);
    PutBe(s, rate, 4);
    PutBe(s, channels, 4);
    s.resize(offset, '\0');
    return s + data;
}

// A four-channel module of two orders, one row each, a looped square wave playing on both.
inline std::string MakeMod()
{
    std::string s(20, '\0');
    s.replace(0, 4, "test");
    for (int i = 0; i < 31; ++i) {
        std::string h(22, '\0');
        if (i == 0) {
            PutBe(h, 128, 2); // length in words
            h.push_back(0);   // finetune
            h.push_back(64);  // volume
            PutBe(h, 0, 2);   // loop start
            PutBe(h, 128, 2); // loop length
        } else {
            PutBe(h, 0, 2);
            h.push_back(0);
            h.push_back(0);
            PutBe(h, 0, 2);
            PutBe(h, 1, 2);
        }
        s += h;
    }
    s.push_back(2); // orders
    s.push_back(127);
    std::string orders(128, '\0');
    orders[1] = 1;
    s += orders;
    s += "M.K.";
    for (int p = 0; p < 2; ++p) {
        std::string pat(64 * 4 * 4, '\0');
        // Row 0, channel 0: sample 1 at period 428 with speed 1; channel 1: break to the next order.
        pat[0] = char(428 >> 8);
        pat[1] = char(428 & 0xFF);
        pat[2] = char(0x10 | 0x0F);
        pat[3] = 1;
        pat[4 + 2] = 0x0D;
        s += pat;
    }
    for (int i = 0; i < 256; ++i)
        s.push_back(char(i % 32 < 16 ? 100 : -100));
    return s;
}

} // namespace qvtest
