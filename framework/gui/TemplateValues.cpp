/*
 * Converts template text into values with the C strto functions and, for ReadColor, a string
 * stream. Integer reads go through strtoll and are then clamped to the int range. Each function
 * reports a failure by returning 0 or by leaving its output unchanged, and none of them throws.
 */
#include "framework/gui/TemplateValues.h"

#include "engine/core/Numbers.h"
#include "engine/graphics/Color.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace zr {
namespace gui {
namespace {

// Clamps a long long to the int range: "3000000000" gives INT_MAX and "-3000000000" gives INT_MIN.
int ClampToInt(long long v)
{
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

// One "%i" conversion at pos: false when no number starts there (blanks skipped).
bool ScanInt(const char*& pos, int& out)
{
    char* end = nullptr;
    // Base 0 gives the "%i" forms: "010" reads 8 and "0x10" reads 16. strtoll skips leading
    // blanks, which is what lets numbers be separated by spaces.
    long long v = std::strtoll(pos, &end, 0);
    if (end == pos)
        return false;
    pos = end;
    out = ClampToInt(v);
    return true;
}

bool ScanFloat(const char*& pos, float& out)
{
    char* end = nullptr;
    float v = std::strtof(pos, &end);
    if (end == pos)
        return false;
    pos = end;
    out = v;
    return true;
}

// A character that is no hex digit counts as 0.
int HexDigit(char c)
{
    return std::max(0, Kivo::HexDigitValue(c));
}

} // namespace

int ScanInts(const std::string& text, int* values, int count)
{
    const char* pos = text.c_str();
    int n = 0;
    while (n < count && ScanInt(pos, values[n]))
        ++n;
    return n;
}

int ParseLeadingInt(const std::string& text)
{
    const char* p = text.c_str();
    char* end = nullptr;
    // Base 10 here, unlike ScanInts: "010" gives 10, and "0x1F" gives 0 because the parse stops at
    // the x.
    long long v = std::strtoll(p, &end, 10);
    return end == p ? 0 : ClampToInt(v);
}

float ParseLeadingFloat(const std::string& text)
{
    const char* p = text.c_str();
    char* end = nullptr;
    double v = std::strtod(p, &end);
    return end == p ? 0.0f : float(v);
}

void ParseColor(const std::string& text, Kivo::Color& color)
{
    if (text.empty())
        return;
    if (text[0] == 'x') {
        // Needs the 'x' plus eight digits, and anything after those is ignored; "xFF102030" gives
        // alpha 255, red 16, green 32 and blue 48.
        if (text.size() < 9)
            return;
        auto byteAt = [&](size_t i) { return HexDigit(text[i]) * 16 + HexDigit(text[i + 1]); };
        color.mAlpha = byteAt(1);
        color.mRed = byteAt(3);
        color.mGreen = byteAt(5);
        color.mBlue = byteAt(7);
        return;
    }
    int v[4];
    // "255 10" sets only alpha and red; green and blue keep their earlier values.
    const int n = ScanInts(text, v, 4);
    int32_t* channels[] = {&color.mAlpha, &color.mRed, &color.mGreen, &color.mBlue};
    for (int i = 0; i < n; ++i)
        *channels[i] = v[i];
}

CInsets<float> ParseInsets(const std::string& text)
{
    float v[4] = {0, 0, 0, 0};
    const char* pos = text.c_str();
    // The first float that fails ends the loop, so it and every later inset stay 0, while the
    // values already read are kept.
    for (float& f : v)
        if (!ScanFloat(pos, f))
            break;
    return CInsets<float>(v[0], v[1], v[2], v[3]);
}

void ParseJustification(const std::string& text, int& justification)
{
    if (text == "left")
        justification = -1;
    else if (text == "center")
        justification = 0;
    else if (text == "right")
        justification = 1;
}

void ReadColor(const std::string& text, Kivo::Color& color)
{
    // Stream extraction reads decimal only, unlike ParseColor: "0x10" sets alpha to 0, and the
    // next read then fails at the x.
    std::istringstream in(text);
    int32_t* channels[] = {&color.mAlpha, &color.mRed, &color.mGreen, &color.mBlue};
    for (int32_t* channel : channels) {
        int v = 0;
        // The return comes before the assignment, so a failed read never stores the 0 that the
        // stream writes into v.
        if (!(in >> v))
            return;
        *channel = v;
    }
}

} // namespace gui
} // namespace zr
