#pragma once
// The engine's text, number, path and file helpers. Narrow text is bytes of the program's code
// page; wide text is 16-bit. Every path function accepts '\' and '/' alike.
#include <cstdarg>
#include <cstdint>
#include <string>

namespace Kivo {

// printf-style formatting; a text longer than 1,310,720 characters is cut to that length.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args);
// Debug output (standard error when QV_DEBUG_TRACE is set); no line end is added.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string UpperCased(const std::string& text);
std::string LowerCased(const std::string& text);
std::string TrimWhitespace(const std::string& text);
// Below, at or above 0 as a sorts before, with or after b when ASCII letter case is ignored.
int CompareNoCase(const std::string& a, const std::string& b);
// Index of the first case-insensitive occurrence of pattern, -1 when absent.
int FindNoCase(const char* text, const char* pattern);
// Decimal with a comma between groups of three digits; a negative number keeps its sign.
std::string WithThousandsSeparators(int32_t n);

// Through the program's code page; characters it lacks become '?'. NarrowToWide is the exact
// inverse: every narrow text comes back unchanged from WideToNarrow(NarrowToWide(text)).
std::string WideToNarrow(const std::u16string& wide);
std::u16string NarrowToWide(const std::string& narrow);

// The value of a hexadecimal digit of either case, or -1.
int HexDigitValue(char c);
// Decimal, or hexadecimal after "0x"; a leading '-' negates. out = 0 on failure. 32-bit wrap.
bool ParseInt(const std::string& text, int32_t& out);
// Digits with an optional fraction, no exponent; out = 0.0 on failure.
bool ParseDouble(const std::string& text, double& out);

std::string CurrentDirectory();
// Folds the leading "." and ".." segments of path against base (see the .cpp).
std::string ResolveRelativePath(const std::string& path, const std::string& base);
std::string AbsolutePath(const std::string& path);
std::string FileNameOf(const std::string& path, bool withoutExtension = false);
std::string DirectoryOf(const std::string& path, bool keepTrailingSeparator = false);
std::string WithoutTrailingSlash(const std::string& path);
std::string WithTrailingSlash(const std::string& path, bool backslash = true);
// Creates every folder along the path (new folders get mode); failures are ignored.
void MakeDirectories(const std::string& path, unsigned mode = 0755);
// Removes the folder and everything in it, never following a link; true when all went.
bool DeleteTree(const std::string& folder);
// Seconds since 1970 of the last write of the first file (in name order) matching path, wildcards
// allowed in its last component; 0 when nothing matches.
int64_t FileModifiedTime(const std::string& path);

// The per-user application-data folder; empty until start-up sets it, then ends in a separator.
std::string GetAppDataDirectory();
void SetAppDataDirectory(const std::string& folder);

// System version tests callers still ask: never the old family, always 2000 or later.
bool IsWindows9x();
bool IsWindows2000OrLater();

// Symbolic name of a DirectX result, or its value in lower-case hexadecimal.
std::string DirectXErrorName(int32_t hr);

} // namespace Kivo
