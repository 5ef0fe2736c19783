#include "framework/gui/TemplateValues.h"

#include "engine/graphics/Color.h"

#include <gtest/gtest.h>

using Kivo::Color;
using namespace zr::gui;

TEST(TemplateValues, ParseColor)
{
    const Color start(1, 2, 3, 4);
    struct {
        const char* text;
        Color expect; // red, green, blue, alpha
    } cases[] = {
        {"xFF102030", Color(16, 32, 48, 255)},
        {"x80ABcdEf", Color(0xAB, 0xCD, 0xEF, 0x80)},
        {"xZZ10G020", Color(16, 0, 32, 0)}, // a character that is no hex digit counts as 0
        {"x1234", start},                   // too short: unchanged
        {"", start},
        {"255 10", Color(10, 2, 3, 255)}, // missing channels stay
        {"0x10 010", Color(8, 2, 3, 16)}, // hexadecimal and octal
        {"128", Color(1, 2, 3, 128)},
        {"1 2 3 4 5", Color(2, 3, 4, 1)}, // alpha first
        {"9,8", Color(1, 2, 3, 9)},       // stops at text that is no number
        {"99999999999 1", Color(1, 2, 3, 2147483647)},
        {"X10203040", start}, // only a lower-case x starts the hex form
    };
    for (const auto& c : cases) {
        Color color = start;
        ParseColor(c.text, color);
        EXPECT_EQ(color, c.expect) << c.text;
    }
}

TEST(TemplateValues, InsetsJustificationAndStreamColour)
{
    CInsets<float> in = ParseInsets("1 2");
    EXPECT_EQ(in, CInsets<float>(1, 2, 0, 0));
    EXPECT_EQ(in.left, 1);
    EXPECT_EQ(in.top, 2);
    EXPECT_EQ(ParseInsets("1.5 -2 3e1 4"), CInsets<float>(1.5f, -2, 30, 4));
    EXPECT_EQ(ParseInsets("junk"), CInsets<float>());

    struct {
        const char* text;
        int expect;
    } words[] = {{"left", -1}, {"center", 0}, {"right", 1}, {"Right", 7}, {"", 7}};
    for (const auto& w : words) {
        int j = 7;
        ParseJustification(w.text, j);
        EXPECT_EQ(j, w.expect) << w.text;
    }

    Color c(1, 2, 3, 4);
    ReadColor("200 10 x 30", c); // the stream stops at the first value that fails
    EXPECT_EQ(c, Color(10, 2, 3, 200));
    ReadColor("0x10", c); // no C prefixes in stream reading: "0" then a failure
    EXPECT_EQ(c.mAlpha, 0);
}

TEST(TemplateValues, LeadingNumbersAndScans)
{
    EXPECT_EQ(ParseLeadingInt(" -12abc"), -12);
    EXPECT_EQ(ParseLeadingInt("true"), 0);
    EXPECT_EQ(ParseLeadingInt("4294967295"), 2147483647);
    EXPECT_FLOAT_EQ(ParseLeadingFloat("2.5px"), 2.5f);
    EXPECT_EQ(ParseLeadingFloat("none"), 0.0f);
    int v[4] = {9, 9, 9, 9};
    EXPECT_EQ(ScanInts("1 0x2 03", v, 4), 3);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 3);
    EXPECT_EQ(v[3], 9);
}
