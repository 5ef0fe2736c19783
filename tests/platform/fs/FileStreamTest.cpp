#include "platform/fs/FileStream.h"

#include "common/HostileFiles.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace {

// Everything left in the stream, read from where it stands.
std::string Rest(std::FILE* f)
{
    std::string bytes;
    char chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.append(chunk, n);
    return bytes;
}

} // namespace

// Each mode does what fopen's does, on the file the case-insensitive lookup finds.
TEST(FileStream, ModesOpenAsFopenDoesThroughTheMappedName)
{
    struct Case {
        const char* name;
        const char* mode;
        bool opens;
        const char* reads; // what a read from the start gives, when the mode reads
        const char* after; // the file once "+" was written and the stream closed
    } cases[] = {
        {"OLD.TXT", "r", true, "old", "old"},      {"old.txt", "rb", true, "old", "old"},
        {"Old.Txt", "r+", true, "old", "+ld"},     {"old.txt", "w", true, nullptr, "+"},
        {"OLD.txt", "ab", true, nullptr, "old+"},  {"old.txt", "a+", true, "old", "old+"},
        {"old.txt", "wx", false, nullptr, "old"},  {"old.txt", "q", false, nullptr, "old"},
        {"new.txt", "r", false, nullptr, nullptr}, {"new.txt", "w+b", true, "", "+"},
        {"folder", "r", false, nullptr, nullptr},  {"folder", "a", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        qvtest::TempDir dir;
        dir.Write("Old.txt", "old");
        ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0755), 0);
        std::FILE* f = plat::OpenFileStream(dir.Path() + "\\" + c.name, c.mode);
        ASSERT_EQ(f != nullptr, c.opens) << c.name << " " << c.mode;
        if (f) {
            if (c.reads)
                EXPECT_EQ(Rest(f), c.reads) << c.mode;
            std::fseek(f, 0, SEEK_SET);
            std::fputs("+", f);
            EXPECT_EQ(std::fclose(f), 0) << c.mode;
        }
        if (c.after) {
            const std::string file = std::string(c.name) == "new.txt" ? "new.txt" : "Old.txt";
            EXPECT_EQ(dir.Read(file), c.after) << c.name << " " << c.mode;
        }
    }
}

TEST(FileStream, InputStreamReadsLinesPastItsBuffer)
{
    qvtest::TempDir dir;
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    ASSERT_GT(text.size(), 2u * 65536u);
    dir.Write("Source.cpp", text);

    plat::FileInputStream in(dir.Path() + "\\source.CPP");
    ASSERT_TRUE(in.IsOpen());
    std::string line, last;
    int count = 0;
    while (std::getline(in, line)) {
        last = line;
        ++count;
    }
    EXPECT_EQ(count, 20000);
    EXPECT_EQ(last, "line 19999\r");

    for (const std::string& name : {std::string("missing.cpp"), std::string()}) {
        plat::FileInputStream none(dir.File(name)); // a missing file, and the folder itself
        EXPECT_FALSE(none.IsOpen()) << name;
        EXPECT_FALSE(none) << name;
        EXPECT_FALSE(std::getline(none, line)) << name;
    }
}

TEST(FileStream, RedirectedStreamWritesIntoTheNewFileFromThenOn)
{
    qvtest::TempDir dir;
    dir.Write("Second.txt", "stale contents");
    std::FILE* stream = plat::OpenFileStream(dir.File("first.txt"), "w");
    ASSERT_NE(stream, nullptr);
    std::fputs("before ", stream); // still buffered: goes where the stream went until now

    EXPECT_FALSE(plat::RedirectStream(stream, dir.Path())); // a folder: nothing changes
    ASSERT_TRUE(plat::RedirectStream(stream, dir.File("SECOND.TXT")));
    std::fputs("after", stream);
    std::fclose(stream);
    EXPECT_EQ(dir.Read("first.txt"), "before ");
    EXPECT_EQ(dir.Read("Second.txt"), "after"); // emptied first
}

// A FIFO at the name (no reader or writer will ever come) is refused at once by every opener.
TEST(FileStream, FifoIsRefusedWithoutWaiting)
{
    qvtest::TempDir dir;
    qvtest::MakeFifo(dir.File("fifo"));
    const int refused = qvtest::RunWithin(10, [&] {
        for (const char* mode : {"r", "w", "ab", "r+"}) {
            if (std::FILE* f = plat::OpenFileStream(dir.File("fifo"), mode)) {
                std::fclose(f);
                return 1;
            }
        }
        plat::FileInputStream in(dir.File("fifo"));
        std::FILE* scratch = plat::OpenFileStream(dir.File("scratch"), "w");
        const bool redirected = plat::RedirectStream(scratch, dir.File("fifo"));
        std::fclose(scratch);
        return !in.IsOpen() && !redirected ? 7 : 2;
    });
    EXPECT_EQ(refused, 7) << "-1: an open waited for the other end";
}
