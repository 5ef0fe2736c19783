/*
 * Tests for the process-wide string table: loading XML string files, expanding "$id" references
 * with FormatByStringsID, reading files flagged as UTF8 or base64, reporting load errors through
 * the message sink, and pushing reloads out to CLocalString objects. Every test goes through
 * Table(), so strings loaded by one test stay for the next. Each test therefore uses its own ids
 * (0, 12, 13; 40 to 42; 50).
 */
#include "framework/gui/CLocalString.h"
#include "framework/gui/CStringTable.h"
#include "framework/gui/DataText.h"

#include "platform/ui/MessageSink.h"
#include "common/TempDir.h"
#include "common/WaitUntil.h"

#include <gtest/gtest.h>

using zr::gui::CStringTable;

namespace {

// The table is process-wide; the first use has no strings file in the test's working folder and
// says so. Another test of the same program may have made it first (a run of the whole program).
CStringTable& Table()
{
    // A function-local static runs this lambda once, so the recorder sees only the messages raised
    // while the singleton is first built. That is at most one message: the parse error for the
    // missing start-up file.
    static CStringTable* table = [] {
        plat::MessageRecorder rec;
        CStringTable* t = &CStringTable::Instance();
        EXPECT_LE(rec.Records().size(), 1u);
        for (const plat::MessageRecord& r : rec.Records()) {
            EXPECT_EQ(r.caption, "Error");
            EXPECT_EQ(r.text, "Unable to load XML document into the parser");
        }
        return t;
    }();
    return *table;
}

} // namespace

TEST(CStringTable, ExpandsReferences)
{
    qvtest::TempDir dir;
    dir.Write("s.xml",
              "<data><string id=\"12\" text=\"Hi\"/><string id=\"0\" text=\"Zero\"/>"
              "<string id=\"13\" text=\"old\"/><string id=\"13\" text=\"new\"/></data>");
    // The cases show that "$$" gives a literal "$", and that a "$" with no digits reads as id 0
    // ("$x" gives "Zerox"). The later of two entries for id 13 wins. An unknown or overflowing id
    // expands to nothing, so "$999 ok" gives " ok".
    Table().Load(dir.File("s.xml"));
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"$12 there", "Hi there"},
        {"Cost: $$5", "Cost: $5"},
        {"ends $12", "ends Hi"},
        {"$12$12", "Hi$12"},
        {"$x", "Zerox"},
        {"$", "Zero"},
        {"$13", "new"},
        {"$999 ok", " ok"},
        {"$99999999999999999999999999 big", " big"},
        {"$$", "$"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Table().FormatByStringsID(c.in), c.out) << c.in;
    EXPECT_EQ(Table().GetString(12), "Hi");
    // Unlike formatting, GetString for a missing id returns a message text rather than an empty
    // string.
    EXPECT_EQ(Table().GetString(7), "String \"$7\" has not found!");
}

TEST(CStringTable, EncodedFilesAndErrors)
{
    qvtest::TempDir dir;
    dir.Write("u.xml",
              "<data><UTF8/><base64/><string id=\"40\" text=\"ignored\">" +
                  zr::gui::Base64Encode(std::string("caf\xC3\xA9")) + "</string></data>");
    dir.Write("b.xml",
              "<data><base64/><string id=\"41\" text=\"" + zr::gui::Base64Encode(std::string("b64")) + "\"/></data>");
    dir.Write("bad.xml", "<Data><string id=\"42\" text=\"x\"/></Data>");
    // The table is touched before the recorder exists so that its start-up message, if any, is not
    // counted below.
    Table(); // its first use records the missing start-up file
    plat::MessageRecorder rec;
    Table().Load(dir.File("u.xml"));
    Table().Load(dir.File("b.xml"));
    Table().Load(dir.File("bad.xml"));
    // With UTF8 and base64 flags, the element's base64 text replaces the text attribute, and the
    // decoded UTF-8 is narrowed, so é becomes 0xE9.
    EXPECT_EQ(Table().GetString(40), "caf\xE9");
    EXPECT_EQ(Table().GetString(41), "b64");
    // Only bad.xml reports an error, because the root name is matched case-sensitively and "Data"
    // is not "data".
    ASSERT_EQ(rec.Records().size(), 1u);
    EXPECT_EQ(rec.Records()[0].caption, "Error");
    EXPECT_EQ(rec.Records()[0].text, "Unable to locate 'data' XML node");
    EXPECT_EQ(Table().GetString(42), "String \"$42\" has not found!");
}

TEST(CStringTable, ReloadRefreshesLocalStrings)
{
    zr::gui::CFileChangesMonitor::SetPollInterval(30);
    qvtest::TempDir dir;
    dir.Write("w.xml", "<data><string id=\"50\" text=\"first\"/></data>");
    Table().Load(dir.File("w.xml"));
    zr::gui::CLocalString label("[$50]");
    zr::gui::CLocalString copy(label);
    EXPECT_EQ(label.GetText(), "[first]");
    dir.Write("w.xml", "<data><string id=\"50\" text=\"second\"/></data>");
    // WaitUntil keeps calling CheckChanges until the label reports a change, or gives up and
    // returns false.
    EXPECT_TRUE(qvtest::WaitUntil([&] { return label.IsChanged(); }, [] { Table().CheckChanges(); }));
    EXPECT_EQ(label.GetText(), "[second]");
    // The copy made before the reload is refreshed too, and the source text keeps its "$50" form.
    EXPECT_EQ(copy.GetText(), "[second]");
    EXPECT_EQ(label.GetSource(), "[$50]");
    zr::gui::CFileChangesMonitor::SetPollInterval(1000);
}
