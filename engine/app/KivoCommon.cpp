/*
 * Implements the shared text, number and path helpers: printf-style formatting with a stack buffer
 * and a capped heap fallback, ASCII-case conversion and comparison, integer and decimal parsing,
 * and path folding on either separator. Most path helpers only work on strings, while file-system,
 * code-page and DirectX work goes to the platform layer. The only shared state is the
 * application-data folder. SetAppDataDirectory writes it and GetAppDataDirectory reads it, each
 * under one mutex, so the two may run on different threads.
 */
#include "engine/app/KivoCommon.h"

#include "platform/dx/DxResult.h"
#include "platform/fs/FileSystem.h"
#include "platform/sys/Process.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace Kivo {
namespace {

// Texts up to 160 characters fit the 161-byte stack buffer with its terminator. Longer ones cost
// one heap allocation, and characters past kMaxFormatSize are dropped.
constexpr int kLocalFormatSize = 160;
constexpr int kMaxFormatSize = 1310720;

// Treating both separators alike lets every path helper take mixed input; ResolveRelativePath then
// rewrites all of them to one.
bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

size_t LastSeparator(const std::string& path)
{
    return path.find_last_of("\\/");
}

// Guards gAppDataDirectory; the getter returns a copy taken under the lock, so a reader never sees
// a half-written string.
std::mutex gAppDataMutex;
std::string gAppDataDirectory;

} // namespace

