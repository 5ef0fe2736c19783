/*
 * Lets constants marked in source change while the program runs. Each marked use has a descriptor
 * in writable data whose tag text gives its source file, a site number and a line. On its first
 * call, ReparseLiveConstants scans the loaded program image once for the tag mark. On every call
 * it re-reads each file that has a registered site, finds every M( or M1( to M9( use, parses the
 * literal after it and stores it in that site's value record. The registry maps each file to its
 * sites' descriptors and lines, and the name table maps identifiers to integers for
 * ParseLiveConstantInt. Parse errors are shown in message boxes and stop the reparse.
 */
#include "engine/app/LiveConstants.h"

#include "engine/core/Paths.h"
#include "engine/core/Text.h"
#include "platform/fs/FileStream.h"
#include "platform/sys/LoadedModules.h"
#include "platform/sys/Process.h"
#include "platform/ui/MessageSink.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace Kivo {

namespace {

enum : unsigned { kIconError = 0x10, kIconWarning = 0x30 };

// Every tag starts with these mark bytes; the file, site number and line text follows.
constexpr size_t kTagMarkLength = 10;

// The mark is kept scrambled so that the scanner's own copy of it is never taken for a tag.
void TagMark(char* out)
{
    // XORed with 0x55 into out, which must hold kTagMarkLength bytes and gets no terminator.
    static const unsigned char scrambled[kTagMarkLength] = {0x1E, 0x1C, 0x03, 0x1A, 0x18, 0x1A, 0x11, 0x03, 0x14, 0x19};
    for (size_t i = 0; i < kTagMarkLength; ++i)
        out[i] = char(scrambled[i] ^ 0x55);
}

// Memory of the program image is read byte by byte, padding between objects included.
__attribute__((no_sanitize("address"))) bool MatchAt(const unsigned char* p, const char* mark)
{
    for (size_t i = 0; i < kTagMarkLength; ++i)
        if (p[i] != static_cast<unsigned char>(mark[i]))
            return false;
    return true;
}

// Single-byte reads go through this function so that the same sanitiser exemption covers them.
__attribute__((no_sanitize("address"))) uint8_t ByteAt(const unsigned char* p)
{
    return *p;
}

// format must take the file as %s and then the line as %d.
std::string ErrorText(const char* format, const std::string& file, int line)
{
    return FormatString(format, file.c_str(), line);
}

// The texts name source files by their paths: UTF-8, as the system has them.
void ShowError(const std::string& text, const char* caption)
{
    plat::ShowMessage(caption, text, kIconError, plat::TextIn::Utf8);
}

bool IsLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Allocated on first use and never destroyed, so it stays valid through static construction and
// process exit. Keys are tags with their numbers cut off; only entries marked inUse are reparsed.
std::map<std::string, LiveConstantFile>& LiveConstantRegistry()
{
    static auto* registry = new std::map<std::string, LiveConstantFile>();
    return *registry;
}

std::map<std::string, int32_t>& LiveConstantNames()
{
    static auto* names = new std::map<std::string, int32_t>();
    return *names;
}

// 0 means not set up yet; the first ReparseLiveConstants call fills it and scans the image.
int64_t& LiveConstantLastChangeTime()
{
    static int64_t lastChange = 0;
    return lastChange;
}

// Allocates a fresh record on each call; state 0 marks the site registered, and ApplyUse registers
// any site whose state is non-zero.
void AttachLiveConstantValue(LiveConstantSite* site)
{
    // Value records live as long as the process.
    site->value = new LiveConstantValue();
    site->state = 0;
}

// The text after the mark is bounded by the tag array, so a tag with no terminator is cut instead
// of overrun. Only a tag that splits marks its file for reparsing, but the value record is
// attached either way.
void RegisterLiveConstantSite(LiveConstantSite* site)
{
    std::string tag(site->tag + kTagMarkLength,
                    strnlen(site->tag + kTagMarkLength, kLiveConstantTagSize - kTagMarkLength));
    int32_t number = 0, line = 0;
    if (SplitLiveConstantTag(tag, number, line))
        LiveConstantRegistry()[tag].inUse = true;
    AttachLiveConstantValue(site);
}

bool SplitLiveConstantTag(std::string& tag, int32_t& siteNumber, int32_t& line)
{
    if (tag.size() < 2)
        return false;
    bool commaSeen = false;
    size_t i = tag.size() - 1;
    for (; i >= 1; --i) {
        char c = tag[i];
        if (c == ',' && !commaSeen) {
            commaSeen = true;
            continue;
        }
        if (!IsDigit(c))
            break;
    }
    if (i == tag.size() - 1 || i == 0)
        return false;
    int number = 0, lineNumber = 0;
    if (std::sscanf(tag.c_str() + i + 1, "%d,%d", &number, &lineNumber) != 2)
        return false;
    siteNumber = number;
    line = lineNumber;
    tag.resize(i + 1);
    return true;
}

// Tests every byte offset for the mark. A hit counts only if the whole descriptor lies in the
// range, its first byte is 0 or 1, and its tag ends with a zero byte inside the array and splits.
// The descriptor and line are then stored under the file and site number, with a later hit
// replacing an earlier one.
bool ScanForLiveConstantTags(const void* start, size_t byteCount)
{
    char mark[kTagMarkLength];
    TagMark(mark);
    const auto* base = static_cast<const unsigned char*>(start);
    const size_t tagOffset = offsetof(LiveConstantSite, tag);
    bool found = false;
    for (size_t at = 0; at + kTagMarkLength <= byteCount; ++at) {
        if (!MatchAt(base + at, mark))
            continue;
        // Only a tag inside a whole descriptor counts: its text ends within the descriptor's
        // array and the state byte says registered or not.
        if (at < tagOffset || at - tagOffset + sizeof(LiveConstantSite) > byteCount)
            continue;
        const unsigned char* siteBytes = base + at - tagOffset;
        if (ByteAt(siteBytes) > 1)
            continue;
        std::string text;
        size_t k = kTagMarkLength;
        for (; k < kLiveConstantTagSize; ++k) {
            uint8_t c = ByteAt(base + at + k);
            if (c == 0)
                break;
            text.push_back(char(c));
        }
        if (k == kLiveConstantTagSize)
            continue;
        int32_t number = 0, line = 0;
        if (!SplitLiveConstantTag(text, number, line))
            continue;
        // const is dropped because the descriptor is in writable data and is later registered and
        // written through this pointer.
        auto* site = reinterpret_cast<LiveConstantSite*>(const_cast<unsigned char*>(siteBytes));
        LiveConstantRegistry()[text].sites[number] = {site, line};
        found = true;
    }
    return found;
}

void ScanImageForLiveConstants()
{
    // The program's own loaded segments, readable and writable ones only; the scan ends with the first
    // segment that holds tags (all sites share one data segment).
    plat::VisitLoadedModules([](const plat::LoadedModule& program) {
        for (const plat::LoadedSegment& segment : program.segments) {
            // Descriptors change when registered: they live in writable data.
            if (segment.readable && segment.writable && ScanForLiveConstantTags(segment.start, segment.size))
                break;
        }
        return false; // the first module is the program itself
    });
}

// Accepts a quoted literal with only the escapes \", \\, \n and \t. Any other escape, or a missing
// closing quote, fails with out unchanged. Nothing after the closing quote is checked.
bool ParseLiveConstantString(const char* text, std::string& out)
{
    if (*text != '"')
        return false;
    std::string s;
    const char* p = text + 1;
    for (;; ++p) {
        if (*p == 0)
            return false;
        if (*p == '"')
            break;
        if (*p != '\\') {
            s.push_back(*p);
            continue;
        }
        ++p;
        switch (*p) {
        case '"': s.push_back('"'); break;
        case '\\': s.push_back('\\'); break;
        case 'n': s.push_back('\n'); break;
        case 't': s.push_back('\t'); break;
        default: return false;
        }
    }
    out = s;
    return true;
}

// A known identifier gives its value at once, without checking what follows. An unknown one falls
// through to the digit loop, which then fails. The number must be followed directly by ')', so
// "0x10)" gives 16 while "1.5)" fails and is left to the double parser.
bool ParseLiveConstantInt(const char* text, int32_t& out)
{
    out = 0;
    if (IsLetter(text[0]) || text[0] == '_') {
        size_t n = 0;
        while (std::isalnum(static_cast<unsigned char>(text[n])) || text[n] == '_')
            ++n;
        auto it = LiveConstantNames().find(std::string(text, n));
        if (it != LiveConstantNames().end()) {
            out = it->second;
            return true;
        }
    }
    const char* p = text;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    uint32_t value = 0;
    bool hex = false;
    for (;; ++p) {
        char c = *p;
        if (IsDigit(c)) {
            value = value * (hex ? 16 : 10) + uint32_t(c - '0');
        } else if (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            // (c | 0x20) lowers an ASCII letter, so 'A' and 'a' both give 10.
            value = value * 16 + uint32_t((c | 0x20) - 'a' + 10);
        } else if ((c == 'x' || c == 'X') && p - text == 1 && value == 0 && !hex) {
            hex = true;
        } else {
            break;
        }
    }
    if (*p != ')') {
        out = 0;
        return false;
    }
    out = int32_t(negative ? 0u - value : value);
    return true;
}

// Digits, an optional fraction and an optional 'f' suffix, then a required ')': "-2.5f)" gives
// -2.5. No exponent is accepted.
bool ParseLiveConstantDouble(const char* text, double& out)
{
    out = 0.0;
    const char* p = text;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    double value = 0.0;
    while (IsDigit(*p))
        value = value * 10 + (*p++ - '0');
    if (*p == '.') {
        ++p;
        double weight = 0.1;
        while (IsDigit(*p)) {
            value += (*p++ - '0') * weight;
            weight /= 10;
        }
    }
    if (*p == 'f')
        ++p;
    if (*p != ')')
        return false;
    out = negative ? -value : value;
    return true;
}

namespace {

// Applies the literal after a macro's '(' to the site of this line, if there is one.
bool ApplyUse(const std::string& file, int line, const char* literal,
              std::map<int32_t, std::pair<LiveConstantSite*, int32_t>>::iterator& cursor,
              const std::map<int32_t, std::pair<LiveConstantSite*, int32_t>>::iterator& end)
{
    // Sites come in site-number order and the cursor only moves forward, so site numbers must rise
    // with line numbers. Each use consumes the next site on its line, so two uses on one line take
    // two sites in number order.
    while (cursor != end && cursor->second.second < line)
        ++cursor;
    // A use on a line with no recorded site changes nothing and is not an error.
    if (cursor == end || cursor->second.second != line)
        return true;
    LiveConstantSite* site = cursor->second.first;
    ++cursor;
    std::string text;
    int32_t integer = 0;
    double number = 0.0;
    // Tried as string, then integer, then double. The kinds not matched stay empty, 0 or 0.0, so
    // an integer literal leaves numberValue at 0.0.
    if (!ParseLiveConstantString(literal, text) && !ParseLiveConstantInt(literal, integer) &&
        !ParseLiveConstantDouble(literal, number)) {
        ShowError(ErrorText("ERROR in %s on line %d.  Parsing Error.", file, line), "MODVAL ERROR");
        return false;
    }
    // Registering attaches a fresh value record and marks the file in use.
    if (site->state != 0)
        RegisterLiveConstantSite(site);
    site->value->numberValue = number;
    site->value->intValue = integer;
    site->value->textValue = text;
    site->value->modified = true;
    return true;
}

// Re-reads one source file; false after an error was shown.
bool ReparseFile(const std::string& file, LiveConstantFile& entry)
{
    // A small lexer tracks string literals, block comments and line comments so that an M( inside
    // them is ignored. One cursor walks the file's sites as the lines go by.
    plat::FileInputStream in(file);
    if (!in) {
        ShowError("ERROR: Unable to open " + file + " for reparsing.", "MODVAL ERROR!");
        return false;
    }
    auto cursor = entry.sites.begin();
    const auto end = entry.sites.end();
    int line = 1;
    bool inString = false, inBlock = false, inLineComment = false;
    std::string text;
    while (std::getline(in, text)) {
        if (text.size() > 8192)
            text.resize(8192);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        // Checked after the CR is removed, so a backslash before CRLF still continues the line.
        const bool continued = !text.empty() && text.back() == '\\';
        if (inLineComment) {
            inLineComment = continued;
            ++line;
            continue;
        }
        char prev = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (inBlock) {
                if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
                    inBlock = false;
                    ++i;
                    prev = 0;
                }
                continue;
            }
            // A backslash skips the next character, so \" does not end the string. prev stays 0,
            // so nothing in the string can pair with a character after it.
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
                prev = 0;
                continue;
            }
            if (c == '"') {
                inString = true;
            } else if (c == '*' && prev == '/') {
                inBlock = true;
            } else if (c == '/' && prev == '/') {
                inLineComment = continued;
                break;
            } else if (c == '(') {
                // A use is M( or M, a digit 1 to 9, then (, with no letter before the M, so AM( is
                // skipped. For "M2(5)", the text "5)" goes to ApplyUse.
                bool use = (i >= 2 && text[i - 1] == 'M' && !IsLetter(text[i - 2])) ||
                    (i >= 3 && text[i - 1] >= '1' && text[i - 1] <= '9' && text[i - 2] == 'M' &&
                     !IsLetter(text[i - 3]));
                if (use && !ApplyUse(file, line, text.c_str() + i + 1, cursor, end))
                    return false;
            }
            prev = c;
        }
        // A string may span lines only through a trailing backslash; otherwise an open quote at
        // the line end is an error.
        if (inString && !continued) {
            ShowError(ErrorText("ERROR in %s on line %d: Error parsing quotes", file, line), "MODVAL ERROR");
            return false;
        }
        ++line;
    }
    // The line counter has moved past the last line read.
    if (inString) {
        ShowError(ErrorText("ERROR in %s on line %d: Error parsing quotes", file, line - 1), "MODVAL ERROR");
        return false;
    }
    if (inBlock) {
        ShowError(ErrorText("ERROR in %s on line %d: Error parsing c comment", file, line - 1), "MODVAL ERROR");
        return false;
    }
    if (inLineComment) {
        ShowError(ErrorText("ERROR in %s on line %d: Error parsing c++ comment", file, line - 1), "MODVAL ERROR");
        return false;
    }
    return true;
}

} // namespace

