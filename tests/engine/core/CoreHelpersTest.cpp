/*
 * Exercises the engine's core helpers through their return values: number parsing, case and
 * code-page conversion, formatting, path resolution and splitting, folder creation and removal,
 * file times, the app-data folder, the random generator, aspect ratios and error names. Most tests
 * run a table of inputs through one function, so each row's expectation stands next to its input.
 * Tests that touch the disk work inside a temporary folder, and they restore the working folder or
 * app-data folder they change.
 */
#include "engine/core/AspectRatio.h"
#include "engine/core/MersenneTwister.h"
#include "engine/core/Numbers.h"
#include "engine/core/Paths.h"
#include "engine/core/SystemInfo.h"
#include "engine/core/Text.h"
#include "platform/dx/DxResult.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Kivo;

TEST(KivoCommonTest, ParseIntCases)
{
    // The rows show that hex digits need a prefix ("1F" fails) and that after a minus sign only a
    // bare x marks hex ("-x10" gives -16, "-0x10" fails). A lone "0x" or "-" parses as 0.
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"1F", false, 0},
        {"-12", true, -12},
        {"-0x10", false, 0},
        {"-x10", true, -16},
        {"0x", true, 0},
        {"-", true, 0},
        {"", false, 0},
        {"12a", false, 0},
        {"0xx1", false, 0},
        {"2147483647", true, INT32_MAX},
        // Wraps in 32 bits, as stored values rely on: no undefined overflow.
        {"4294967295", true, -1},
        {"-2147483648", true, INT32_MIN},
        {"0xFFFFFFFF", true, -1},
    };
    // v starts at 99, so the rows expecting 0 show that a failed parse also writes 0 instead of
    // leaving the output alone.
    for (const Case& c : cases) {
        int32_t v = 99;
        EXPECT_EQ(ParseInt(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(KivoCommonTest, ParseDoubleCases)
{
    // A decimal point may lead or trail, but an exponent or a second point is refused.
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"-1.25", true, -1.25}, {"3.", true, 3.0}, {".5", true, 0.5},
                 {"1e3", false, 0.0},    {"", false, 0.0},  {"1.2.3", false, 0.0}};
    for (const Case& c : cases) {
        double v = 99;
        EXPECT_EQ(ParseDouble(c.text, v), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
}

TEST(KivoCommonTest, TextHelpers)
{
    EXPECT_EQ(FindNoCase("Hello World", "WORLD"), 6);
    // An empty needle matches at 0, while a miss or a needle longer than the text gives -1.
    EXPECT_EQ(FindNoCase("Hello", ""), 0);
    EXPECT_EQ(FindNoCase("", "a"), -1);
    EXPECT_EQ(FindNoCase("abc", "abcd"), -1);
    EXPECT_EQ(WithThousandsSeparators(0), "0");
    EXPECT_EQ(WithThousandsSeparators(999), "999");
    EXPECT_EQ(WithThousandsSeparators(1000), "1,000");
    EXPECT_EQ(WithThousandsSeparators(1234567), "1,234,567");
    EXPECT_EQ(WithThousandsSeparators(-1234), "-1,234");
    // The magnitude of INT32_MIN does not fit in int32_t, yet it is printed in full with
    // separators.
    EXPECT_EQ(WithThousandsSeparators(INT32_MIN), "-2,147,483,648");
    EXPECT_EQ(TrimWhitespace(" \t a b \n"), "a b");
    EXPECT_EQ(UpperCased("abC1"), "ABC1");
    EXPECT_EQ(LowerCased("ABc1"), "abc1");
    // An unmappable character becomes '?' instead of emptying the text.
    EXPECT_EQ(WideToNarrow(u"a\u4E2Db\u00E9"), "a?b\xE9");
    EXPECT_EQ(NarrowToWide("A\xE9\x80"), std::u16string(u"A\u00E9\u20AC")); // through the code page
    // Narrowing undoes widening for every byte.
    std::string all;
    for (int i = 1; i < 256; ++i)
        all += char(i);
    EXPECT_EQ(WideToNarrow(NarrowToWide(all)), all);
}

TEST(KivoCommonTest, FormatStringShortAndLong)
{
    EXPECT_EQ(FormatString("%d-%s", 42, "x"), "42-x");
    std::string big(5000, 'q');
    EXPECT_EQ(FormatString("%s!", big.c_str()), big + "!");
    std::string huge(1400000, 'z');
    // Output is capped: 1400000 characters come back as 1310720, while 5000 pass through whole.
    EXPECT_EQ(FormatString("%s", huge.c_str()).size(), 1310720u);
}

TEST(KivoCommonTest, ResolveRelativePathCases)
{
    struct Case {
        const char* path;
        const char* base;
        const char* expected;
    } cases[] = {
        {"D:\\x", "C:\\a", "D:\\x"},
        {"a/b\\c", "", "a\\b\\c"},
        {".\\a\\b", "C:\\x", "C:\\x\\a\\b"},
        {"..\\x", "..", "..\\..\\x"},
        {"..\\a\\..\\b", "C:\\x\\y", "C:\\x\\a\\..\\b"},
        {"\\a", "C:\\x", "C:\\a"},
        {"..\\x", "C:\\", "C:x"},
        {"data/file", "/home/u", "/home/u/data/file"},
        {"../up", "/home/u/", "/home/up"},
    };
    // Results use backslashes unless the base starts with '/'. A leading ".." climbs out of the
    // base (C:\x\y becomes C:\x), while a ".." later in the path is kept. A leading backslash goes
    // to the base's drive root, and climbing above "C:\" leaves "C:x".
    for (const Case& c : cases)
        EXPECT_EQ(ResolveRelativePath(c.path, c.base), c.expected) << c.path << " against " << c.base;
}

TEST(KivoCommonTest, PathPieces)
{
    // With true the extension is dropped, and only a dot in the last piece counts, so "a.b/c"
    // gives "c".
    EXPECT_EQ(FileNameOf("dir/file.txt", true), "file");
    EXPECT_EQ(FileNameOf("dir/file.txt"), "file.txt");
    EXPECT_EQ(FileNameOf("a.b/c", true), "c");
    EXPECT_EQ(FileNameOf("plain"), "plain");
    EXPECT_EQ(DirectoryOf("file"), "");
    // Either separator splits and the last one wins; with true that separator stays on the end.
    EXPECT_EQ(DirectoryOf("a\\b/c"), "a\\b");
    EXPECT_EQ(DirectoryOf("a\\b/c", true), "a\\b/");
    EXPECT_EQ(WithTrailingSlash(""), "");
    EXPECT_EQ(WithTrailingSlash("a"), "a\\");
    EXPECT_EQ(WithTrailingSlash("a", false), "a/");
    EXPECT_EQ(WithTrailingSlash("a/"), "a/");
    EXPECT_EQ(WithoutTrailingSlash("a\\"), "a");
    EXPECT_EQ(WithoutTrailingSlash("a"), "a");
}

TEST(KivoCommonTest, CurrentDirectoryCopesWithLongPaths)
{
    qvtest::TempDir tmp;
    std::string deep = tmp.Path();
    // Twelve levels of 40 letters, 'a' to 'l', add 492 characters, so the result must pass 256 and
    // end in the 'l' folder.
    for (int i = 0; i < 12; ++i)
        deep += "/" + std::string(40, char('a' + i));
    MakeDirectories(deep);
    std::string old = CurrentDirectory();
    ASSERT_EQ(::chdir(deep.c_str()), 0);
    std::string cwd = CurrentDirectory();
    ASSERT_EQ(::chdir(old.c_str()), 0);
    EXPECT_GT(cwd.size(), 256u);
    EXPECT_EQ(cwd.substr(cwd.size() - 40), std::string(40, 'l'));
}

TEST(KivoCommonTest, MakeAndDeleteTreeNeverFollowsLinks)
{
    qvtest::TempDir tmp;
    std::string keep = tmp.File("keep");
    MakeDirectories(keep);
    tmp.Write("keep/precious.txt", "x");

    std::string root = tmp.File("tree");
    // MakeDirectories takes backslashes as separators, which the slash-separated writes below rely
    // on.
    MakeDirectories(root + "\\sub\\deeper");
    tmp.Write("tree/sub/deeper/f.txt", "1");
    tmp.Write("tree/g.txt", "2");
    ASSERT_EQ(::symlink(keep.c_str(), (root + "/link").c_str()), 0);

    // The tree goes, link included, but the folder the link points to and its file stay.
    EXPECT_TRUE(DeleteTree(root));
    struct stat st;
    EXPECT_NE(::lstat(root.c_str(), &st), 0);
    EXPECT_EQ(tmp.Read("keep/precious.txt"), "x");

    EXPECT_FALSE(DeleteTree(tmp.File("missing")));
    EXPECT_FALSE(DeleteTree("a"));
    // A link given as the folder itself is not followed either.
    ASSERT_EQ(::symlink(keep.c_str(), tmp.File("alias").c_str()), 0);
    EXPECT_FALSE(DeleteTree(tmp.File("alias")));
    EXPECT_EQ(tmp.Read("keep/precious.txt"), "x");
}

TEST(KivoCommonTest, FileModifiedTimeMatchesPatterns)
{
    qvtest::TempDir tmp;
    tmp.Write("save1.dat", "a");
    EXPECT_GT(FileModifiedTime(tmp.File("save1.dat")), 1000000000);
    // The wildcard matches save1.dat despite the difference in case. No match, with or without a
    // wildcard, gives 0.
    EXPECT_GT(FileModifiedTime(tmp.File("SAVE*.dat")), 1000000000);
    EXPECT_EQ(FileModifiedTime(tmp.File("none*.dat")), 0);
    EXPECT_EQ(FileModifiedTime(tmp.File("none.dat")), 0);
}

TEST(KivoCommonTest, AppDataDirectoryGetsASeparator)
{
    std::string old = GetAppDataDirectory();
    SetAppDataDirectory("C:\\Data");
    // "C:\Data" gains a backslash, and "/tmp/x/", which already ends in a separator, is left as
    // is.
    EXPECT_EQ(GetAppDataDirectory(), "C:\\Data\\");
    SetAppDataDirectory("/tmp/x/");
    EXPECT_EQ(GetAppDataDirectory(), "/tmp/x/");
    SetAppDataDirectory(old);
}

TEST(KivoCommonTest, MersenneTwisterFollowsThePublishedDefinition)
{
    MersenneTwister a, b;
    a.Seed(0);
    b.Seed(4357);
    // Seeding with 0 must leave the same state as seeding with 4357.
    EXPECT_EQ(std::memcmp(a.mState, b.mState, sizeof a.mState), 0);
    // The reference generator's first output for seed 5489.
    MersenneTwister r;
    r.Seed(5489);
    EXPECT_EQ(r.Next(), 3499211612u);
    // Outputs 2 to 9999 are drawn and dropped, so the next call returns the 10000th.
    for (int i = 1; i < 9999; ++i)
        r.Next();
    EXPECT_EQ(r.Next(), 4123659995u); // the 10000th output
}

TEST(KivoCommonTest, AspectRatioReduces)
{
    AspectRatio r;
    EXPECT_EQ(r, AspectRatio(1, 1));
    // Set divides both sides by their greatest common divisor: 1920 and 1080 share 120, giving
    // 16:9, and 640 and 480 share 160, giving 4:3.
    r.Set(1920, 1080);
    EXPECT_EQ(r.mNumerator, 16);
    EXPECT_EQ(r.mDenominator, 9);
    r.Set(640, 480);
    EXPECT_EQ(r, AspectRatio(4, 3));
    // With one side zero the other side is the divisor, so 0:7 becomes 0:1 and 7:0 becomes 1:0.
    r.Set(0, 7);
    EXPECT_EQ(r, AspectRatio(0, 1));
    r.Set(7, 0);
    EXPECT_EQ(r.mNumerator, 1);
    EXPECT_EQ(r.mDenominator, 0);
}

TEST(KivoCommonTest, DirectXErrorNames)
{
    EXPECT_EQ(DirectXErrorName(int32_t(0x887601C2)), "DDERR_SURFACELOST");
    // A code with no name comes back as its hex digits without a prefix.
    EXPECT_EQ(DirectXErrorName(0x12345), "12345");
    EXPECT_EQ(DirectXErrorName(int32_t(0x80070057)), "DDERR_INVALIDPARAMS");
    EXPECT_EQ(DirectXErrorName(int32_t(0x8007000E)), "E_OUTOFMEMORY");
    EXPECT_EQ(DirectXErrorName(plat::DSERR_BUFFERLOST), "DSERR_BUFFERLOST");
    EXPECT_EQ(DirectXErrorName(plat::D3DERR_NOTINBEGINSTATEBLOCK), "D3DERR_NOTINBEGINSTATEBLOCK");
}
