/*
 * Checks that ParseXmlText refuses text that nests too deeply, puts too many attributes in one
 * element or has an oversized tag. A refusal sets the document's TinyXML error id and writes a
 * reason with its line. Inputs right at each limit are accepted and leave the reason untouched.
 */
#include "framework/gui/XmlDocument.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <string>

using zr::gui::ParseXmlText;

namespace {

// Builds n attributes a0, a1, and so on, each preceded by a space: Attributes(2) gives a0="1"
// a1="1".
std::string Attributes(int n, const std::string& value = "1")
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += " a" + std::to_string(i) + "=\"" + value + "\"";
    return out;
}

// Nested(2) gives <e><e></e></e>; inside <data> that is three levels, so Nested(kMaxXmlDepth - 1)
// reaches exactly kMaxXmlDepth.
std::string Nested(int levels)
{
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<e>";
        close += "</e>";
    }
    return open + close;
}

} // namespace

// Deep and wide files are refused before the library parses them (its attribute check is
// quadratic and its parse recursive), each with its own reason and line.
TEST(XmlDocument, LimitsOnNestingAttributesAndTagSize)
{
    using zr::gui::kMaxXmlAttributes;
    using zr::gui::kMaxXmlDepth;
    // The value alone fills kMaxXmlTagSize, so any tag holding it is over the limit, while the
    // same characters as element text are accepted.
    const std::string bigValue(zr::gui::kMaxXmlTagSize, 'v');
    struct Case {
        const char* name;
        std::string text;
        int code; // 0: parses
        const char* why;
    } cases[] = {
        {"deepest accepted", "<data>" + Nested(kMaxXmlDepth - 1) + "</data>", 0, ""},
        {"too deep", "<data>\n" + Nested(kMaxXmlDepth) + "</data>", TiXmlBase::TIXML_ERROR_PARSING_ELEMENT,
         "elements nested too deeply (line 2)"},
        {"most attributes", "<data><r" + Attributes(kMaxXmlAttributes) + "/></data>", 0, ""},
        {"too many attributes", "<data>\n\n<r" + Attributes(kMaxXmlAttributes + 1) + "/></data>",
         TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES, "too many attributes in one element (line 3)"},
        {"far too many attributes", "<data><r" + Attributes(20000) + "/></data>",
         TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES, "too many attributes in one element (line 1)"},
        {"'=' inside values", "<data><r" + Attributes(8, std::string(2000, '=')) + "/></data>", 0, ""},
        {"tag too large", "<data>\n<r v=\"" + bigValue + "\"/></data>", TiXmlBase::TIXML_ERROR_PARSING_ELEMENT,
         "element tag too large (line 2)"},
        {"unclosed huge tag", "<data><r v=\"" + bigValue, TiXmlBase::TIXML_ERROR_PARSING_ELEMENT,
         "element tag too large (line 1)"},
        {"large text", "<data><r>" + bigValue + bigValue + "</r></data>", 0, ""},
    };
    for (const Case& c : cases) {
        TiXmlDocument doc;
        // Preset so the accepted cases can show the reason is written only on refusal.
        std::string why = "untouched";
        const bool ok = ParseXmlText(doc, c.text, &why);
        EXPECT_EQ(ok, c.code == 0) << c.name << ": " << doc.ErrorDesc();
        if (c.code) {
            EXPECT_EQ(doc.ErrorId(), c.code) << c.name;
            EXPECT_EQ(why, c.why) << c.name;
        } else {
            EXPECT_EQ(why, "untouched") << c.name;
        }
    }
}