// Every in-use file is reparsed and its values are stored whether or not it changed, and the first
// file error returns false. The result is true only when some file is newer than the recorded
// change time, which moves to the newest one. Otherwise a warning lists the parsed files and false
// is returned, even though the values were applied.
bool ReparseLiveConstants()
{
    int64_t& lastChange = LiveConstantLastChangeTime();
    // The baseline is the program file's own time, so a source counts as changed only if it was
    // saved after the program file was last written.
    if (lastChange == 0) {
        lastChange = FileModifiedTime(plat::ProgramFile());
        ScanImageForLiveConstants();
    }
    bool changed = false;
    std::string parsed;
    for (auto& entry : LiveConstantRegistry()) {
        if (!entry.second.inUse)
            continue;
        int64_t t = FileModifiedTime(entry.first);
        if (t > lastChange) {
            lastChange = t;
            changed = true;
        }
        if (!parsed.empty())
            parsed += "\r\n  ";
        parsed += entry.first;
        if (!ReparseFile(entry.first, entry.second))
            return false;
    }
    if (changed)
        return true;
    plat::ShowMessage("MODVAL WARNING!",
                      "WARNING: No file changes detected.  Files parsed: \r\n  " + (parsed.empty() ? "none" : parsed),
                      kIconWarning, plat::TextIn::Utf8);
    return false;
}

} // namespace Kivo
