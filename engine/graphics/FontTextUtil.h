/*
 * String utilities for the font code: parsers that report failure through a bool instead of
 * throwing, a resolver that joins relative paths to a base folder, and formatting into a bounded
 * buffer, with no shared state.
 */
#pragma once
// Interim text and path helpers of the font code, in the engine utilities' forms, until those
// utilities are merged in.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace Kivo {
namespace fontutil {

inline std::string UpperCased(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Decimal, or hexadecimal after a leading 0x, with an optional leading '-'; 32-bit wrapping.
inline bool ParseInt(const std::string& text, int* out)
{
    *out = 0;
    // *out is set to 0 first and written again only on success, so every failing input leaves 0.
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = text[0] == '-';
    if (negative)
        i = 1;
    // Unsigned arithmetic makes overflow wrap rather than be undefined; "-5" yields 0u - 5, which
    // casts back to -5.
    unsigned value = 0;
    int base = 10;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            value = value * base + unsigned(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            value = value * 16 + unsigned(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            value = value * 16 + unsigned(c - 'A' + 10);
        } else if ((c == 'x' || c == 'X') && i == 1 && value == 0) {
            base = 16;
        } else {
            return false;
        }
    }
    *out = static_cast<int>(negative ? 0u - value : value);
    return true;
}

inline bool ParseDouble(const std::string& text, double* out)
{
    *out = 0.0;
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = text[0] == '-';
    if (negative)
        i = 1;
    double value = 0.0;
    // No exponent is read; "2.25" sums 2 + 2*0.1 + 5*0.01, and a trailing "3." or leading ".5"
    // still parses.
    for (; i < text.size() && text[i] != '.'; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (i < text.size()) {
        double weight = 0.1;
        for (++i; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value += (text[i] - '0') * weight;
            weight /= 10;
        }
    }
    *out = negative ? -value : value;
    return true;
}

inline std::string DirectoryOf(const std::string& path)
{
    size_t pos = path.find_last_of("\\/");
    // The separator itself is dropped: "fonts/a.png" gives "fonts", and a path with no separator
    // gives an empty string.
    return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

// Joins a relative path to a base folder, folding leading "." and ".." segments.
inline std::string ResolveRelativePath(const std::string& path, const std::string& base)
{
    if (path.size() > 1 && path[1] == ':')
        return path;
    // Backslash wins if either input holds one; every separator in the result is rewritten to it
    // at the end.
    char sep = (path.find('\\') != std::string::npos || base.find('\\') != std::string::npos) ? '\\' : '/';
    auto isSep = [](char c) { return c == '\\' || c == '/'; };
    std::string drive, folder = base;
    if (folder.size() > 1 && folder[1] == ':') {
        drive = folder.substr(0, 2);
        folder.erase(0, 2);
    }
    if (!folder.empty() && !isSep(folder.back()))
        folder += sep;
    std::string rest = path;
    // Only leading "." and ".." segments fold; the first ordinary segment is appended and the rest
    // kept verbatim. With base "data/fonts" and path "../img/x.png", ".." strips "fonts/", then
    // "img/" is added, giving "data/img/x.png".
    while (!folder.empty()) {
        size_t cut = rest.find_first_of("\\/");
        if (cut == std::string::npos)
            break;
        std::string segment = rest.substr(0, cut);
        rest.erase(0, cut + 1);
        if (segment == "..") {
            size_t end = folder.size() - 1;
            size_t start = folder.find_last_of("\\/", end == 0 ? std::string::npos : end - 1);
            start = start == std::string::npos ? 0 : start + 1;
            // When the last folder is itself "..", another ".." is appended because there is
            // nothing left to fold.
            if (folder.compare(start, end - start, "..") == 0) {
                folder += "..";
                folder += sep;
            } else {
                folder.erase(start);
            }
        } else if (segment == ".") {
            continue;
        } else if (segment.empty()) {
            folder = std::string(1, sep);
            break;
        } else {
            folder += segment;
            folder += sep;
            break;
        }
    }
    std::string result = drive + folder + rest;
    for (char& c : result)
        if (isSep(c))
            c = sep;
    return result;
}

inline std::string FormatString(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf reports the untruncated length, so it is capped at 255; a negative error result
    // gives an empty string.
    return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

} // namespace fontutil
} // namespace Kivo
