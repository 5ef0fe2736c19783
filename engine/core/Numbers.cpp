/*
 * Converts between text and 32-bit integers or doubles. It writes decimal with comma grouping,
 * gives the value of one hex digit, and provides hand-written parsers that return false with the
 * output zeroed on any character they do not accept.
 */
#include "engine/core/Numbers.h"

namespace Kivo {

std::string WithThousandsSeparators(int32_t n)
{
    if (n == 0)
        return "0";
    // Unsigned magnitude, so the most negative number works too.
    uint32_t v = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    std::string r;
    int digits = 0;
    while (v > 0) {
        // Digits are prepended from the lowest, and a comma goes in before the 4th, 7th and later
        // digits, so 1234567 becomes 1,234,567.
        if (digits > 0 && digits % 3 == 0)
            r.insert(r.begin(), ',');
        r.insert(r.begin(), char('0' + v % 10));
        v /= 10;
        ++digits;
    }
    if (n < 0)
        r.insert(r.begin(), '-');
    return r;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseInt(const std::string& text, int32_t& out)
{
    out = 0;
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    uint32_t v = 0;
    bool hex = false;
    for (size_t k = i; k < text.size(); ++k) {
        char c = text[k];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit >= 0) {
            v = v * (hex ? 16u : 10u) + uint32_t(digit);
        } else if ((c == 'x' || c == 'X') && k == 1 && v == 0 && !hex) {
            hex = true;
        } else {
            return false;
        }
    }
    // Negation and overflow both happen in unsigned arithmetic, so "4294967295" reads as -1 and
    // "-2147483648" as the most negative int32_t.
    if (negative)
        v = 0u - v;
    out = int32_t(v);
    return true;
}

bool ParseDouble(const std::string& text, double& out)
{
    out = 0.0;
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = text[0] == '-';
    if (negative)
        i = 1;
    double v = 0.0;
    for (; i < text.size() && text[i] != '.'; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    // The first loop stopped at a '.'; fraction digits are added with weights 0.1, 0.01 and so on,
    // so "2.75" is 2 + 0.7 + 0.05.
    if (i < text.size()) {
        double weight = 0.1;
        for (++i; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            v += (text[i] - '0') * weight;
            weight /= 10;
        }
    }
    out = negative ? -v : v;
    return true;
}

} // namespace Kivo