// The va_list is copied before each vsnprintf call because a list can be consumed only once, and
// long texts need a second pass. A negative result means a formatting error and gives an empty
// string.
std::string FormatStringV(const char* format, va_list args)
{
    char local[kLocalFormatSize + 1];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(local, sizeof local, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // Example: a 200-character text makes the first call return 200 after writing only 160
    // characters, so the second pass allocates 201 bytes and formats it whole.
    if (n <= kLocalFormatSize)
        return std::string(local, size_t(n));
    // C's vsnprintf reports the full length, so one exact allocation serves, within the cap.
    int size = std::min(n, kMaxFormatSize);
    std::vector<char> heap(size_t(size) + 1);
    va_copy(copy, args);
    std::vsnprintf(heap.data(), heap.size(), format, copy);
    va_end(copy);
    // Past the cap, vsnprintf wrote only size characters plus the terminator, so exactly size
    // bytes are taken.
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
    // The environment is read once, on the first call; changing the variable later has no effect.
    static const bool enabled = plat::EnvironmentVariable("QV_DEBUG_TRACE") != nullptr;
    if (!enabled)
        return;
    va_list args;
    va_start(args, format);
    std::string s = FormatStringV(format, args);
    va_end(args);
    std::fputs(s.c_str(), stderr);
}

// Each byte goes through unsigned char because a negative char, such as a code-page byte above
// 127, is undefined input for toupper and tolower.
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

// Returns the difference of the first differing lowered bytes: "abc" against "ABD" gives 'c' - 'd'
// = -1. When one text is a prefix of the other, the shorter sorts first.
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

// Tries every start position. An empty pattern matches at 0 in a non-empty text but gives -1 in an
// empty one, since the outer loop never runs.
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

// Digits are prepended from the low end, with a comma inserted whenever a multiple of three is
// already in place: 1234567 builds 567, then 4,567, then 1,234,567.
std::string WithThousandsSeparators(int32_t n)
{
    if (n == 0)
        return "0";
    // Unsigned magnitude, so the most negative number works too.
    uint32_t v = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    std::string r;
    int digits = 0;
    while (v > 0) {
        if (digits > 0 && digits % 3 == 0)
            r.insert(r.begin(), ',');
        r.insert(r.begin(), char('0' + v % 10));
        v /= 10;
        ++digits;
    }
    if (n < 0)
        r.insert(r.begin(), '-');
    return r;
}

std::string WideToNarrow(const std::u16string& wide)
{
    return plat::Utf16ToCodePage(wide);
}

std::u16string NarrowToWide(const std::string& narrow)
{
    return plat::CodePageToUtf16(narrow);
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Digits accumulate in uint32_t, so overflow wraps rather than being undefined. Hex starts only
// with an 'x' at index 1 after a zero, so "0x1F" gives 31. Any other stray byte, such as '+' or a
// space, fails with out 0.
bool ParseInt(const std::string& text, int32_t& out)
{
    out = 0;
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    uint32_t v = 0;
    bool hex = false;
    for (size_t k = i; k < text.size(); ++k) {
        char c = text[k];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit >= 0) {
            v = v * (hex ? 16u : 10u) + uint32_t(digit);
        } else if ((c == 'x' || c == 'X') && k == 1 && v == 0 && !hex) {
            hex = true;
        } else {
            return false;
        }
    }
    if (negative)
        v = 0u - v;
    out = int32_t(v);
    return true;
}

// The fraction adds each digit times a weight that shrinks tenfold, so "12.25" gives 12 + 0.2 +
// 0.05.
bool ParseDouble(const std::string& text, double& out)
{
    out = 0.0;
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = text[0] == '-';
    if (negative)
        i = 1;
    double v = 0.0;
    for (; i < text.size() && text[i] != '.'; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    if (i < text.size()) {
        double weight = 0.1;
        for (++i; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            v += (text[i] - '0') * weight;
            weight /= 10;
        }
    }
    out = negative ? -v : v;
    return true;
}

std::string CurrentDirectory()
{
    return plat::CurrentFolder();
}

// A path whose second character is ':' counts as absolute and is returned unchanged. The result
// uses '\' if either input contains one, else '/'.
std::string ResolveRelativePath(const std::string& path, const std::string& base)
{
    if (path.size() >= 2 && path[1] == ':')
        return path;
    const bool back = path.find('\\') != std::string::npos || base.find('\\') != std::string::npos;
    const char sep = back ? '\\' : '/';
    std::string drive;
    std::string folder = base;
    // The drive of base is set aside so that folding ".." can never remove it.
    if (folder.size() >= 2 && folder[1] == ':') {
        drive = folder.substr(0, 2);
        folder.erase(0, 2);
    }
    if (!folder.empty() && !IsSeparator(folder.back()))
        folder += sep;
    std::string rest = path;
    // Only leading segments are folded. The first ordinary segment is appended and ends the loop,
    // so a later ".." stays in rest. An empty base skips folding.
    while (!folder.empty()) {
        size_t p = rest.find_first_of("\\/");
        if (p == std::string::npos)
            break;
        std::string seg = rest.substr(0, p);
        rest.erase(0, p + 1);
        // Example: base C:\games\kivo with path ..\data\x.txt gives folder \games\kivo\, which
        // loses kivo\; then data is appended, giving C:\games\data\x.txt.
        if (seg == "..") {
            // The last component runs from after the separator before the final one.
            size_t finalSep = folder.size() - 1;
            size_t prev = finalSep == 0 ? std::string::npos : folder.find_last_of("\\/", finalSep - 1);
            size_t start = prev == std::string::npos ? 0 : prev + 1;
            std::string component = folder.substr(start, finalSep - start);
            // A folder that already ends in ".." cannot be shortened, so another is added: base
            // "../" with "../x" gives "../../x".
            if (component == "..") {
                folder += "..";
                folder += sep;
            } else {
                folder.erase(start);
                // Climbing past the first component of a relative base leaves nothing to fold
                // against, so "a" with "../../x" gives "../x".
                if (folder.empty())
                    break;
            }
        } else if (seg == ".") {
            continue;
        } else if (seg.empty()) {
            folder = std::string(1, sep);
            break;
        } else {
            folder += seg;
            folder += sep;
            break;
        }
    }
    std::string r = drive + folder + rest;
    for (char& c : r)
        if (IsSeparator(c))
            c = sep;
    return r;
}

std::string AbsolutePath(const std::string& path)
{
    return ResolveRelativePath(path, CurrentDirectory());
}

// The extension is cut only when the last '.' lies in the final component, so "a.b/c" gives "c".
std::string FileNameOf(const std::string& path, bool withoutExtension)
{
    size_t s = LastSeparator(path);
    size_t start = s == std::string::npos ? 0 : s + 1;
    if (withoutExtension) {
        size_t dot = path.rfind('.');
        if (dot != std::string::npos && dot >= start)
            return path.substr(start, dot - start);
    }
    return path.substr(start);
}

std::string DirectoryOf(const std::string& path, bool keepTrailingSeparator)
{
    size_t s = LastSeparator(path);
    if (s == std::string::npos)
        return std::string();
    return path.substr(0, keepTrailingSeparator ? s + 1 : s);
}

std::string WithoutTrailingSlash(const std::string& path)
{
    if (!path.empty() && IsSeparator(path.back()))
        return path.substr(0, path.size() - 1);
    return path;
}

std::string WithTrailingSlash(const std::string& path, bool backslash)
{
    if (path.empty() || IsSeparator(path.back()))
        return path;
    return path + (backslash ? '\\' : '/');
}

void MakeDirectories(const std::string& path, unsigned mode)
{
    plat::MakeFolderTree(path, mode);
}

bool DeleteTree(const std::string& folder)
{
    return plat::RemoveFolderTree(WithoutTrailingSlash(folder));
}

// Without '*' or '?' the file is queried directly, giving 0 if that fails. With wildcards the
// folder is listed case-insensitively, dot-names hidden, and the first entry that is not a folder
// supplies the time.
int64_t FileModifiedTime(const std::string& path)
{
    plat::FileStatus st;
    std::string name = FileNameOf(path);
    if (name.find_first_of("*?") == std::string::npos)
        return plat::GetFileStatus(path, st) ? st.modifiedSeconds : 0;
    std::string folder = DirectoryOf(path, true);
    std::vector<plat::FolderEntry> entries;
    plat::ListFolder(folder, entries, name, plat::kMatchIgnoreCase | plat::kMatchHideDotNames);
    for (const plat::FolderEntry& e : entries)
        if (plat::GetFileStatus(folder + e.name, st) && st.kind != plat::EntryKind::Folder)
            return st.modifiedSeconds;
    return 0;
}

std::string GetAppDataDirectory()
{
    std::lock_guard<std::mutex> l(gAppDataMutex);
    return gAppDataDirectory;
}

void SetAppDataDirectory(const std::string& folder)
{
    if (!IsWindows2000OrLater())
        return;
    std::string f = folder;
    if (!f.empty() && !IsSeparator(f.back()))
        f += '\\';
    std::lock_guard<std::mutex> l(gAppDataMutex);
    gAppDataDirectory = f;
}

bool IsWindows9x()
{
    return false;
}

bool IsWindows2000OrLater()
{
    return true;
}

std::string DirectXErrorName(int32_t hr)
{
    return plat::DirectXErrorName(hr);
}

} // namespace Kivo
