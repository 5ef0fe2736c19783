#include "engine/app/DemoFile.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// A demo file is checked for size and signature before it is read: sparse files of many GiB
// are refused at once, never read into memory.
TEST(DemoFileLoad, OversizedOrForeignFilesAreRefusedBeforeReading)
{
    qvtest::TempDir tmp;
    Kivo::DemoFile file;
    file.productVersion = "1.03";
    file.stream.WriteBits(0x55, 8);
    struct Case {
        const char* name;
        bool demoHeader;
        uint64_t size;
    };
    const Case cases[] = {
        {"8 GiB behind a demo's header", true, uint64_t(8) << 30},
        {"just over the cap", true, Kivo::DemoFile::kMaxFileSize + 1},
        {"3 GiB of something else", false, uint64_t(3) << 30},
        {"empty", false, 0},
    };
    for (const Case& c : cases) {
        const std::string path = tmp.File("sparse.dmo");
        if (c.demoHeader)
            ASSERT_TRUE(file.Save(path));
        else
            tmp.Write("sparse.dmo", std::string(16, 'x'));
        ASSERT_EQ(::truncate(path.c_str(), off_t(c.size)), 0) << c.name;
        Kivo::DemoFile back;
        std::string error;
        EXPECT_FALSE(back.Load(path, "1.03", error)) << c.name;
        EXPECT_EQ(error, "Invalid demo file.") << c.name;
    }
    // Anything but a file at the name is no demo file.
    ASSERT_EQ(::mkdir(tmp.File("folder.dmo").c_str(), 0700), 0);
    std::string error;
    EXPECT_FALSE(file.Load(tmp.File("folder.dmo"), "1.03", error));
    EXPECT_EQ(error, "Demo file not found: " + tmp.File("folder.dmo"));
}
