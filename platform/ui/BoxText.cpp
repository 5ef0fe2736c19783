#include "platform/ui/BoxText.h"

#include "platform/ui/MessageSink.h"

#include <SDL.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

#include <iconv.h>
#include <unigbrk.h>
#include <uninorm.h>
#include <unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace plat {
namespace {

// The lines kept of a text too long for the box: the first ones, and the last ones after the marker.
constexpr size_t kHeadLines = 12, kTailLines = kMessageBoxLines - kHeadLines - 1;
constexpr const char* kMarkerStart = "[... ";
constexpr const char* kMarkerEnd = " more lines: see standard error ...]";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        if (end == text.size())
            return lines;
        start = end + 1;
    }
}

// How many lines of the text a line of the box stands for: those a marker says, else itself.
size_t LinesOf(const std::string& line)
{
    const size_t start = std::strlen(kMarkerStart), end = std::strlen(kMarkerEnd);
    if (line.size() <= start + end || line.compare(0, start, kMarkerStart) != 0 ||
        line.compare(line.size() - end, end, kMarkerEnd) != 0)
        return 1;
    const std::string number = line.substr(start, line.size() - start - end);
    if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9)
        return 1;
    return size_t(std::strtoul(number.c_str(), nullptr, 10));
}

// The text composed (NFC); as it is when it cannot be.
std::string Composed(const std::string& text)
{
    size_t length = 0;
    uint8_t* composed =
        u8_normalize(UNINORM_NFC, reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, &length);
    if (!composed)
        return text;
    std::string out(reinterpret_cast<const char*>(composed), length);
    std::free(composed);
    return out;
}

// The line's letters (grapheme clusters), each as it is drawn: itself when it is one character the
// fonts draw, else the stand-in.
std::vector<std::string> Letters(const std::string& line, const BoxLetters& letters, const std::string& standIn,
                                 bool& stoodIn)
{
    std::vector<std::string> out;
    if (line.empty())
        return out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
    std::vector<char> breaks(line.size());
    u8_grapheme_breaks(bytes, line.size(), breaks.data());
    for (size_t start = 0; start < line.size();) {
        size_t end = start + 1;
        while (end < line.size() && !breaks[end])
            ++end;
        ucs4_t c = 0;
        const int length = u8_mbtouc(&c, bytes + start, end - start);
        const bool drawn = length > 0 && size_t(length) == end - start && (c == ' ' || letters.draws(char32_t(c)));
        out.push_back(drawn ? line.substr(start, end - start) : standIn);
        stoodIn = stoodIn || !drawn;
        start = end;
    }
    return out;
}

std::string Joined(const std::vector<std::string>& letters, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i < to; ++i)
        out += letters[i];
    return out;
}

// One line, broken where it is wider than maxWidth: at the last blank that fits (the blanks there
// go), else after the last letter that fits (one at least).
void BreakToWidth(const std::vector<std::string>& letters, const BoxLetters& box, int maxWidth, std::string& out)
{
    size_t start = 0;
    for (;;) {
        if (box.width(Joined(letters, start, letters.size())) <= maxWidth) {
            out += Joined(letters, start, letters.size());
            return;
        }
        size_t end = start + 1;
        while (end < letters.size() && box.width(Joined(letters, start, end + 1)) <= maxWidth)
            ++end;
        if (end == letters.size()) {
            out += Joined(letters, start, end);
            return;
        }
        // A break goes after a word: never in the blanks the line starts with.
        size_t first = start;
        while (first < end && letters[first] == " ")
            ++first;
        size_t blank = end;
        while (blank > first && letters[blank] != " ")
            --blank;
        size_t lineEnd = end, next = end;
        if (blank > first && letters[blank] == " ") {
            lineEnd = blank;
            while (lineEnd > start && letters[lineEnd - 1] == " ")
                --lineEnd;
            next = blank;
            while (next < letters.size() && letters[next] == " ")
                ++next;
        }
        out += Joined(letters, start, lineEnd);
        if (next == letters.size())
            return;
        out += '\n';
        start = next;
    }
}

} // namespace

bool ShortenToBoxLines(std::string& text)
{
    const std::vector<std::string> lines = Lines(text);
    if (lines.size() <= kMessageBoxLines)
        return false;
    size_t leftOut = 0;
    for (size_t i = kHeadLines; i < lines.size() - kTailLines; ++i)
        leftOut += LinesOf(lines[i]);
    std::string out;
    for (size_t i = 0; i < kHeadLines; ++i)
        out += lines[i] + "\n";
    out += kMarkerStart + std::to_string(leftOut) + kMarkerEnd;
    for (size_t i = lines.size() - kTailLines; i < lines.size(); ++i)
        out += "\n" + lines[i];
    text = out;
    return true;
}

