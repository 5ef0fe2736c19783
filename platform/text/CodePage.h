#pragma once
// Narrow text inside the program is bytes of one single-byte code page, the build's QV_CODE_PAGE
// (Windows-1252 unless set otherwise). The one converter between it and Unicode: used at the
// edges (FreeType, fontconfig, SDL text input, the clipboard), by the wide-text helpers and by
// the data tables. Every byte maps to a code point and back, so narrow text survives a round trip.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// The tables of one single-byte code page. The functions below use the program's own.
class CodePage {
public:
    // By the system converter's name ("WINDOWS-1251"); a name it does not know gives Windows-1252.
    explicit CodePage(const char* name);
    char32_t ToUnicode(unsigned char byte) const { return mToUnicode[byte]; }
    // '?' when the code page has no byte for the code point.
    char FromUnicode(char32_t cp) const;

private:
    bool FillFromSystem(const char* name);

    std::array<char32_t, 256> mToUnicode;
    std::array<int16_t, 256> mFromLatin1;               // -1: no byte
    std::vector<std::pair<char32_t, char>> mFromOthers; // sorted
};

// The program's code page, QV_CODE_PAGE.
const CodePage& ProgramCodePage();

// Unicode code point of one narrow byte.
char32_t CodePageToUnicode(unsigned char byte);
// Narrow byte of a code point, or '?' when the code page has none.
char UnicodeToCodePage(char32_t cp);

std::string CodePageToUtf8(const std::string& narrow);
// Characters with no narrow form become '?'; each malformed or cut-short UTF-8 sequence becomes
// one '?'.
std::string Utf8ToCodePage(const std::string& utf8);
// The UTF-8 text with each malformed or cut-short sequence replaced by U+FFFD: a path is bytes the
// system takes as they are, and a box draws only whole characters.
std::string WellFormedUtf8(const std::string& utf8);

std::u16string CodePageToUtf16(const std::string& narrow);
std::string Utf16ToCodePage(const std::u16string& wide);

} // namespace plat
