#include "framework/gui/DataText.h"

#include <iconv.h>

#include <cerrno>

#ifndef QV_SCRAMBLE_MASK
#define QV_SCRAMBLE_MASK 0x5A
#endif
#ifndef QV_CODE_PAGE
#define QV_CODE_PAGE "WINDOWS-1252"
#endif

namespace zr {
namespace gui {
namespace {

constexpr unsigned char ReverseBits(unsigned char b)
{
    unsigned char r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i))
            r |= static_cast<unsigned char>(0x80u >> i);
    return r;
}

constexpr unsigned char kScrambleMask = QV_SCRAMBLE_MASK;
// The transform is its own inverse only when the mask reads the same reversed.
static_assert(ReverseBits(kScrambleMask) == kScrambleMask, "QV_SCRAMBLE_MASK must be a bit palindrome");

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

size_t Utf8Length(unsigned char lead)
{
    if (lead < 0xC2)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return lead < 0xF5 ? 4 : 1;
}

} // namespace

std::string Base64Decode(const std::string& text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    unsigned acc = 0;
    int bits = 0;
    for (unsigned char c : text) {
        int v = Base64Value(c);
        if (v < 0)
            continue;
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    size_t zero = out.find('\0');
    if (zero != std::string::npos)
        out.resize(zero);
    return out;
}

std::string Base64Encode(const unsigned char* bytes, size_t length)
{
    std::string out;
    size_t lineLength = 0;
    auto put = [&](char c) {
        out.push_back(c);
        if (++lineLength == 64) {
            out += "\r\n";
            lineLength = 0;
        }
    };
    for (size_t i = 0; i < length; i += 3) {
        unsigned v = static_cast<unsigned>(bytes[i]) << 16;
        if (i + 1 < length)
            v |= static_cast<unsigned>(bytes[i + 1]) << 8;
        if (i + 2 < length)
            v |= bytes[i + 2];
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=');
        put(i + 2 < length ? kAlphabet[v & 63] : '=');
    }
    return out;
}

std::string Base64Encode(const std::string& bytes)
{
    return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

unsigned char ScrambleByte(unsigned char byte)
{
    return static_cast<unsigned char>(ReverseBits(byte) ^ kScrambleMask);
}

void ScrambleBuffer(std::string& bytes)
{
    for (char& c : bytes)
        c = static_cast<char>(ScrambleByte(static_cast<unsigned char>(c)));
}

std::string Utf8ToAnsi(const std::string& utf8)
{
    iconv_t cd = iconv_open(QV_CODE_PAGE, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return utf8;
    std::string out;
    std::string buffer(256, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    while (inLeft > 0) {
        char* o = &buffer[0];
        size_t oLeft = buffer.size();
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer.data(), buffer.size() - oLeft);
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // A character the code page lacks, a malformed sequence or a cut one at the end.
        out.push_back('?');
        size_t skip = errno == EINVAL ? inLeft : Utf8Length(static_cast<unsigned char>(*in));
        if (skip > inLeft)
            skip = inLeft;
        // A malformed lead byte whose continuation is missing skips the lead byte alone.
        for (size_t k = 1; k < skip; ++k)
            if ((static_cast<unsigned char>(in[k]) & 0xC0) != 0x80) {
                skip = k;
                break;
            }
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

} // namespace gui
} // namespace zr
