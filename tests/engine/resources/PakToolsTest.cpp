#include "engine/core/PakInterface.h"
#include "engine/resources/PakWriter.h"

#include "common/TempDir.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

// The packer and unpacker are built beside the tests.
std::string Tool(const char* name)
{
    return std::string(QV_TEST_OUTPUT_DIR) + "/../tools/" + name;
}

// Runs a tool with these arguments (no shell between) in the folder; its exit status, with what
// it wrote to standard error in errors.
int RunTool(const char* name, const std::vector<std::string>& args, const std::string& folder, std::string& errors)
{
    const std::string errFile = folder + "/../tool-errors.txt";
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 2) < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        const std::string program = Tool(name);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    errors = qvtest::ReadFile(errFile);
    ::unlink(errFile.c_str());
    return WEXITSTATUS(status);
}

bool IsLink(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

TEST(PakTools, PackAndUnpackRoundTrip)
{
    ASSERT_EQ(::access(Tool("makepak").c_str(), X_OK), 0) << "makepak is not built";
    ASSERT_EQ(::access(Tool("unpak").c_str(), X_OK), 0) << "unpak is not built";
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
    ASSERT_EQ(::access(Tool("unpak").c_str(), X_OK), 0) << "unpak is not built";
    qvtest::TempDir dir;
    PakWriter w;
    ASSERT_TRUE(w.Add("..\\escaped.txt", "x"));
    ASSERT_TRUE(w.Add("ok\\..\\..\\escaped2.txt", "x"));
    ASSERT_TRUE(w.Add("/abs.txt", "x"));
    ASSERT_TRUE(w.Add("fine.txt", "kept"));
    ASSERT_TRUE(w.Write(dir.File("evil.pak")));
    ::mkdir(dir.File("out").c_str(), 0755);
    EXPECT_NE(
        std::system((Tool("unpak") + " " + dir.File("evil.pak") + " " + dir.File("out/x") + " 2>/dev/null").c_str()),
        0);
    EXPECT_EQ(dir.Read("out/x/fine.txt"), "kept");
    EXPECT_NE(::access(dir.File("out/escaped.txt").c_str(), F_OK), 0);
    EXPECT_NE(::access(dir.File("escaped2.txt").c_str(), F_OK), 0);
    EXPECT_NE(::access(dir.File("out/escaped2.txt").c_str(), F_OK), 0);
}

// An entry whose name holds a NUL once fetched a disk file of the cut name into the output.
// Now the archive is refused, nothing is read from the working folder, and the name the user
// gave is echoed with its control bytes escaped.
TEST(PakTools, UnpackNeverReadsADiskFileForAnEntry)
{
    ASSERT_EQ(::access(Tool("unpak").c_str(), X_OK), 0) << "unpak is not built";
    qvtest::TempDir dir;
    ::mkdir(dir.File("work").c_str(), 0700);
    dir.Write("work/secret.txt", "a file of the user's, not in the archive");
    PakWriter w;
    ASSERT_TRUE(w.Add("fine.txt", "kept"));
    ASSERT_TRUE(w.Add("secret.txt#", "archived"));
    std::string bytes = w.Build();
    std::string marker = "txt#";
    for (char& c : marker)
        c = char(c ^ PakArchiveKey());
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 3] = char(PakArchiveKey()); // the name becomes "secret.txt\0"
    const std::string pakName = "evil\x1B[31m.pak";
    dir.Write("work/" + pakName, bytes);

    std::string errors;
    EXPECT_EQ(RunTool("unpak", {pakName, "out"}, dir.File("work"), errors), 1);
    EXPECT_FALSE(qvtest::Exists(dir.File("work/out/secret.txt")));
    EXPECT_FALSE(qvtest::Exists(dir.File("work/out/fine.txt")));
    EXPECT_NE(errors.find("evil\\x1B[31m.pak"), std::string::npos) << errors;
    EXPECT_EQ(errors.find('\x1B'), std::string::npos);
    EXPECT_EQ(RunTool("unpak", {pakName}, dir.File("work"), errors), 1); // listing refuses it too
}

// Links already in the destination lead nowhere: a link in place of a folder fails that entry,
// a link at a file's name is replaced by the file; nothing outside is touched.
TEST(PakTools, UnpackFollowsNoLinkInItsDestination)
{
    ASSERT_EQ(::access(Tool("unpak").c_str(), X_OK), 0) << "unpak is not built";
    qvtest::TempDir dir;
    qvtest::TempDir outside;
    outside.Write("victim", "untouched");
    PakWriter w;
    ASSERT_TRUE(w.Add("Sub\\B.bin", "b"));
    ASSERT_TRUE(w.Add("a.txt", "a"));
    ASSERT_TRUE(w.Add("fine\\.\\c.txt", "c"));
    ASSERT_TRUE(w.Write(dir.File("links.pak")));
    ::mkdir(dir.File("out").c_str(), 0700);
    ASSERT_EQ(::symlink(outside.Path().c_str(), dir.File("out/Sub").c_str()), 0);
    ASSERT_EQ(::symlink(outside.File("victim").c_str(), dir.File("out/a.txt").c_str()), 0);

    std::string errors;
    EXPECT_EQ(RunTool("unpak", {"links.pak", "out"}, dir.Path(), errors), 1);
    EXPECT_NE(errors.find("cannot write Sub\\B.bin"), std::string::npos) << errors;
    EXPECT_TRUE(IsLink(dir.File("out/Sub")));
    EXPECT_FALSE(IsLink(dir.File("out/a.txt")));
    EXPECT_EQ(dir.Read("out/a.txt"), "a");
    EXPECT_EQ(dir.Read("out/fine/c.txt"), "c");
    EXPECT_EQ(outside.Read("victim"), "untouched");
    EXPECT_FALSE(qvtest::Exists(outside.File("B.bin")));
}
