#include "engine/resources/PakInterface.h"
#include "engine/resources/PakWriter.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// The packer and unpacker are built beside the tests.
std::string Tool(const char* name)
{
    return std::string(QV_TEST_OUTPUT_DIR) + "/../tools/" + name;
}

} // namespace

TEST(PakTools, PackAndUnpackRoundTrip)
{
    if (::access(Tool("makepak").c_str(), X_OK) != 0 || ::access(Tool("unpak").c_str(), X_OK) != 0)
        GTEST_SKIP() << "tools not built";
    qvtest::TempDir dir;
    ::mkdir(dir.File("in").c_str(), 0755);
    ::mkdir(dir.File("in/Sub").c_str(), 0755);
    dir.Write("in/a.txt", "alpha\r\n");
    dir.Write("in/Sub/B.bin", std::string("\0\x0D\xFF", 3));
    std::string pak = dir.File("main.pak");
    ASSERT_EQ(std::system((Tool("makepak") + " " + dir.File("in") + " " + pak + " >/dev/null").c_str()), 0);

    PakInterface p;
    ASSERT_TRUE(p.AddArchive(pak));
    EXPECT_EQ(p.GetEntries().at("SUB\\B.BIN").mName, "Sub\\B.bin");
    EXPECT_EQ(p.GetEntries().at("A.TXT").mSize, 7u);

    ASSERT_EQ(std::system((Tool("unpak") + " " + pak + " " + dir.File("out")).c_str()), 0);
    EXPECT_EQ(dir.Read("out/a.txt"), "alpha\r\n");
    EXPECT_EQ(dir.Read("out/Sub/B.bin"), std::string("\0\x0D\xFF", 3));
    EXPECT_NE(std::system((Tool("makepak") + " " + dir.File("none") + " x.pak 2>/dev/null").c_str()), 0);
}

TEST(PakTools, UnpackWritesNothingOutsideItsFolder)
{
    if (::access(Tool("unpak").c_str(), X_OK) != 0)
        GTEST_SKIP() << "tools not built";
    qvtest::TempDir dir;
    PakWriter w;
    ASSERT_TRUE(w.Add("..\\escaped.txt", "x"));
    ASSERT_TRUE(w.Add("ok\\..\\..\\escaped2.txt", "x"));
    ASSERT_TRUE(w.Add("/abs.txt", "x"));
    ASSERT_TRUE(w.Add("fine.txt", "kept"));
    ASSERT_TRUE(w.Write(dir.File("evil.pak")));
    ::mkdir(dir.File("out").c_str(), 0755);
    EXPECT_NE(std::system((Tool("unpak") + " " + dir.File("evil.pak") + " " + dir.File("out/x") + " 2>/dev/null").c_str()), 0);
    EXPECT_EQ(dir.Read("out/x/fine.txt"), "kept");
    EXPECT_NE(::access(dir.File("out/escaped.txt").c_str(), F_OK), 0);
    EXPECT_NE(::access(dir.File("escaped2.txt").c_str(), F_OK), 0);
    EXPECT_NE(::access(dir.File("out/escaped2.txt").c_str(), F_OK), 0);
}