std::string FitBoxText(const std::string& text, const BoxLetters& letters, int maxWidth, bool& partly)
{
    const std::string standIn = letters.draws(0xFFFD) ? "\xEF\xBF\xBD" : "?";
    std::string out;
    bool first = true, stoodIn = false;
    for (const std::string& line : Lines(Composed(text))) {
        if (!first)
            out += '\n';
        first = false;
        BreakToWidth(Letters(line, letters, standIn, stoodIn), letters, maxWidth, out);
    }
    partly = ShortenToBoxLines(out) || stoodIn;
    return out;
}

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The font set SDL's box draws with.
constexpr const char* kBoxFontPattern = "-*-*-medium-r-normal--*-120-*-*-*-*-*-*";

// The character sets a font set of a UTF-8 locale draws with, in the order in which Xlib gives
// each character to the first that holds it (whether a font of that set was found or not: a
// letter given to a set without a font is drawn as other letters of another).
enum class Encoding { High, Low, Euc, HalfKana, Ucs2 };
struct CharacterSet {
    const char* name; // as a font's name ends
    const char* iconv;
    Encoding encoding;
};
constexpr CharacterSet kCharacterSets[] = {
    {"iso8859-1", "ISO-8859-1", Encoding::Low},       {"iso8859-2", "ISO-8859-2", Encoding::High},
    {"iso8859-3", "ISO-8859-3", Encoding::High},      {"iso8859-4", "ISO-8859-4", Encoding::High},
    {"iso8859-5", "ISO-8859-5", Encoding::High},      {"koi8-r", "KOI8-R", Encoding::High},
    {"iso8859-7", "ISO-8859-7", Encoding::High},      {"iso8859-9", "ISO-8859-9", Encoding::High},
    {"iso8859-13", "ISO-8859-13", Encoding::High},    {"iso8859-14", "ISO-8859-14", Encoding::High},
    {"iso8859-15", "ISO-8859-15", Encoding::High},    {"jisx0208.1983-0", "EUC-JP", Encoding::Euc},
    {"ksc5601.1987-0", "EUC-KR", Encoding::Euc},      {"gb2312.1980-0", "EUC-CN", Encoding::Euc},
    {"jisx0201.1976-0", nullptr, Encoding::HalfKana}, {"iso10646-1", nullptr, Encoding::Ucs2},
};

// The character's place in the set (row and column of a font's glyphs); false when the set does
// not hold it as Xlib's tables have it.
bool PlaceIn(const CharacterSet& set, iconv_t convert, char32_t c, unsigned& row, unsigned& column)
{
    row = 0;
    switch (set.encoding) {
    case Encoding::Ucs2:
        row = c >> 8;
        column = c & 0xFF;
        return c <= 0xFFFF;
    case Encoding::HalfKana: column = c - 0xFF61 + 0xA1; return c >= 0xFF61 && c <= 0xFF9F;
    default: break;
    }
    // Xlib's Greek set is the one before the euro was added to it.
    if (convert == iconv_t(-1) ||
        (set.encoding == Encoding::High && std::strcmp(set.name, "iso8859-7") == 0 &&
         (c == 0x20AC || c == 0x20AF || c == 0x37A)))
        return false;
    uint8_t in[8];
    size_t inLength = sizeof in;
    if (!u32_to_u8(reinterpret_cast<const uint32_t*>(&c), 1, in, &inLength))
        return false;
    char* from = reinterpret_cast<char*>(in);
    unsigned char bytes[8];
    char* to = reinterpret_cast<char*>(bytes);
    size_t left = inLength, room = sizeof bytes;
    ::iconv(convert, nullptr, nullptr, nullptr, nullptr);
    if (::iconv(convert, &from, &left, &to, &room) == size_t(-1) || left != 0)
        return false;
    const size_t n = sizeof bytes - room;
    if (set.encoding == Encoding::Euc) {
        if (n != 2 || bytes[0] < 0xA1 || bytes[1] < 0xA1)
            return false;
        row = bytes[0] & 0x7F;
        column = bytes[1] & 0x7F;
        return true;
    }
    column = bytes[0];
    return n == 1 && (set.encoding == Encoding::Low || column >= 0xA0);
}

