/*
 * Tests for CXmlTables, which reads the elements under a "data" root into declared tables, one row
 * per element, filling declared columns from attributes or their defaults. The tests also cover
 * the DataText helpers for base64, UTF-8 narrowing and byte scrambling. The order of use is to
 * declare tables and columns, then Load or LoadFromMemory, then read with RowCount, GetRow and
 * GetRowText. A failed load throws DataFileError and leaves no rows. LoadError turns that
 * exception into its message text.
 */
#include "framework/gui/CXmlTables.h"
#include "framework/gui/DataText.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

using zr::gui::CXmlTables;

namespace {

// An empty result means the load succeeded, so a test can expect "" for good input.
std::string LoadError(CXmlTables& t, const std::string& xml)
{
    try {
        t.LoadFromMemory(xml);
    } catch (const zr::gui::DataFileError& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(CXmlTables, RowsDefaultsAndConversions)
{
    qvtest::TempDir dir;
    dir.Write("d.xml",
              "<?xml version=\"1.0\"?>\n<data>\n"
              "  <shape name=\"circle\" size=\"-5\" speed=\"2.5\">round</shape>\n"
              "  <other name=\"x\"/>\n"
              "  <shape name=\"square\" extra=\"ignored\"/>\n"
              "  <b v=\"1\"/><a v=\"2\"/>\n"
              "</data>\n");
    CXmlTables t;
    t.AddTable("shape");
    t.AddColumn("shape", "name", "none");
    t.AddColumn("shape", "size", "0");
    t.AddColumn("shape", "speed", "1");
    t.AddTable("b");
    t.AddColumn("b", "v", "");
    t.AddTable("a");
    t.AddColumn("a", "v", "");
    t.AddColumn("undeclared", "v", "");
    EXPECT_EQ(t.RowCount("shape"), 0);
    t.Load(dir.File("d.xml"));
    // Only elements named like a declared table become rows, so "other" is skipped.
    ASSERT_EQ(t.RowCount("shape"), 2);
    EXPECT_EQ(t.RowCount("other"), 0);
    EXPECT_EQ(t.RowCount("undeclared"), 0);

    std::string name;
    unsigned size = 1;
    int isize = 1;
    double speed = 0;
    EXPECT_EQ(t.GetRow("shape", 0, name, size, speed), 3);
    EXPECT_EQ(name, "circle");
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(speed, 2.5);
    EXPECT_EQ(t.GetRowText("shape", 0), "round");
    EXPECT_EQ(t.GetRow("shape", 1, name, isize), 2);
    EXPECT_EQ(name, "square");
    // "square" has no size attribute, so the column default "0" is used.
    EXPECT_EQ(isize, 0);
    EXPECT_EQ(t.GetRowText("shape", 1), "");
    std::string a, b, c, d;
    EXPECT_EQ(t.GetRow("shape", 1, a, b, c, d), 3);
    EXPECT_EQ(c, "1");
    // Row indexes outside 0..RowCount-1, including negative ones, fill nothing and return 0.
    EXPECT_EQ(t.GetRow("shape", 2, a), 0);
    EXPECT_EQ(t.GetRow("shape", -1, a), 0);
    EXPECT_EQ(t.GetRowText("shape", 9), "");
    t.GetRow("a", 0, a);
    t.GetRow("b", 0, b);
    // Each table keeps its own rows, whatever the order of declaration: a reads "2" and b reads
    // "1".
    EXPECT_EQ(a + b, "21");

    // Clear drops the rows but keeps the declarations, since reloading the same file gives 2 rows
    // again.
    EXPECT_TRUE(t.Clear());
    EXPECT_EQ(t.RowCount("shape"), 0);
    t.Load(dir.File("d.xml"));
    EXPECT_EQ(t.RowCount("shape"), 2);
}

TEST(CXmlTables, LoadErrorsLeaveNoRows)
{
    CXmlTables t;
    t.AddTable("r");
    t.LoadFromMemory("<data><r/></data>");
    EXPECT_EQ(t.RowCount("r"), 1);
    // A failed load also removes the rows of the earlier good load and marks the tables as not
    // loaded.
    EXPECT_EQ(LoadError(t, "<Data><r/></Data>"), "Unable to locate 'data' XML node");
    EXPECT_EQ(t.RowCount("r"), 0);
    EXPECT_FALSE(t.IsLoaded());
    EXPECT_EQ(LoadError(t, "<data><r></data>"), "Unable to load XML document into the parser");
    EXPECT_EQ(LoadError(t, ""), "Unable to load XML document into the parser");
    try {
        t.Load("/nonexistent/file.xml");
        FAIL();
    } catch (const zr::gui::DataFileError& e) {
        EXPECT_STREQ(e.what(), "Unable to load XML document into the parser");
    }
}

TEST(CXmlTables, MalformedTextStaysInBoundsAndLineEndsAreLf)
{
    CXmlTables t;
    t.AddTable("r");
    t.AddColumn("r", "v", "");
    // A multi-byte lead byte at the very end, before an embedded NUL, and inside a tag; nesting
    // deeper than any game file. Each is a load error, never a read past the text.
    const std::string head = "<?xml version=\"1.0\"?><data><r v=\"1\"/>";
    // The bad inputs are a truncated multi-byte sequence at the end, a lead byte before an
    // embedded NUL, a lead byte inside a tag, and 3000 open angle brackets in a row.
    for (const std::string& bad : {head + "\xF0", head + "\xE2\x82", head + "\xC3" + std::string(1, '\0') + "</data>",
                                   head + "<\xF4", std::string("<data>") + std::string(3000, '<') + "a>"}) {
        EXPECT_EQ(LoadError(t, bad), "Unable to load XML document into the parser");
        EXPECT_EQ(t.RowCount("r"), 0);
    }
    std::string deep, ok;
    for (int i = 0; i < 1200; ++i)
        deep += "<a x=\"/>\"><!-- <b> --><c/>";
    EXPECT_EQ(LoadError(t, "<data>" + deep + "</data>"), "Unable to load XML document into the parser");
    for (int i = 0; i < 50; ++i)
        ok += "<a x=\"/>\"><!-- <b> --><c/>";
    for (int i = 0; i < 50; ++i)
        ok += "</a>";
    EXPECT_EQ(LoadError(t, "<data>" + ok + "<r v=\"2\"/></data>"), "");
    EXPECT_EQ(t.RowCount("r"), 1);

    // Files are read with CR LF and lone CR made LF, as texts of rows show (with white space kept,
    // as the game runs).
    qvtest::TempDir dir;
    dir.Write("crlf.xml", "<data>\r\n<r>one\r\ntwo\rthree</r>\r\n</data>\r\n");
    // Condensing white space is a global TinyXML setting. It is switched off so the line breaks
    // survive into the row text, then switched back on for other tests.
    TiXmlBase::SetCondenseWhiteSpace(false);
    t.Load(dir.File("crlf.xml"));
    TiXmlBase::SetCondenseWhiteSpace(true);
    EXPECT_EQ(t.GetRowText("r", 0), "one\ntwo\nthree");
}

TEST(CXmlTables, ScrambledValues)
{
    auto scrambled = [](std::string s) {
        zr::gui::ScrambleBuffer(s);
        std::string out;
        for (unsigned char c : s) // as an XML character reference, since any byte may come out
            out += "&#" + std::to_string(c) + ";";
        return out;
    };
    // ScrambleByte is its own inverse for every byte value, so scrambling a scrambled value
    // restores it.
    for (int b = 0; b < 256; ++b)
        ASSERT_EQ(zr::gui::ScrambleByte(zr::gui::ScrambleByte(static_cast<unsigned char>(b))), b);
    CXmlTables t;
    t.AddTable("row");
    t.AddColumn("row", "name", "plain default");
    t.AddColumn("row", "value", "0");
    // The <crypted/> marker makes the loader unscramble attribute values. The test expects the
    // unused "value" column to keep its plain default and the element text to stay unchanged.
    t.LoadFromMemory("<data><row name=\"" + scrambled("Hello") + "\">text</row><crypted/></data>");
    std::string name, value;
    t.GetRow("row", 0, name, value);
    EXPECT_EQ(name, "Hello");
    EXPECT_EQ(value, "0");
    EXPECT_EQ(t.GetRowText("row", 0), "text");
}

TEST(DataText, Base64)
{
    const std::string text = "The quick brown fox jumps over the lazy dog, 48!";
    ASSERT_EQ(text.size(), 48u);
    std::string enc = zr::gui::Base64Encode(text);
    // 48 bytes encode to 64 characters, and a CR LF follows each 64 characters, giving 66.
    EXPECT_EQ(enc.size(), 66u);
    EXPECT_EQ(enc.substr(64), "\r\n");
    EXPECT_EQ(zr::gui::Base64Decode(enc), text);
    EXPECT_EQ(zr::gui::Base64Encode(std::string("ab")), "YWI=");
    EXPECT_EQ(zr::gui::Base64Encode(std::string("a")), "YQ==");
    std::string long100(100, 'z');
    std::string e100 = zr::gui::Base64Encode(long100);
    // For 100 bytes the first line break comes right after the first 64 characters.
    EXPECT_EQ(e100.find("\r\n"), 64u);
    EXPECT_EQ(zr::gui::Base64Decode(e100), long100);
    // Padding, blanks and breaks are skipped; one leftover character adds nothing.
    EXPECT_EQ(zr::gui::Base64Decode(" Y W\nI = = "), "ab");
    EXPECT_EQ(zr::gui::Base64Decode("YWJj"
                                    "Y"),
              "abc");
    // Cut at the first zero byte.
    EXPECT_EQ(zr::gui::Base64Decode(zr::gui::Base64Encode(std::string("ab\0cd", 5))), "ab");
}

TEST(DataText, Utf8ToAnsi)
{
    EXPECT_EQ(zr::gui::Utf8ToAnsi("plain"), "plain");
    // é becomes 0xE9 and the euro sign becomes 0x80.
    EXPECT_EQ(zr::gui::Utf8ToAnsi("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");
    EXPECT_EQ(zr::gui::Utf8ToAnsi("a\xE4\xB8\xADz"), "a?z"); // no narrow form
    EXPECT_EQ(zr::gui::Utf8ToAnsi("a\xFFz\xC3"), "a?z?");    // malformed and cut
    EXPECT_EQ(zr::gui::Utf8ToAnsi("\xC3"
                                  "b"),
              "?b");
    std::string big(10000, 'x');
    big += "\xC3\xA9";
    // Text far longer than a small buffer is converted in full, including the final two-byte
    // character.
    EXPECT_EQ(zr::gui::Utf8ToAnsi(big), std::string(10000, 'x') + "\xE9");
}
