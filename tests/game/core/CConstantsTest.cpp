/*
 * Tests CConstants, which loads group/name/value rows from XML into a store of string groups and
 * calls a callback per group after each load. A later row or file overwrites only the values it
 * names. Files that are missing, have no data root or are truncated change nothing and call no
 * callback. Reading a missing value inserts it as an empty string, and GetColor parses alpha, red,
 * green and blue from one value.
 */
#include "game/core/CConstants.h"

#include "game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Callback names in call order, cleared in SetUp so each test sees only its own loads.
std::vector<std::string> gCalls;
// Reset to -1 in SetUp so a 0 proves the stripes callback ran and parsed its value.
float gUpSpeed = -1;

void StripesCallback(kx::CConstants::Group& values)
{
    gCalls.push_back("stripes");
    // atof reads no leading digits in "abc", so it yields 0 rather than failing.
    gUpSpeed = static_cast<float>(std::atof(values["up_speed"].c_str()));
}
void DiscardCallback(kx::CConstants::Group&)
{
    gCalls.push_back("discard");
}
void OtherDiscardCallback(kx::CConstants::Group&)
{
    gCalls.push_back("second discard");
}

std::string Rows(const std::string& rows)
{
    return "<data>" + rows + "</data>";
}

class ConstantsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCalls.clear();
        gUpSpeed = -1;
        store.RegisterGroupCallback("stripes", &StripesCallback);
        store.RegisterGroupCallback("discard", &DiscardCallback);
        // The test expects only "discard" in gCalls and never "second discard", so only the first
        // callback for a group is kept.
        store.RegisterGroupCallback("discard", &OtherDiscardCallback); // ignored: the group has one
    }
    qvtest::GameFolders folders;
    kx::CConstants store;
};

TEST_F(ConstantsTest, LoadsAddOverEarlierValuesAndRunEveryCallbackInGroupOrder)
{
    folders.Write("a.xml",
                  Rows(R"(<constant group="stripes" name="up_speed" value="abc"/>)"
                       R"(<constant group="discard" name="glow_time" value="1.5"/>)"
                       R"(<constant group="discard" name="glow_time" value="2.5"/>)"
                       R"(<constant group="look" name="tint" value="x"/>)"));
    store.Load("a.xml");
    // Each group with a callback runs once per load, though "discard" has two rows; "look" has no
    // callback and adds nothing.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"discard", "stripes"}));
    EXPECT_EQ(gUpSpeed, 0.0f);                                 // letters only read as 0
    EXPECT_EQ(store.GetString("discard", "glow_time"), "2.5"); // the later row wins

    // A second file holding one value keeps the others and runs every callback again.
    folders.Write("b.xml", Rows(R"(<constant group="discard" name="glow_time" value="7"/>)"));
    store.Load("b.xml");
    // b.xml touches only "discard", yet both callbacks run again: 2 from a.xml plus 2 more.
    EXPECT_EQ(gCalls.size(), 4u);
    EXPECT_EQ(store.GetNumber("discard", "glow_time"), 7.0f);
    EXPECT_EQ(store.GetString("look", "tint"), "x");
    EXPECT_EQ(store.GetString("stripes", "up_speed"), "abc");
}

TEST_F(ConstantsTest, UnreadableFilesChangeNothingAndRunNoCallback)
{
    folders.Write("a.xml", Rows(R"(<constant group="g" name="n" value="1"/>)"));
    store.Load("a.xml");
    gCalls.clear();
    folders.Write("nodata.xml", "<rows><data/></rows>");
    folders.Write("broken.xml", "<data><constant");
    // A missing file, a root other than data and cut-off XML must each leave "n" at its earlier
    // "1".
    for (const char* file : {"missing.xml", "nodata.xml", "broken.xml"}) {
        store.Load(file);
        EXPECT_TRUE(gCalls.empty()) << file;
        EXPECT_EQ(store.GetString("g", "n"), "1") << file;
    }
}

TEST_F(ConstantsTest, LookupsOfMissingValuesCreateThemEmpty)
{
    EXPECT_EQ(store.GetNumber("nowhere", "speed"), 0.0f);
    // GetNumber on an absent name inserts it empty, so the group now holds exactly that one key.
    ASSERT_EQ(store.GetGroup("nowhere").size(), 1u);
    EXPECT_EQ(store.GetGroup("nowhere").at("speed"), "");
}

TEST(ConstantColor, ReadsAlphaRedGreenBlueKeepingWhatIsMissing)
{
    struct Case {
        const char* text;
        Kivo::Color expected;
    } cases[] = {
        {"255 10 20 30", Kivo::Color(10, 20, 30, 255)},
        {"128 10 20", Kivo::Color(10, 20, 0, 128)},      // blue keeps a new colour's 0
        {"", Kivo::Color(0, 0, 0, 255)},                 // nothing read: opaque black
        {"7 x 9 9", Kivo::Color(0, 0, 0, 7)},            // the first failure ends the reading
        {"  -1 300 2 3 99", Kivo::Color(300, 2, 3, -1)}, // taken as written, extra ignored
    };
    kx::CConstants store;
    for (const Case& c : cases) {
        // GetGroup hands back a writable group, so each case overwrites the same value before
        // GetColor parses it.
        store.GetGroup("c")["v"] = c.text;
        EXPECT_EQ(store.GetColor("c", "v"), c.expected) << c.text;
    }
}

} // namespace
