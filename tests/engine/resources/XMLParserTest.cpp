/*
 * Checks the XML parser by writing bytes to a temporary file, reading every element and flattening
 * the result into one string that each case compares with an expected string. Render prints each
 * element as a type letter and value, an instruction's text in brackets, and attributes as
 * key=value pairs from the map followed by the keys of the order list. If the parser failed,
 * Render then appends its error and line. The tests cover tags, attributes and text, the section
 * path, nesting and path bounds, entity decoding, several input encodings, broken encodings and
 * reading a file out of a pak archive through gPakInterface.
 */
#include "engine/resources/XMLParser.h"

#include "engine/core/PakInterface.h"
#include "engine/resources/PakWriter.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

using Kivo::XMLElement;
using Kivo::XMLElementType;
using Kivo::XMLParser;

namespace {

// Maps each element type to the one letter used in rendered output; any other value prints as '?'.
const char* TypeName(XMLElementType t)
{
    switch (t) {
    case XMLElementType::Start: return "S";
    case XMLElementType::End: return "E";
    case XMLElementType::Text: return "T";
    case XMLElementType::Instruction: return "I";
    default: return "?";
    }
}

// Every element of a file in one line: "S:a{x=1,x} E:a", then the error with its line.
std::string Render(const std::string& path)
{
    XMLParser p;
    if (!p.Open(path))
        return "OPEN:" + p.GetErrorMessage() + "@" + std::to_string(p.GetLineNumber());
    std::string out;
    XMLElement e;
    while (p.ReadElement(&e)) {
        if (!out.empty())
            out += ' ';
        out += std::string(TypeName(e.mType)) + ":" + e.mValue;
        if (e.mType == XMLElementType::Instruction)
            out += "[" + e.mInstruction + "]";
        if (!e.mAttributes.empty()) {
            out += "{";
            for (auto& [k, v] : e.mAttributes)
                out += k + "=" + v + ",";
            // Order keys are joined with no separator, so a key listed twice shows doubled, as in
            // the expected 'xx' for <a x="1"/>.
            for (auto& k : e.mAttributeOrder)
                out += k;
            out += "}";
        }
    }
    // The error follows whatever elements were read before it; with none read the leading space
    // remains, which is why the error-only expectations start with ' ERR:'.
    if (p.Failed())
        out += " ERR:" + p.GetErrorMessage() + "@" + std::to_string(p.GetLineNumber());
    return out;
}

std::string Utf16(const std::u16string& s, bool bigEndian)
{
    // The byte-order mark comes first, then each 16-bit unit in the chosen order; U+010D becomes
    // 0D 01 little-endian and 01 0D big-endian.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : s) {
        char lo = char(c & 0xFF), hi = char(c >> 8);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

struct XmlFixture : ::testing::Test {
    qvtest::TempDir dir;
    // Every call overwrites the same t.xml, so the cases of one test run one after another on one
    // file.
    std::string Parse(const std::string& bytes)
    {
        dir.Write("t.xml", bytes);
        return Render(dir.File("t.xml"));
    }
};

} // namespace

TEST_F(XmlFixture, ElementsAttributesAndText)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<a/>", "S:a E:a"},
        {"<a x=\"1\"/>", "S:a{x=1,xx} E:a"},
        {"<a x=\"1\" />", "S:a{x=1,x} E:a"},
        {"<a p=\"dir/\">", "S:a{p=dir,pp} E:a"},
        {"<a x>", "S:a{x=,x}"},
        {"<a x='1'></a>", "S:a{x='1',x} E:a"},
        {"<a u=\"q=r\" v=\"&lt;&amp;\"></a>", "S:a{u=q=r,v=<&,uv} E:a"},
        {"<a>  two    words  </a>", "S:a T:two words E:a"},
        {"<a>say \"<hi>\" now</a>", "S:a T:say \"<hi>\" now E:a"},
        {"<?xml version=\"1.0\"?><r/>", "I:xml[ version=\"1.0\"] S:r E:r"},
        {"<!-- note --><r/>", "S:r E:r"},
        {"<!--note--><r/>", "S:!--note-- S:r E:r"},
        {"<r>\n<b>x</b>\n</r>", "S:r S:b T:x E:b E:r"},
        {"  \n\t ", ""},
        {"</a>", " ERR:Unexpected End@1"},
        {"<a>\n<c>\n</b>", "S:a S:c ERR:End 'b' Doesn't Match Start 'c'@3"},
        {"<a x=\"1\"", " ERR:Unexpected End of File@1"},
        {"<a <b>", " ERR:Unexpected '<'@1"},
        {"<a>x></a>", "S:a ERR:Unexpected '>'@1"},
        {"<a>\n\x01</a>", "S:a ERR:Illegal Character@2"},
        {"<a>\"x\x01\"</a>", "S:a T:\"x\x01\" E:a"},
    };
    for (auto& c : cases)
        EXPECT_EQ(Parse(c.in), c.out) << c.in;
}

