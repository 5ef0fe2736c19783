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
    EXPECT_EQ(plat::Utf8ToCodePage("a\xE4\xB8\xAD" "b"), "a?b"); // CJK character
    EXPECT_EQ(plat::Utf8ToCodePage("\xC3"), "?");                  // cut sequence
    EXPECT_EQ(plat::Utf8ToCodePage("\xFF" "x"), "?x");
    EXPECT_EQ(plat::Utf16ToCodePage(u"\u4E2D!"), "?!");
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
