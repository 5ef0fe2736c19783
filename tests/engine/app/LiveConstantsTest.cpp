/*
 * Tests the live-constant machinery end to end. Tags that name a file, a site number and a line
 * are split apart. Literal text is parsed into strings, integers and doubles. ReparseLiveConstants
 * re-reads the source files of registered sites and stores fresh values in each site's value
 * record. Fixture sites are built at run time, checked by the tag scan and registered before a
 * reparse fills them. Messages go to a recorder so warnings and errors can be compared word for
 * word. The fixture empties the registry before and after each test, so no site leaks from one
 * test into the next.
 */
#include "engine/app/LiveConstants.h"

#include "common/TempDir.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Kivo;

namespace {

// Descriptors as use sites own them, with tags made at run time (a tag literal in the test's
// read-only data must not look like a site).
struct FixtureSites {
    // Program sites keep their value records for the whole run; these go with the test.
    ~FixtureSites()
    {
        // A value stays nullptr until a reparse fills it, and deleting nullptr does nothing, so
        // sites that were never read need no special case.
        for (auto& s : sites)
            delete s->value;
    }
    std::vector<std::unique_ptr<LiveConstantSite>> sites;
    LiveConstantSite* Add(const std::string& file, int number, int line)
    {
        sites.push_back(std::make_unique<LiveConstantSite>());
        LiveConstantSite* s = sites.back().get();
        s->state = 1;
        s->value = nullptr;
        std::string tag = std::string("KIVO") + "MODVAL" + file + std::to_string(number) + "," + std::to_string(line);
        // snprintf always ends the tag inside sizeof s->tag, whatever the length of the path.
        std::snprintf(s->tag, sizeof s->tag, "%s", tag.c_str());
        // This is an EXPECT and not an ASSERT, so a rejected tag is reported but the site is still
        // registered and the test goes on.
        EXPECT_TRUE(ScanForLiveConstantTags(s, sizeof *s));
        RegisterLiveConstantSite(s);
        return s;
    }
};

class LiveConstantsTest : public ::testing::Test {
protected:
    LiveConstantsTest()
    {
        LiveConstantRegistry().clear();
        LiveConstantLastChangeTime() = 1; // the program image was scanned already
    }
    ~LiveConstantsTest() override { LiveConstantRegistry().clear(); }
    qvtest::TempDir tmp;
    plat::MessageRecorder messages;
};

} // namespace