TEST_F(XmlFixture, SectionPathFollowsOpenTags)
{
    dir.Write("s.xml", "<a><b><c/></b>t</a>");
    XMLParser p;
    ASSERT_TRUE(p.Open(dir.File("s.xml")));
    XMLElement e;
    std::vector<std::string> sections;
    while (p.ReadElement(&e))
        sections.push_back(e.mSection);
    // Start tags carry their parents' path, end tags the path including themselves and text its
    // enclosing tag's path: the empty tag c reads as S:c at a/b and E:c at a/b/c.
    EXPECT_EQ(sections, (std::vector<std::string>{"", "a", "a/b", "a/b/c", "a/b", "a", "a"}));
}

TEST_F(XmlFixture, NestingAndSectionPathAreBounded)
{
    // Every element copies the path of open tags, so a deep or long path is refused where it
    // grows past the bound, on the line of the tag that does it.
    auto deep = [](size_t levels, const std::string& name) {
        std::string open, close;
        for (size_t i = 0; i < levels; ++i) {
            open += "<" + name + ">\n";
            close = "</" + name + ">" + close;
        }
        return open + "<leaf/>" + close;
    };
    const size_t limit = XMLParser::kMaxNesting;
    // limit - 1 nested tags plus the leaf reach exactly kMaxNesting levels, which must parse
    // without error.
    std::string ok = Parse(deep(limit - 1, "a"));
    EXPECT_EQ(ok.find("ERR"), std::string::npos) << ok.substr(ok.size() - 80);
    auto error = [](const std::string& rendered) { return rendered.substr(rendered.rfind(" ERR:")); };
    // Each open tag sits on its own line, so the tag that would make limit + 1 levels is on line
    // limit + 1, the line the error reports.
    EXPECT_EQ(error(Parse(deep(2 * limit, "a"))), " ERR:Nesting Too Deep@" + std::to_string(limit + 1));
    const std::string longName(XMLParser::kMaxSectionLength / 4 - 1, 'n'); // four fit, with their "/"
    EXPECT_EQ(error(Parse(deep(8, longName))), " ERR:Nesting Too Deep@5");

    // Depth counts back down: many shallow siblings are fine, and an empty tag's faked end tag
    // closes its level.
    std::string wide = "<r>";
    for (size_t i = 0; i < 2 * limit; ++i)
        wide += "<a><b/></a>";
    EXPECT_EQ(Parse(wide + "</r>").find("ERR"), std::string::npos);
}

TEST(XmlEntities, DecodeTable)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"&lt;&amp;&gt;&quot;&apos;&nbsp;&cr;", "<&>\"' \n"},
        {"&unknown;", "&"},
        {"A&B;C", "A&C"},
        {"&#65;", "&"},
        {"a & b", "a & b"},
        {"tail&", "tail&"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Kivo::DecodeXMLEntities(std::string(c.in)), c.out) << c.in;
        // Each byte is widened to one char16_t, which keeps the same characters only because every
        // input here is ASCII.
        std::u16string w(c.in, c.in + std::char_traits<char>::length(c.in));
        std::string n = c.out;
        EXPECT_EQ(Kivo::DecodeXMLEntities(w), std::u16string(n.begin(), n.end())) << c.in;
    }
}

