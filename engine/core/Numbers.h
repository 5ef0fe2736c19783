#pragma once
// Numbers read from and written as text.
#include <cstdint>
#include <string>

namespace Kivo {

// Decimal with a comma between groups of three digits; a negative number keeps its sign.
std::string WithThousandsSeparators(int32_t n);
// The value of a hexadecimal digit of either case, or -1.
int HexDigitValue(char c);
// Decimal, or hexadecimal after "0x"; a leading '-' negates. out = 0 on failure. 32-bit wrap.
bool ParseInt(const std::string& text, int32_t& out);
// Digits with an optional fraction, no exponent; out = 0.0 on failure.
bool ParseDouble(const std::string& text, double& out);

} // namespace Kivo
