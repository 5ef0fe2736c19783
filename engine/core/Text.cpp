/*
 * Formatting, case and whitespace helpers over narrow byte strings, plus the code-page conversions
 * handed to the platform layer. FormatStringV does the formatting for FormatString and DebugTrace:
 * it tries a small stack buffer first, then sizes a heap buffer from the length vsnprintf reports.
 * Case handling goes byte by byte through the cctype functions on unsigned char values, so bytes
 * above 127 stay in the range those functions accept.
 */
#include "engine/core/Text.h"

#include "platform/sys/Process.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Kivo {
namespace {

// Stack buffer size for FormatStringV; the +1 leaves room for the terminator, so results of up to
// 160 characters never touch the heap.
constexpr int kLocalFormatSize = 160;
constexpr int kMaxFormatSize = 1310720;

} // namespace

std::string FormatStringV(const char* format, va_list args)
{
    char local[kLocalFormatSize + 1];
    va_list copy;
    // vsnprintf consumes the list it is given, so each pass formats from its own copy and args
    // stays unread for the second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(local, sizeof local, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // n excludes the terminator, so a 160-character result fits the 161-byte buffer exactly.
    if (n <= kLocalFormatSize)
        return std::string(local, size_t(n));
    // C's vsnprintf reports the full length, so one exact allocation serves, within the cap.
    int size = std::min(n, kMaxFormatSize);
    // A 200-character result gets a 201-byte vector and keeps all 200; a 2,000,000-character one
    // gets 1,310,721 bytes and keeps only the first 1,310,720.
    std::vector<char> heap(size_t(size) + 1);
    va_copy(copy, args);
    std::vsnprintf(heap.data(), heap.size(), format, copy);
    va_end(copy);
    return std::string(heap.data(), size_t(size));
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = FormatStringV(format, args);
    va_end(args);
    return s;
}

void DebugTrace(const char* format, ...)
{
    // Read once, on the first call; setting the variable later in the run has no effect.
    static const bool enabled = plat::EnvironmentVariable("QV_DEBUG_TRACE") != nullptr;
    if (!enabled)
        return;
    va_list args;
    va_start(args, format);
    std::string s = FormatStringV(format, args);
    va_end(args);
    std::fputs(s.c_str(), stderr);
}

std::string UpperCased(const std::string& text)
{
    std::string r = text;
    for (char& c : r)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::string LowerCased(const std::string& text)
{
    std::string r = text;
    for (char& c : r)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string TrimWhitespace(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    return text.substr(b, e - b);
}

// Returns the difference of the first differing lowered bytes, e.g. "abc" against "ABD" gives 'c'
// - 'd' = -1; when one is a prefix of the other, the shorter sorts first, with -1 or 1.
int CompareNoCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Tries each start position in turn. An empty pattern matches at 0 in a non-empty text, but an
// empty text gives -1 even for an empty pattern.
int FindNoCase(const char* text, const char* pattern)
{
    if (!text || !pattern)
        return -1;
    size_t tl = std::strlen(text), pl = std::strlen(pattern);
    for (size_t i = 0; i < tl; ++i) {
        size_t j = 0;
        while (j < pl && i + j < tl &&
               std::tolower(static_cast<unsigned char>(text[i + j])) ==
                   std::tolower(static_cast<unsigned char>(pattern[j])))
            ++j;
        if (j == pl)
            return int(i);
    }
    return -1;
}

std::string WideToNarrow(const std::u16string& wide)
{
    return plat::Utf16ToCodePage(wide);
}

std::u16string NarrowToWide(const std::string& narrow)
{
    return plat::CodePageToUtf16(narrow);
}

} // namespace Kivo