TEST_F(XmlFixture, EncodingsReadAlike)
{
    // All four inputs must render the same bytes: é and € as the single bytes E9 and 80, č, which
    // has no such byte, as '?', and the CR LF pairs as whitespace that collapses into the text.
    const std::u16string doc = u"<r k=\"\u00e9\u20ac\">\r\n caf\u00e9 \u010d</r>\r\n";
    const std::string expect = "S:r{k=\xe9\x80,k} T:caf\xe9 ? E:r";
    std::string narrow = "<r k=\"\xe9\x80\">\r\n caf\xe9 ?</r>\r\n";
    EXPECT_EQ(Parse(narrow), expect);
    EXPECT_EQ(Parse("\xEF\xBB\xBF<r k=\"\xC3\xA9\xE2\x82\xAC\">\r\n caf\xC3\xA9 \xC4\x8D</r>\r\n"), expect);
    // U+010D is 0D 01 in little-endian UTF-16: its carriage-return byte must stay in the unit.
    EXPECT_EQ(Parse(Utf16(doc, false)), expect);
    EXPECT_EQ(Parse(Utf16(doc, true)), expect);
    // A character outside the 16-bit range, written as a surrogate pair, renders as a single '?'.
    EXPECT_EQ(Parse(Utf16(u"<r>\U0001F600</r>", false)), "S:r T:? E:r");
}

TEST_F(XmlFixture, BrokenEncodingsReportIllegalCharacter)
{
    struct {
        const char* what;
        std::string bytes;
        const char* out;
    } cases[] = {
        {"utf8 bad lead", "\xEF\xBB\xBF<r/>\xFF", "S:r E:r ERR:Illegal Character@1"},
        {"utf8 overlong", "\xEF\xBB\xBF\xC0\xAF", " ERR:Illegal Character@1"},
        {"utf8 surrogate", "\xEF\xBB\xBF\xED\xA0\x80", " ERR:Illegal Character@1"},
        {"utf8 cut inside a tag", "\xEF\xBB\xBF<r\xE2\x82", " ERR:Unexpected End of File@1"},
        {"utf16 lone low surrogate", Utf16(u"<r/>", false) + std::string("\x00\xDC", 2),
         "S:r E:r ERR:Illegal Character@1"},
        {"utf16 high without low", Utf16(u"<r/>", false) + std::string("\x00\xD8\x41\x00", 4),
         "S:r E:r ERR:Illegal Character@1"},
        {"utf16 high at the end", Utf16(u"<r/>", false) + std::string("\x00\xD8", 2),
         "S:r E:r ERR:Illegal Character@1"},
    };
    for (auto& c : cases)
        EXPECT_EQ(Parse(c.bytes), c.out) << c.what;
}

TEST_F(XmlFixture, OpenFailureAndArchivedFile)
{
    XMLParser p;
    EXPECT_FALSE(p.Open(dir.File("none.xml")));
    EXPECT_EQ(p.GetLineNumber(), 0);
    EXPECT_EQ(p.GetErrorMessage(), "Unable to open file " + dir.File("none.xml"));

    PakWriter w;
    ASSERT_TRUE(w.Add("xmltest\\Doc.xml", "\xEF\xBB\xBF<r>\r\n<x a=\"1\"/></r>"));
    ASSERT_TRUE(w.Write(dir.File("x.pak")));
    ASSERT_TRUE(gPakInterface->AddArchive(dir.File("x.pak")));
    // The name was stored with a backslash and mixed case yet is found through a forward slash and
    // other case, so archive lookup as exercised here ignores case and separator style.
    EXPECT_EQ(Render("XMLTEST/doc.XML"), "S:r S:x{a=1,aa} E:x E:r");
}