// Whether the font has a glyph at the place.
bool HasGlyph(const XFontStruct& font, unsigned row, unsigned column)
{
    if (row < font.min_byte1 || row > font.max_byte1 || column < font.min_char_or_byte2 ||
        column > font.max_char_or_byte2)
        return false;
    if (!font.per_char)
        return true;
    const unsigned columns = font.max_char_or_byte2 - font.min_char_or_byte2 + 1;
    const XCharStruct& glyph = font.per_char[(row - font.min_byte1) * columns + (column - font.min_char_or_byte2)];
    return glyph.width != 0 || glyph.ascent != 0 || glyph.descent != 0 || glyph.lbearing != 0 || glyph.rbearing != 0;
}

std::string Lowered(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

struct X11BoxFonts::Fonts {
    Display* display = nullptr;
    XFontSet set = nullptr;
    // Per character set of kCharacterSets: the font the font set draws it with, loaded apart with
    // its glyphs' metrics (the font set's own are loaded when it first draws, and replaced then;
    // null when it has none), and its converter.
    XFontStruct* fonts[std::size(kCharacterSets)] = {};
    iconv_t converters[std::size(kCharacterSets)];
    mutable std::unordered_map<char32_t, bool> drawn;

    Fonts()
    {
        for (size_t i = 0; i < std::size(kCharacterSets); ++i)
            converters[i] = kCharacterSets[i].iconv ? ::iconv_open(kCharacterSets[i].iconv, "UTF-8") : iconv_t(-1);
    }
    ~Fonts()
    {
        for (iconv_t convert : converters)
            if (convert != iconv_t(-1))
                ::iconv_close(convert);
        for (XFontStruct* font : fonts)
            if (font)
                XFreeFont(display, font);
        if (set)
            XFreeFontSet(display, set);
        if (display)
            XCloseDisplay(display);
    }

    bool Draws(char32_t c) const
    {
        const auto known = drawn.find(c);
        if (known != drawn.end())
            return known->second;
        bool draws = false;
        for (size_t i = 0; i < std::size(kCharacterSets); ++i) {
            unsigned row = 0, column = 0;
            if (PlaceIn(kCharacterSets[i], converters[i], c, row, column)) {
                draws = fonts[i] && HasGlyph(*fonts[i], row, column);
                break;
            }
        }
        drawn[c] = draws;
        return draws;
    }
};

X11BoxFonts::X11BoxFonts() : mFonts(new Fonts) { }

X11BoxFonts::~X11BoxFonts()
{
    delete mFonts;
}

bool X11BoxFonts::Open(std::string& why)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        why = "no X display is named (DISPLAY is not set)";
        return false;
    }
    mFonts->display = XOpenDisplay(nullptr);
    if (!mFonts->display) {
        why = std::string("the X display \"") + name + "\" could not be opened";
        return false;
    }
    char** missing = nullptr;
    int missingCount = 0;
    char* standIn = nullptr;
    mFonts->set = XCreateFontSet(mFonts->display, kBoxFontPattern, &missing, &missingCount, &standIn);
    if (missing)
        XFreeStringList(missing);
    if (!mFonts->set) {
        why = std::string("the X display \"") + name + "\" has no font named " + kBoxFontPattern;
        return false;
    }
    XFontStruct** fonts = nullptr;
    char** names = nullptr;
    const int count = XFontsOfFontSet(mFonts->set, &fonts, &names);
    for (int f = 0; f < count; ++f) {
        const std::string font = Lowered(names[f] ? names[f] : "");
        for (size_t i = 0; i < std::size(kCharacterSets); ++i) {
            const std::string ending = std::string("-") + kCharacterSets[i].name;
            if (!mFonts->fonts[i] && font.size() > ending.size() &&
                font.compare(font.size() - ending.size(), ending.size(), ending) == 0)
                mFonts->fonts[i] = XLoadQueryFont(mFonts->display, names[f]);
        }
    }
    return true;
}

BoxLetters X11BoxFonts::Letters() const
{
    const Fonts* fonts = mFonts;
    return {
        [fonts](char32_t c) { return fonts->Draws(c); },
        [fonts](const std::string& line) { return Xutf8TextEscapement(fonts->set, line.data(), int(line.size())); }};
}

#else

struct X11BoxFonts::Fonts { };

X11BoxFonts::X11BoxFonts() : mFonts(new Fonts) { }

X11BoxFonts::~X11BoxFonts()
{
    delete mFonts;
}

bool X11BoxFonts::Open(std::string& why)
{
    why = "this build has no X display";
    return false;
}

BoxLetters X11BoxFonts::Letters() const
{
    return {};
}

#endif

} // namespace plat