// The number and line are read from the right. Digits after the last comma give the line, and
// digits just before the comma give the number. What is left is the file, so "c:\\x.h12,7" yields
// "c:\x.h", 12 and 7. A tag fails with no comma ("file.cpp"), with an empty file ("123,45") or
// with no number digits ("a.cpp,5").
TEST_F(LiveConstantsTest, TagsSplitFromTheRight)
{
    struct Case {
        const char* tag;
        bool ok;
        const char* file;
        int number, line;
    } cases[] = {
        {"src/game/Board.cpp3,40", true, "src/game/Board.cpp", 3, 40},
        {"c:\\x.h12,7", true, "c:\\x.h", 12, 7},
        {"file.cpp", false, "", 0, 0},
        {"123,45", false, "", 0, 0},
        {"a.cpp,5", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        std::string tag = c.tag;
        int32_t number = 0, line = 0;
        EXPECT_EQ(SplitLiveConstantTag(tag, number, line), c.ok) << c.tag;
        if (c.ok) {
            EXPECT_EQ(tag, c.file);
            EXPECT_EQ(number, c.number);
            EXPECT_EQ(line, c.line);
        }
    }
}

TEST_F(LiveConstantsTest, LiteralParsers)
{
    std::string s;
    EXPECT_TRUE(ParseLiveConstantString("\"a\\tb\\\"\\\\\\n\")", s));
    EXPECT_EQ(s, "a\tb\"\\\n");
    EXPECT_FALSE(ParseLiveConstantString("\"a\\qb\")", s));
    EXPECT_FALSE(ParseLiveConstantString("\"open", s));
    EXPECT_FALSE(ParseLiveConstantString("12)", s));

    LiveConstantNames()["SPEED"] = 250;
    // Accepted integers are decimal, hex with 0x or 0X in either case, "-x10" as negative hex
    // (-16), plain negatives, and names looked up in LiveConstantNames. Each one must end right at
    // ')'.
    const std::pair<const char*, int32_t> ints[] = {{"12)", 12},    {"0x10)", 16}, {"-x10)", -16},
                                                    {"0XfF)", 255}, {"-7)", -7},   {"SPEED)", 250}};
    for (const auto& c : ints) {
        int32_t v = 1;
        EXPECT_TRUE(ParseLiveConstantInt(c.first, v)) << c.first;
        EXPECT_EQ(v, c.second) << c.first;
    }
    // The rejects are "-0x10", a fraction, a missing ')', an unknown name and a space before ')'.
    // Each failure leaves v at 0, not at its old 1.
    for (const char* bad : {"-0x10)", "1.5)", "12", "UNKNOWN)", "12 )"}) {
        int32_t v = 1;
        EXPECT_FALSE(ParseLiveConstantInt(bad, v)) << bad;
        EXPECT_EQ(v, 0);
    }
    LiveConstantNames().erase("SPEED");

    // One trailing f is allowed and an integer parses as a double, but "ff" and "-0x10" are
    // refused.
    const std::pair<const char*, double> doubles[] = {{"1.5)", 1.5}, {"1.5f)", 1.5}, {"-0.25)", -0.25}, {"3)", 3.0}};
    for (const auto& c : doubles) {
        double v = 9;
        EXPECT_TRUE(ParseLiveConstantDouble(c.first, v)) << c.first;
        EXPECT_DOUBLE_EQ(v, c.second) << c.first;
    }
    double v = 9;
    EXPECT_FALSE(ParseLiveConstantDouble("-0x10)", v));
    EXPECT_FALSE(ParseLiveConstantDouble("1.5ff)", v));
}

TEST_F(LiveConstantsTest, ReparseStoresTheLiteralsOfASourceFixture)
{
    tmp.Write("fixture.cpp",
              "// live values\n"
              "int a = KIVO_M(12);\n"
              "const char* s = KIVO_M(\"a\\tb\");\n"
              "double d = KIVO_M(1.5f) + AM(5) + MM(6) + KIVO_M2(0x10) + KIVO_M3(-x10) + KIVO_M(4);\n"
              "/* KIVO_M(99) inside a comment\n"
              "   still inside */ int e = KIVO_M(-2);\n"
              "// KIVO_M(77) \\\n"
              "KIVO_M(78) continues the comment\n"
              "std::string q = \"KIVO_M(55)\"; int f = KIVO_M(8);\n"
              "M(5) starts the line\n");
    const std::string file = tmp.File("fixture.cpp");
    FixtureSites f;
    LiveConstantSite* a = f.Add(file, 1, 2);
    LiveConstantSite* text = f.Add(file, 2, 3);
    LiveConstantSite* d1 = f.Add(file, 3, 4);
    LiveConstantSite* d2 = f.Add(file, 4, 4);
    LiveConstantSite* d3 = f.Add(file, 5, 4);
    LiveConstantSite* e = f.Add(file, 6, 6);
    // Some sites are expected to stay unmodified: the one whose KIVO_M lies in a comment continued
    // by a trailing backslash, and the one whose line begins with a bare M(.
    LiveConstantSite* comment = f.Add(file, 7, 8);
    LiveConstantSite* q = f.Add(file, 8, 9);
    LiveConstantSite* first = f.Add(file, 9, 10);

    EXPECT_TRUE(ReparseLiveConstants());
    EXPECT_TRUE(messages.Records().empty());
    EXPECT_TRUE(a->value->modified);
    EXPECT_EQ(a->value->intValue, 12);
    // Only the field of the literal's own kind is set; the other fields keep zero and the empty
    // string.
    EXPECT_EQ(a->value->numberValue, 0.0);
    EXPECT_EQ(a->value->textValue, "");
    EXPECT_EQ(text->value->textValue, "a\tb");
    EXPECT_EQ(d1->value->numberValue, 1.5);
    EXPECT_EQ(d2->value->intValue, 16);
    EXPECT_EQ(d3->value->intValue, -16);
    EXPECT_EQ(e->value->intValue, -2);
    EXPECT_FALSE(comment->value->modified);
    EXPECT_EQ(q->value->intValue, 8);
    EXPECT_FALSE(first->value->modified);
    // LiveConstantRead gives the reparsed value for a modified record and the passed default
    // otherwise. So 3 turns into 12, while the unmodified site returns its own 7.
    EXPECT_EQ(LiveConstantRead(3, *a->value), 12);
    EXPECT_STREQ(LiveConstantRead("x", *text->value), "a\tb");
    EXPECT_EQ(LiveConstantRead(7, *first->value), 7);

    // Nothing newer: the values are read again all the same, with a warning naming the files.
    LiveConstantLastChangeTime() = INT64_MAX / 2;
    EXPECT_FALSE(ReparseLiveConstants());
    ASSERT_EQ(messages.Records().size(), 1u);
    EXPECT_EQ(messages.Records()[0].caption, "MODVAL WARNING!");
    // The warning lists each parsed file after "\r\n  ".
    EXPECT_EQ(messages.Records()[0].text, "WARNING: No file changes detected.  Files parsed: \r\n  " + file);
}

// Each case writes one bad file and registers one site in it. Parse errors name the file and the
// line where reading stopped, under the caption "MODVAL ERROR". A file that cannot be opened gets
// "MODVAL ERROR!" instead.
TEST_F(LiveConstantsTest, ReparseReportsItsErrors)
{
    struct Case {
        const char* source;
        int line;
        const char* message;
    } cases[] = {
        {"int x;\nint y = KIVO_M(-0x10);\n", 2, "ERROR in %s on line 2.  Parsing Error."},
        {"int x;\n/* open\n\n", 3, "ERROR in %s on line 3: Error parsing c comment"},
        {"const char* s = \"open;\nint y;\n", 1, "ERROR in %s on line 1: Error parsing quotes"},
        {"int x; // ends \\\n", 1, "ERROR in %s on line 1: Error parsing c++ comment"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "bad" + std::to_string(n++) + ".cpp";
        tmp.Write(name, c.source);
        const std::string file = tmp.File(name);
        // The registry is emptied for each case, so files from earlier cases are not read again
        // and add no messages of their own.
        LiveConstantRegistry().clear();
        FixtureSites f;
        f.Add(file, 1, 2);
        messages.Clear();
        EXPECT_FALSE(ReparseLiveConstants()) << c.source;
        ASSERT_EQ(messages.Records().size(), 1u) << c.source;
        char expected[1024];
        // The %s in each template is filled with the fixture file's path.
        std::snprintf(expected, sizeof expected, c.message, file.c_str());
        EXPECT_EQ(messages.Records()[0].text, expected);
        EXPECT_EQ(messages.Records()[0].caption, "MODVAL ERROR");
    }
    LiveConstantRegistry().clear();
    FixtureSites f;
    f.Add(tmp.File("missing.cpp"), 1, 1);
    messages.Clear();
    EXPECT_FALSE(ReparseLiveConstants());
    ASSERT_EQ(messages.Records().size(), 1u);
    EXPECT_EQ(messages.Records()[0].caption, "MODVAL ERROR!");
    EXPECT_EQ(messages.Records()[0].text, "ERROR: Unable to open " + tmp.File("missing.cpp") + " for reparsing.");
}

// A real use site of this program: found by the image scan, re-read from this very file.
TEST_F(LiveConstantsTest, UseSitesOfTheProgramAreFoundInItsImage)
{
    // Unlike the fixture's 1, a last change time of 0 lets the reparse find this test's own sites
    // in the program image.
    LiveConstantLastChangeTime() = 0;
    // The site found below must carry the line of the KIVO_M use.
    const int useLine = __LINE__ + 1; // the line of the use site below
    int value = KIVO_M(41) + 1;
    EXPECT_EQ(value, 42);
    // The first evaluation marked this file in use; a repeated run in one process finds the site
    // registered already, so the mark is made again here.
    LiveConstantRegistry()[__FILE__].inUse = true;
    ReparseLiveConstants();
    const LiveConstantFile& entry = LiveConstantRegistry()[__FILE__];
    const LiveConstantSite* site = nullptr;
    // Each entry in sites pairs a site pointer with its line, so the use is found by its line.
    for (const auto& s : entry.sites)
        if (s.second.second == useLine)
            site = s.second.first;
    ASSERT_NE(site, nullptr);
    ASSERT_NE(site->value, nullptr);
    EXPECT_TRUE(site->value->modified);
    EXPECT_EQ(site->value->intValue, 41);
    // This site was never read by a reparse, so it yields its default of 5.
    EXPECT_EQ(KIVO_LIVE_SITE(5, 999), 5); // another site, not yet read by a reparse
}
