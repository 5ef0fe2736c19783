#pragma once
// The engine's text helpers. Narrow text is bytes of the program's code page; wide text is 16-bit.
#include <cstdarg>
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

// Through the program's code page; characters it lacks become '?'. NarrowToWide is the exact
// inverse: every narrow text comes back unchanged from WideToNarrow(NarrowToWide(text)).
std::string WideToNarrow(const std::u16string& wide);
std::u16string NarrowToWide(const std::string& narrow);

} // namespace Kivo
