#include "platform/text/CodePage.h"

#include <iconv.h>

#include <algorithm>

#ifndef QV_CODE_PAGE
#define QV_CODE_PAGE "WINDOWS-1252"
#endif

namespace plat {
namespace {

// 0x80..0x9F of Windows-1252, the default code page: also what is used when the system's
// converter does not know the configured one. 0 marks the five unassigned bytes.
const char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

CodePage::CodePage(const char* name)
{
    for (int b = 0; b < 256; ++b)
        mToUnicode[b] = char32_t(b);
    if (!FillFromSystem(name))
        for (int i = 0; i < 32; ++i)
            if (kWindows1252High[i] != 0)
                mToUnicode[0x80 + i] = kWindows1252High[i];
    // Bytes a code page leaves unassigned stand for themselves, so every byte survives a round
    // trip through Unicode.
    mFromLatin1.fill(-1);
    for (int b = 0; b < 256; ++b) {
        char32_t cp = mToUnicode[b];
        if (cp < 0x100) {
            if (mFromLatin1[cp] < 0)
                mFromLatin1[cp] = int16_t(b);
        } else {
            mFromOthers.emplace_back(cp, char(b));
        }
    }
    std::sort(mFromOthers.begin(), mFromOthers.end());
}

char CodePage::FromUnicode(char32_t cp) const
{
    if (cp < 0x100)
        return mFromLatin1[cp] >= 0 ? char(mFromLatin1[cp]) : '?';
    auto it = std::lower_bound(mFromOthers.begin(), mFromOthers.end(), cp,
                               [](const std::pair<char32_t, char>& e, char32_t c) { return e.first < c; });
    return it != mFromOthers.end() && it->first == cp ? it->second : '?';
}

// The system converter, byte by byte; false when it does not know the name.
bool CodePage::FillFromSystem(const char* name)
{
    iconv_t cd = ::iconv_open("UTF-32LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    for (int b = 0x80; b < 0x100; ++b) {
        char in = char(b);
        unsigned char out[8];
        char* ip = &in;
        char* op = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (::iconv(cd, &ip, &inLeft, &op, &outLeft) != size_t(-1) && sizeof out - outLeft == 4)
            mToUnicode[b] = char32_t(out[0] | out[1] << 8 | out[2] << 16 | uint32_t(out[3]) << 24);
    }
    ::iconv_close(cd);
    return true;
}

const CodePage& ProgramCodePage()
{
    static const CodePage page(QV_CODE_PAGE);
    return page;
}

namespace {

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Decodes one well-formed UTF-8 character at s[i]; length 0 when the bytes there are not one.
// A malformed stretch is then as long as the part of it that could still have begun a
// character (at least one byte), so it becomes one '?'.
size_t DecodeUtf8(const std::string& s, size_t i, char32_t& c)
{
    const unsigned char b = s[i];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    size_t extra;
    char32_t min;
    if (b >= 0xC2 && b < 0xE0) {
        extra = 1;
        min = 0x80;
    } else if (b >= 0xE0 && b < 0xF0) {
        extra = 2;
        min = 0x800;
    } else if (b >= 0xF0 && b < 0xF5) {
        extra = 3;
        min = 0x10000;
    } else {
        return 0;
    }
    c = b & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return 0;
    return extra + 1;
}

size_t MalformedLength(const std::string& s, size_t i)
{
    size_t n = 1;
    const unsigned char b = s[i];
    const size_t most = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    while (n < most && i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

} // namespace

char32_t CodePageToUnicode(unsigned char byte)
{
    return ProgramCodePage().ToUnicode(byte);
}

char UnicodeToCodePage(char32_t cp)
{
    return ProgramCodePage().FromUnicode(cp);
}

std::string CodePageToUtf8(const std::string& narrow)
{
    const CodePage& table = ProgramCodePage();
    std::string out;
    out.reserve(narrow.size());
    for (unsigned char b : narrow)
        AppendUtf8(out, table.ToUnicode(b));
    return out;
}

namespace {

// Calls whole(c) for each well-formed character of the UTF-8 text and malformed() for each
// malformed stretch.
template <typename Whole, typename Malformed>
void EachUtf8Character(const std::string& utf8, Whole whole, Malformed malformed)
{
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = 0;
        const size_t n = DecodeUtf8(utf8, i, c);
        if (n == 0) {
            malformed();
            i += MalformedLength(utf8, i);
        } else {
            whole(c);
            i += n;
        }
    }
}

} // namespace

std::string Utf8ToCodePage(const std::string& utf8)
{
    const CodePage& table = ProgramCodePage();
    std::string out;
    out.reserve(utf8.size());
    EachUtf8Character(
        utf8, [&](char32_t c) { out += table.FromUnicode(c); }, [&] { out += '?'; });
    return out;
}

std::string WellFormedUtf8(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    EachUtf8Character(
        utf8, [&](char32_t c) { AppendUtf8(out, c); }, [&] { AppendUtf8(out, 0xFFFD); });
    return out;
}

std::u16string CodePageToUtf16(const std::string& narrow)
{
    const CodePage& table = ProgramCodePage();
    std::u16string out;
    out.reserve(narrow.size());
    for (unsigned char b : narrow)
        out += char16_t(table.ToUnicode(b));
    return out;
}

std::string Utf16ToCodePage(const std::u16string& wide)
{
    const CodePage& table = ProgramCodePage();
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        char16_t c = wide[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
            ++i; // a pair stands for one character beyond any single-byte code page
        out += c >= 0xD800 && c < 0xE000 ? '?' : table.FromUnicode(c);
    }
    return out;
}

} // namespace plat
