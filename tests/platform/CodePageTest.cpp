#include "platform/text/CodePage.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

TEST(CodePage, RoundTripsEveryByteThroughUtf8AndUtf16)
{
    std::string all;
    for (int i = 1; i < 256; ++i)
        all += char(i);
    EXPECT_EQ(plat::Utf8ToCodePage(plat::CodePageToUtf8(all)), all);
    EXPECT_EQ(plat::Utf16ToCodePage(plat::CodePageToUtf16(all)), all);
    EXPECT_EQ(plat::CodePageToUtf8("\x80"), "\xE2\x82\xAC"); // euro sign
}

TEST(CodePage, UnmappableAndMalformedBecomeQuestionMarks)
{
    struct Case {
        const char* utf8;
        const char* narrow;
    } cases[] = {
        {"a\xE4\xB8\xAD"
         "b",
         "a?b"},           // a character the code page lacks
        {"\xC3", "?"},     // cut short at the end
        {"\xE2\x82", "?"}, // cut short: one mark for the whole stretch
        {"\xE2\x82"
         "x",
         "?x"}, // cut short before an ordinary character
        {"\xFF"
         "x",
         "?x"},                               // never a lead byte
        {"\x80\x80", "??"},                   // stray continuation bytes
        {"\xC0\xAF", "?"},                    // overlong '/'
        {"\xED\xA0\x80", "?"},                // an encoded surrogate
        {"\xF0\x9F\x98\x80!", "?!"},          // beyond the 16-bit plane
        {"\xC3\xA9\xE2\x82\xAC", "\xE9\x80"}, // e acute and the euro sign
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::Utf8ToCodePage(c.utf8), c.narrow) << c.utf8;
    EXPECT_EQ(plat::Utf16ToCodePage(u"\u4E2D!"), "?!");
    EXPECT_EQ(plat::Utf16ToCodePage(std::u16string(1, char16_t(0xD800)) + u"x"), "?x"); // lone surrogate
}

TEST(CodePage, TablesComeFromTheNamedCodePage)
{
    // The five bytes Windows-1252 leaves unassigned stand for themselves.
    EXPECT_EQ(plat::CodePageToUnicode(0x81), char32_t(0x81));
    EXPECT_EQ(plat::UnicodeToCodePage(0x81), '\x81');
    EXPECT_EQ(plat::UnicodeToCodePage(0x20AC), '\x80');

    const plat::CodePage cyrillic("WINDOWS-1251");
    EXPECT_EQ(cyrillic.ToUnicode(0xC0), char32_t(0x0410));
    EXPECT_EQ(cyrillic.FromUnicode(0x0410), '\xC0');
    EXPECT_EQ(cyrillic.FromUnicode(0x00E9), '?'); // no e acute there
    EXPECT_EQ(cyrillic.ToUnicode('A'), char32_t('A'));
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(cyrillic.FromUnicode(cyrillic.ToUnicode(static_cast<unsigned char>(b))), char(b)) << b;

    // A name the system does not know falls back to Windows-1252.
    const plat::CodePage unknown("NO-SUCH-CODE-PAGE");
    EXPECT_EQ(unknown.ToUnicode(0x80), char32_t(0x20AC));
    EXPECT_EQ(unknown.ToUnicode(0x9F), char32_t(0x0178));
}

TEST(MessageSink, RecorderTakesMessagesAndAnswers)
{
    plat::MessageRecorder rec;
    EXPECT_EQ(plat::ShowMessage("Error!", "bad", plat::kMbIconError), plat::kIdOk);
    EXPECT_EQ(plat::ShowMessage("Q", "sure?", plat::kMbYesNo), plat::kIdYes);
    rec.SetAnswer(plat::kIdNo);
    EXPECT_EQ(plat::ShowMessage("Q", "sure?", plat::kMbYesNo), plat::kIdNo);
    ASSERT_EQ(rec.Records().size(), 3u);
    EXPECT_EQ(rec.Records()[0].caption, "Error!");
    EXPECT_EQ(rec.Records()[0].text, "bad");
}
