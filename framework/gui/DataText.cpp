/*
 * Provides the text helpers of the data files: base64 decoding and encoding, a byte transform of
 * bit reversal followed by XOR with a build-time mask, and UTF-8 conversion handed to the
 * platform. ScrambleBuffer applies ScrambleByte to each byte in place.
 */
#include "framework/gui/DataText.h"

#include "platform/text/CodePage.h"

#ifndef QV_SCRAMBLE_MASK
// May be given at build time; the static_assert below rejects a mask that is not a bit palindrome.
#define QV_SCRAMBLE_MASK 0x5A
#endif

namespace zr {
namespace gui {
namespace {

// Mirrors the bit order, for example 0x01 gives 0x80 and 0x03 gives 0xC0; it is constexpr so the
// static_assert can call it.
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

} // namespace

std::string Base64Decode(const std::string& text)
{
    std::string out;
    // Four characters give three bytes; the extra 3 covers a trailing group that is not complete.
    out.reserve(text.size() / 4 * 3 + 3);
    unsigned acc = 0;
    int bits = 0;
    for (unsigned char c : text) {
        int v = Base64Value(c);
        if (v < 0)
            continue;
        // Each accepted character adds 6 bits, and a byte is taken as soon as 8 are held, so four
        // characters give 24 bits and three bytes. A trailing pair of characters gives 12 bits,
        // which is one byte with 4 bits dropped.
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
    // Counts padding characters too, so an output whose length is a multiple of 64 ends with
    // "\r\n".
    auto put = [&](char c) {
        out.push_back(c);
        if (++lineLength == 64) {
            out += "\r\n";
            lineLength = 0;
        }
    };
    // Missing bytes of a final group read as zero and their sextets become '='; one leftover byte
    // gives two characters and "==".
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
    // Applying it twice gives reverse(reverse(b) ^ m) ^ m, which is b ^ reverse(m) ^ m; this
    // equals b only because the mask is a palindrome.
    return static_cast<unsigned char>(ReverseBits(byte) ^ kScrambleMask);
}

void ScrambleBuffer(std::string& bytes)
{
    for (char& c : bytes)
        c = static_cast<char>(ScrambleByte(static_cast<unsigned char>(c)));
}

std::string Utf8ToAnsi(const std::string& utf8)
{
    return plat::Utf8ToCodePage(utf8);
}

} // namespace gui
} // namespace zr
