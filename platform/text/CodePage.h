#pragma once
// Narrow text inside the program is bytes of one code page (Windows-1252). These convert it
// at the edges only: FreeType, fontconfig, SDL text input and the clipboard.
#include <string>

namespace plat {

// Unicode code point of one narrow byte.
char32_t CodePageToUnicode(unsigned char byte);
// Narrow byte of a code point, or '?' when the code page has none.
char UnicodeToCodePage(char32_t cp);

std::string CodePageToUtf8(const std::string& narrow);
// Characters with no narrow form become '?'; malformed UTF-8 bytes become '?' too.
std::string Utf8ToCodePage(const std::string& utf8);

std::u16string CodePageToUtf16(const std::string& narrow);
std::string Utf16ToCodePage(const std::u16string& wide);

} // namespace plat
