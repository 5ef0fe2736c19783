// Writers killed (SIGKILL) at random moments, over and over: each file is found as it was before
// or as one whole write made it, never a part; the registry's next write sweeps what the killed
// writers left behind.
#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "common/WriterChecks.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 40;

// The files the helper writes, below each of its folders.
const char* const kFiles[] = {"registry/HKEY_CURRENT_USER/Game/Settings/@values", "cache.wav", "state", "kivoapp1.dmo"};

// The helper started with its standard input and output on pipes.
class Helper {
public:
    explicit Helper(const std::vector<std::string>& args)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]})
                ::close(fd);
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        mIn = in[1];
        mOut = out[0];
    }
    ~Helper()
    {
        CloseInput();
        if (mOut >= 0)
            ::close(mOut);
        if (mPid > 0)
            Wait();
    }
    void Send(const std::string& line) { (void)!::write(mIn, line.data(), line.size()); }
    void CloseInput()
    {
        if (mIn >= 0)
            ::close(mIn);
        mIn = -1;
    }
    // The next line of output, empty after the time passed without one.
    std::string ReadLine(int milliseconds)
    {
        for (;;) {
            size_t end = mPending.find('\n');
            if (end != std::string::npos) {
                std::string line = mPending.substr(0, end);
                mPending.erase(0, end + 1);
                return line;
            }
            pollfd p{mOut, POLLIN, 0};
            char buf[256];
            ssize_t n = ::poll(&p, 1, milliseconds) == 1 ? ::read(mOut, buf, sizeof buf) : 0;
            if (n <= 0)
                return std::string();
            mPending.append(buf, size_t(n));
        }
    }
    // The exit status, -1 when it did not exit normally.
    int Wait()
    {
        int status = 0;
        const bool ended = ::waitpid(mPid, &status, 0) == mPid;
        mPid = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t mPid = -1;
    int mIn = -1;
    int mOut = -1;
    std::string mPending;
};

} // namespace

TEST(KillWhileWriting, FilesAreOldOrNewNeverHalfWritten)
{
    const std::string program = qvtest::HelperProgram("write_forever");
    ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program << " is not built";
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    SCOPED_TRACE("random seed " + std::to_string(seed));

    // What a whole write of each variant leaves, and the old files to start from.
    qvtest::TempDir dir;
    Helper refs({program, dir.Path(), "refs"});
    long long roundMicroseconds = 0;
    ASSERT_EQ(std::sscanf(refs.ReadLine(30000).c_str(), "%lld", &roundMicroseconds), 1);
    ASSERT_EQ(refs.Wait(), 0);
    std::map<std::string, std::string> whole[std::size(kFiles)];
    for (size_t f = 0; f < std::size(kFiles); ++f) {
        for (const char* variant : {"a", "b", "live"})
            whole[f][qvtest::ReadFile(dir.File(std::string(variant) + "/" + kFiles[f]))] = variant;
        ASSERT_EQ(whole[f].size(), 3u) << kFiles[f];
    }

    // Each round a new writer process, killed at a moment anywhere in its first round and a half
    // of writes.
    std::uniform_int_distribution<long long> moment(0, roundMicroseconds * 3 / 2);
    Helper server({program, dir.Path(), "serve"});
    for (int round = 0; round < kRounds; ++round) {
        server.Send("go\n");
        int pid = 0;
        ASSERT_EQ(std::sscanf(server.ReadLine(30000).c_str(), "%d", &pid), 1)
            << "round " << round << ": the writer did not start";
        ::usleep(useconds_t(moment(random)));
        ::kill(pid_t(pid), SIGKILL);
        ASSERT_EQ(server.ReadLine(30000), "ended") << "round " << round;
        for (size_t f = 0; f < std::size(kFiles); ++f) {
            const std::string now = qvtest::ReadFile(dir.File(std::string("live/") + kFiles[f]));
            EXPECT_EQ(whole[f].count(now), 1u)
                << kFiles[f] << ", round " << round << ": " << now.size() << " bytes of no whole write";
        }
    }
    server.CloseInput();
    EXPECT_EQ(server.Wait(), 0);

    // The next whole write of the registry key leaves its file alone in the key's folder.
    ASSERT_EQ(Helper({program, dir.Path(), "once"}).Wait(), 0);
    EXPECT_EQ(qvtest::FolderNames(dir.File("live/registry/HKEY_CURRENT_USER/Game/Settings")),
              std::vector<std::string>{"@values"});
}
