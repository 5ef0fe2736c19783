#pragma once
// Text functions of the data files: base64, the scrambled-value transform and the UTF-8 to
// code-page conversion.
#include <cstddef>
#include <string>

namespace zr {
namespace gui {

// Standard alphabet; every other character is skipped; the result ends at its first zero byte.
std::string Base64Decode(const std::string& text);
// Standard base64 with '=' padding and "\r\n" after every 64 output characters.
std::string Base64Encode(const unsigned char* bytes, size_t length);
std::string Base64Encode(const std::string& bytes);

// The scrambling transform of data files; applying it twice gives the byte back.
unsigned char ScrambleByte(unsigned char byte);
void ScrambleBuffer(std::string& bytes);

// UTF-8 to the program's narrow code page (the platform's one converter); characters it lacks
// and each malformed sequence become '?'.
std::string Utf8ToAnsi(const std::string& utf8);

} // namespace gui
} // namespace zr
