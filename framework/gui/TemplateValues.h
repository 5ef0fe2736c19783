#pragma once
// The value converters every widget template and the constants use: numbers as the C library
// reads them, colours, insets and justification words. None fails: text that does not parse
// gives 0 or leaves the output unchanged, as each function says.
#include "framework/gui/CInsets.h"

#include <string>

namespace Kivo {
class Color;
}

namespace zr {
namespace gui {

// The leading decimal integer (optional blanks and sign); 0 when there is none. Values beyond
// the int range stop at its ends.
int ParseLeadingInt(const std::string& text);
// The leading floating-point number; 0 when there is none.
float ParseLeadingFloat(const std::string& text);

// Up to count integers as "%i" reads them (decimal, 0x hex, leading-0 octal, blanks between),
// stopping at the first text that is no number; values beyond the int range stop at its ends.
// Returns how many were read; the others are left as they are.
int ScanInts(const std::string& text, int* values, int count);
// "xAARRGGBB" (a character that is no hex digit counts as 0), or up to four integers (decimal,
// 0x hex, leading-0 octal) as alpha, red, green, blue; channels not given stay as they are; an
// empty text, or an x form shorter than 9 characters, changes nothing.
void ParseColor(const std::string& text, Kivo::Color& color);
// Up to four floats as left, top, right, bottom; missing ones are 0.
CInsets<float> ParseInsets(const std::string& text);
// "left" -1, "center" 0, "right" 1; any other text leaves the value unchanged.
void ParseJustification(const std::string& text, int& justification);
// Four integers read as a stream into alpha, red, green, blue; a channel that fails to read
// (and every one after it) stays unchanged.
void ReadColor(const std::string& text, Kivo::Color& color);

} // namespace gui
} // namespace zr
