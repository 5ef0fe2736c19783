#include "platform/ui/BoxText.h"

#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fonts that draw the first 256 characters and the euro, each letter 10 pixels wide; with
// `replacement`, U+FFFD too.
plat::BoxLetters TenPixelLatin(bool replacement = false)
{
    return {[replacement](char32_t c) { return c < 0x100 || c == 0x20AC || (replacement && c == 0xFFFD); },
            [](const std::string& line) {
                int letters = 0;
                for (const char c : line)
                    letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                return letters * 10;
            }};
}

std::string Fitted(const std::string& text, const plat::BoxLetters& letters, int width = 100)
{
    bool shortened = false;
    return plat::FitBoxText(text, letters, width, shortened);
}

std::string Numbered(int from, int to)
{
    std::string lines;
    for (int i = from; i <= to; ++i)
        lines += (i > from ? "\n" : "") + std::to_string(i);
    return lines;
}

} // namespace

// What the fonts draw is drawn; a letter they do not is one stand-in, whatever it is made of; an
// accent written apart is put on its letter.
TEST(BoxText, ALetterTheFontsLackIsOneStandIn)
{
    const std::string cjk = "\xE4\xB8\xAD", emoji = "\xF0\x9F\x98\x80", fffd = "\xEF\xBF\xBD";
    // A woman and a computer, joined: one letter.
    const std::string joined = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB";
    struct {
        std::string text, shown, withReplacement;
    } const cases[] = {
        {"\xC3\x84nnchen \xC3\x98re \xE2\x82\xAC", "\xC3\x84nnchen \xC3\x98re \xE2\x82\xAC",
         "\xC3\x84nnchen \xC3\x98re \xE2\x82\xAC"},
        // Decomposed accents are composed: "Café Zoë".
        {"Cafe\xCC\x81 Zoe\xCC\x88", "Caf\xC3\xA9 Zo\xC3\xAB", "Caf\xC3\xA9 Zo\xC3\xAB"},
        {"a" + cjk + cjk + "b", "a??b", "a" + fffd + fffd + "b"},
        {"a " + emoji + " " + joined + " b", "a ? ? b", "a " + fffd + " " + fffd + " b"},
        // A letter with an accent no composed form has is one stand-in, never a lone accent.
        {"q\xCC\x83!", "?!", fffd + "!"},
        // Bytes that are no character came as U+FFFD: drawn when the fonts have it.
        {"x" + fffd, "x?", "x" + fffd},
    };
    for (const auto& c : cases) {
        bool partly = false;
        plat::FitBoxText(c.text, TenPixelLatin(), 1000, partly);
        EXPECT_EQ(partly, c.shown.find('?') != std::string::npos) << c.text << ": whether a stand-in is drawn";
        EXPECT_EQ(Fitted(c.text, TenPixelLatin(), 1000), c.shown) << c.text;
        EXPECT_EQ(Fitted(c.text, TenPixelLatin(true), 1000), c.withReplacement) << c.text;
    }
}

// A line wider than the box may be is broken at its last blank that fits, else between letters
// (an accent stays with its letter); lines that fit, blanks and indents stay as they are.
TEST(BoxText, ALineTooWideIsBrokenToFit)
{
    const std::string e = "e\xCC\x81", eAcute = "\xC3\xA9";
    std::string e15, e10, e5;
    for (int i = 0; i < 15; ++i) {
        e15 += e;
        (i < 10 ? e10 : e5) += eAcute;
    }
    struct {
        std::string text, shown;
    } const cases[] = {
        {"", ""},
        {" two  ok\n\nand a line", " two  ok\n\nand a line"},
        {"aaaa bbbb cccc", "aaaa bbbb\ncccc"},
        {"aaaa bbbbb   cccc", "aaaa bbbbb\ncccc"},
        {"  indented words", "  indented\nwords"},
        {std::string(25, 'x'), std::string(10, 'x') + "\n" + std::string(10, 'x') + "\n" + std::string(5, 'x')},
        {"ab " + std::string(12, 'y'), "ab\n" + std::string(10, 'y') + "\nyy"},
        {e15, e10 + "\n" + e5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fitted(c.text, TenPixelLatin()), c.shown) << c.text;
}

// Lines made by breaking count: past 20 the middle is left out as MessageBoxText does, a marker
// left out with it counting for its lines.
TEST(BoxText, LinesMadeByBreakingAreCountedAndTheMiddleLeftOut)
{
    bool shortened = true;
    EXPECT_EQ(plat::FitBoxText(Numbered(1, 20), TenPixelLatin(), 100, shortened), Numbered(1, 20));
    EXPECT_FALSE(shortened);
    // The first line breaks in two: 21 lines, of which "11" and the marker are left out.
    const std::string marker = "[... 100 more lines: see standard error ...]";
    const std::string a = std::string(30, 'a'), b = std::string(20, 'b');
    const std::string text = a + " " + b + "\n" + Numbered(1, 11) + "\n" + marker + "\n" + Numbered(13, 19);
    EXPECT_EQ(plat::FitBoxText(text, TenPixelLatin(), 450, shortened),
              a + "\n" + b + "\n" + Numbered(1, 10) + "\n[... 101 more lines: see standard error ...]\n" +
                  Numbered(13, 19));
    EXPECT_TRUE(shortened);
}
