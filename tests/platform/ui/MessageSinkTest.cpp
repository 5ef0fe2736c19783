#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Chars(char c, size_t n)
{
    return std::string(n, c);
}

} // namespace

TEST(MessageSink, BoxTextWrapsLongLinesAtEightyColumns)
{
    const std::string path = "/home/" + Chars('p', 30) + "/" + Chars('q', 30) + "/" + Chars('r', 30);
    // e acute (0xE9) in UTF-8, 80 and 20 times.
    const std::string e = "\xC3\xA9";
    std::string e80;
    for (int i = 0; i < 80; ++i)
        e80 += e;
    const std::string e20 = e80.substr(0, 20 * e.size());
    struct {
        std::string text, shown;
    } cases[] = {
        {"", ""},
        {"Cannot open the file.", "Cannot open the file."},
        // The text's own line breaks, blank lines, indents and blanks between words stay.
        {"first\n\n  - second  line\n", "first\n\n  - second  line\n"},
        // Exactly 80 fit; 81 break at the blank, which goes, as do several blanks there.
        {Chars('a', 40) + " " + Chars('b', 39) + " c", Chars('a', 40) + " " + Chars('b', 39) + "\nc"},
        {Chars('a', 40) + " " + Chars('b', 40), Chars('a', 40) + "\n" + Chars('b', 40)},
        {Chars('a', 80) + "   b\n" + Chars('c', 81), Chars('a', 80) + "\nb\n" + Chars('c', 80) + "\nc"},
        // A path longer than a line fills the line up to a '/' (a '\' in data paths), and the
        // sentence goes on after it.
        {"The folder " + path + " is open to other users.",
         "The folder /home/" + Chars('p', 30) + "/" + Chars('q', 30) + "/\n" + Chars('r', 30) +
             " is open to other users."},
        {"see data\\" + Chars('i', 90), "see data\\\n" + Chars('i', 80) + "\n" + Chars('i', 10)},
        // A word with no place to break is cut where the line is full, on a line of its own.
        {"see " + Chars('x', 100), "see\n" + Chars('x', 80) + "\n" + Chars('x', 20)},
        {"/" + Chars('x', 99), "/" + Chars('x', 79) + "\n" + Chars('x', 20)},
        // Columns are characters of the code page, not bytes of UTF-8: none is split.
        {Chars('\xE9', 100), e80 + "\n" + e20},
        {"\x80" + Chars('\xE9', 80), "\xE2\x82\xAC" + e80.substr(0, 79 * e.size()) + "\n" + e},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::MessageBoxText(c.text), c.shown) << c.text;

    // Standard error and the recorder get the text as it is.
    const std::string text = "The folder " + path + " is open to other users.";
    testing::internal::CaptureStderr();
    plat::ShowMessage("Message", text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Message] " + text + "\n");
    plat::MessageRecorder rec;
    plat::ShowMessage("Message", text);
    ASSERT_EQ(rec.Records().size(), 1u);
    EXPECT_EQ(rec.Records()[0].text, text);
}
