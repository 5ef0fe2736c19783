/*
 * Tests the data-file check: the CRC function, the reading of the checksum list, and the pass or
 * fail of a whole properties folder against that list. The folder tests write files into scratch
 * game folders and record message boxes. A failure must show exactly one "Error!" box with the
 * shared message. Each failed file check prints one line to standard output, without a trailing
 * newline.
 */
#include "game/app/DataFileCheck.h"

#include "game/GameTestSupport.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

uint32_t Crc(const std::string& s)
{
    return kx::DataCrc32(s.size(), s.data());
}

TEST(DataFileCheck, CrcStartsAtZeroWithoutFinalInversion)
{
    // The CRC starts from zero with no final inversion, so empty input and a single zero byte both
    // give 0.
    EXPECT_EQ(Crc("abc"), 0xCA6598D0u);
    EXPECT_EQ(Crc(""), 0u);
    EXPECT_EQ(Crc(std::string(1, '\0')), 0u); // a zero byte leaves a zero state
}

TEST(DataFileCheck, ChecksumListReadsSectionCrcOnly)
{
    // Only the section named CRC counts; its name is matched after trimming and without regard to
    // case. Keys are trimmed and lowercased, the first duplicate wins, a line with no '=' is
    // dropped, and the next section ends the list.
    const auto crcs = kx::ParseChecksumList("; list\r\n[other]\nshapes.xml=5\n[ CRC ]\r\n"
                                            " Shapes.XML = 3400000000 \r\nneg.xml=-1\nshapes.xml=9\nbad line\n"
                                            "[next]\nlate.xml=4\n");
    EXPECT_EQ(crcs.size(), 2u);
    EXPECT_EQ(crcs.at("shapes.xml"), 3400000000u); // written unsigned; the first key counts
    EXPECT_EQ(crcs.at("neg.xml"), 0xFFFFFFFFu);    // written as the negative 32-bit value
}

class DataFolderCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir("properties", 0755);
        ::mkdir("properties/sub", 0755);
        // The list written below names only shapes.xml, so passing needs the Strings.XML and
        // sub/inner.xml files to be skipped by the check.
        folders.Write("properties/shapes.xml", "<data/>");
        folders.Write("properties/Strings.XML", "never checked");
        folders.Write("properties/sub/inner.xml", "never checked either");
        folders.Write("properties/empty.xml", "");
    }
    void WriteList(uint32_t shapesCrc)
    {
        folders.Write("xml.sig", "[crc]\nshapes.xml=" + std::to_string(shapesCrc) + "\n");
    }
    qvtest::GameFolders folders;
    plat::MessageRecorder messages;
};

TEST_F(DataFolderCheck, MatchingFilesPass)
{
    WriteList(Crc("<data/>"));
    EXPECT_TRUE(kx::CheckDataFiles("xml.sig")); // the empty file needs no key: its CRC is 0
    EXPECT_TRUE(messages.Records().empty());
}

TEST_F(DataFolderCheck, ChangedExtraOrUnlistedFilesStopTheGame)
{
    struct Case {
        const char* what;
        const char* file;
        const char* bytes;
        bool listed;
    } cases[] = {
        {"one byte changed", "properties/shapes.xml", "<dat4/>", true},
        {"a file the list does not name", "properties/extra.xml", "x", true},
        {"no list at all", "properties/shapes.xml", "<data/>", false},
    };
    for (const Case& c : cases) {
        // Called again so each case starts from the unchanged files; the first case overwrites
        // shapes.xml, and the remove at the loop's end deletes it.
        SetUp();
        if (c.listed)
            WriteList(Crc("<data/>"));
        else
            std::remove("xml.sig");
        folders.Write(c.file, c.bytes);
        messages.Clear();
        EXPECT_FALSE(kx::CheckDataFiles("xml.sig")) << c.what;
        ASSERT_EQ(messages.Records().size(), 1u) << c.what;
        EXPECT_EQ(messages.Records()[0].caption, "Error!");
        EXPECT_EQ(messages.Records()[0].text, kx::kDataFilesModifiedMessage);
        std::remove(c.file);
    }
}

TEST_F(DataFolderCheck, EachFailureSaysOnStandardOutputWhatWentWrong)
{
    // A file that reads shorter than its size: the system's files of this kind say 4096 bytes
    // and give a few.
    const char kShortFile[] = "/sys/devices/system/cpu/online";
    struct stat st;
    // A file claiming 64 bytes or fewer could be read in full, which would not exercise the
    // short-read branch.
    if (::stat(kShortFile, &st) != 0 || st.st_size <= 64)
        GTEST_SKIP() << kShortFile << " is not there to be read short";
    ASSERT_EQ(::symlink(kShortFile, "properties/short.xml"), 0);
    // The symlink dangles, so opening it fails and the check reports the file as not found.
    ASSERT_EQ(::symlink("properties/nothing.xml", "properties/gone.xml"), 0);
    folders.Write("properties/shapes.xml", "<dat4/>");
    struct Case {
        const char* path;
        const char* printed;
    } cases[] = {
        {"properties\\short.xml", "crc: file \"properties\\short.xml\" was not read properly"},
        {"properties\\gone.xml", "crc: file not found \"properties\\gone.xml\""},
        {"properties\\shapes.xml", "crc: \"properties\\shapes.xml\" file crc is not valid"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(kx::FileCrcMatches(c.path, Crc("<data/>"))) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
    testing::internal::CaptureStdout();
    // The expected CRC of an empty file is 0, so it passes and prints nothing.
    EXPECT_TRUE(kx::FileCrcMatches("properties\\empty.xml", 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(DataFileCheckFolder, NoPropertiesFolderPasses)
{
    qvtest::GameFolders folders;
    plat::MessageRecorder messages;
    // With no properties folder there is nothing to check, so it passes even without a list.
    EXPECT_TRUE(kx::CheckDataFiles("xml.sig"));
    EXPECT_TRUE(messages.Records().empty());
}

} // namespace
