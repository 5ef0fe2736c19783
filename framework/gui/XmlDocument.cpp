#include "framework/gui/XmlDocument.h"

#include "platform/fs/FileSystem.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>

namespace zr {
namespace gui {
namespace {

// A multi-byte step is at most 4 bytes, so this many terminators stop any run of steps.
constexpr size_t kPadding = 8;

// The first limit a text goes over: the library's error code, what and where.
struct OverLimit {
    int code;
    const char* what;
    int line;
};

// True when the text goes over a limit. Comments, CDATA sections, declarations and quoted
// attribute values are skipped so their '<', '/' and '=' do not count.

bool Prescan(const std::string& text, OverLimit& over)
{
    int depth = 0;
    int line = 1;
    const size_t n = text.size();
    size_t i = 0;
    auto skipPast = [&](const char* end) {
        size_t at = text.find(end, i);
        at = at == std::string::npos ? n : at + std::strlen(end);
        line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i),
                                            text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        i = at;
    };
    auto refuse = [&](int code, const char* what) {
        over = OverLimit{code, what, line};
        return true;
    };
    while (i < n) {
        if (text[i] != '<') {
            line += text[i++] == '\n';
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0) {
            skipPast("-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            skipPast("]]>");
        } else if (i + 1 < n && (text[i + 1] == '!' || text[i + 1] == '?')) {
            skipPast(">");
        } else if (i + 1 < n && text[i + 1] == '/') {
            --depth;
            skipPast(">");
        } else {
            // An opening tag: walk to its end, over quoted values, to see whether it closes itself.
            const size_t start = i;
            const int startLine = line;
            char quote = 0;
            char last = 0;
            int attributes = 0;
            for (++i; i < n; ++i) {
                const char c = text[i];
                line += c == '\n';
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                    last = c;
                    if (c == '=' && ++attributes > kMaxXmlAttributes) {
                        line = startLine;
                        return refuse(TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES, "too many attributes in one element");
                    }
                }
                if (i - start >= kMaxXmlTagSize) {
                    line = startLine;
                    return refuse(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, "element tag too large");
                }
            }
            ++i;
            if (last != '/' && ++depth > kMaxXmlDepth) {
                line = startLine;
                return refuse(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, "elements nested too deeply");
            }
        }
    }
    return false;
}

} // namespace

bool ParseXmlText(TiXmlDocument& doc, const std::string& text, std::string* why)
{
    // The library stops at the first NUL anyway; cutting there puts the padding right after it.
    std::string padded(text, 0, std::min(text.find('\0'), text.size()));
    OverLimit over;
    if (Prescan(padded, over)) {
        doc.SetError(over.code, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        if (why)
            *why = std::string(over.what) + " (line " + std::to_string(over.line) + ")";
        return false;
    }
    padded.append(kPadding, '\0');
    doc.Parse(padded.c_str());
    return !doc.Error();
}

bool LoadXmlFile(TiXmlDocument& doc, const std::string& fileName, std::string* why)
{
    std::string raw;
    if (!plat::ReadWholeFile(fileName, raw)) {
        doc.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\r') {
            text += raw[i];
        } else {
            text += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        }
    }
    return ParseXmlText(doc, text, why);
}

} // namespace gui
} // namespace zr
