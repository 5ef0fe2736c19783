// Two games started on one per-user folder: whatever runtime folder each has (two sessions, or
// none because another user took the one in /tmp first), the second never runs on those data
// while the first does, and goes on into the game once the first has ended.
#include "AppTestSupport.h"
#include "GameProcess.h"

#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "common/WaitUntil.h"
#include "common/WriterChecks.h"

#include "engine/core/Paths.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// What the per-user folder's "saves" holds: names and the files' identities.
std::string SavesIdentity(const std::string& perUser)
{
    std::string identity;
    for (const std::string& name : qvtest::FolderNames(perUser + "/saves")) {
        struct stat st { };
        ::lstat((perUser + "/saves/" + name).c_str(), &st);
        identity += name + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_nsec) + " ";
    }
    return identity;
}

} // namespace

TEST(TwoGames, ASecondGameOnTheSameDataIsRefusedWhateverItsRuntimeFolder)
{
    struct Case {
        const char* what;
        bool otherUserTookTheFallback;
        bool readOnly;             // the player made the per-user folder read-only, and it holds no lock file
        bool madeWritable = false; // ... and writable again while the first game runs
    } cases[] = {
        {"each in a runtime folder of the player's own", false, false},
        {"without a runtime folder, the one in /tmp taken by another user", true, false},
        {"in a per-user folder the player made read-only", false, true},
        {"in a read-only per-user folder made writable while the first runs", false, true, true},
    };
    std::string notRun;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir dir, firstRuntime, secondRuntime;
        qvtest::PlayerWithoutRuntimeFolder player;
        qvtest::GameOptions first, second;
        // Root's writes are not stopped by a folder's mode: a read-only folder needs a player.
        if (c.otherUserTookTheFallback || (c.readOnly && ::geteuid() == 0)) {
            if (!player.Ready()) {
                notRun += std::string(" ") + c.what;
                continue;
            }
            ASSERT_TRUE(player.Give(dir.Path()));
            first.user = second.user = player.User();
            first.withoutRuntimeFolder = second.withoutRuntimeFolder = true;
        } else {
            first.runtimeFolder = firstRuntime.Path();
            second.runtimeFolder = secondRuntime.Path();
        }
        if (c.readOnly) {
            // A run before makes the folder; the player then takes away its write bit.
            const pid_t before = StartGame(dir.Path(), first);
            ASSERT_TRUE(qvtest::GameRuns(before, dir.Path())) << "the game did not start";
            ::kill(before, SIGTERM);
            ASSERT_EQ(qvtest::WaitFor(before), 0);
            const std::string made = qvtest::GamePerUserFolder(dir.Path());
            for (const std::string& name : qvtest::FolderNames(made))
                if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0)
                    ASSERT_EQ(::unlink((made + "/" + name).c_str()), 0);
            ASSERT_EQ(::chmod(made.c_str(), 0500), 0);
        }
        first.errorFile = dir.File("first.err");
        second.errorFile = dir.File("second.err");
        const pid_t game = StartGame(dir.Path(), first);
        ASSERT_TRUE(qvtest::GameRuns(game, dir.Path())) << "the first game did not start";
        const std::string perUser = qvtest::GamePerUserFolder(dir.Path());
        const std::string saves = SavesIdentity(perUser);
        // The folder that was there before the game started says nothing of its lock.
        EXPECT_TRUE(qvtest::WaitUntil([&] { return qvtest::LocksFolder(game, perUser); }, 60000))
            << "the first game holds no lock on its per-user folder";
        if (c.madeWritable)
            ASSERT_EQ(::chmod(perUser.c_str(), 0700), 0);

        // The second cannot reach the first to bring it forward: it tells the player and ends,
        // having read and written nothing there.
        const pid_t late = StartGame(dir.Path(), second);
        const int ended = qvtest::WaitForEnd(late, 60000);
        if (ended == qvtest::kStillRunning)
            qvtest::KillAndWait(late);
        EXPECT_EQ(ended, 0) << "the second game kept running beside the first (" << qvtest::kStillRunning
                            << ") or failed";
        EXPECT_NE(qvtest::ReadFile(dir.File("second.err")).find("already running with your saved data in " + perUser),
                  std::string::npos)
            << qvtest::ReadFile(dir.File("second.err"));
        EXPECT_EQ(SavesIdentity(perUser), saves);

        // The first goes on and keeps its state there when it ends.
        EXPECT_EQ(qvtest::WaitForEnd(game, 0), qvtest::kStillRunning) << "the first game ended";
        ::kill(game, SIGTERM);
        EXPECT_EQ(qvtest::WaitFor(game), 0);
        EXPECT_TRUE(qvtest::Exists(perUser + "/saves/state"));
        // It held the folder, and read it: nothing was refused.
        EXPECT_EQ(qvtest::ReadFile(dir.File("first.err")).find("cannot be used"), std::string::npos)
            << qvtest::ReadFile(dir.File("first.err"));
        if (c.readOnly) {
            EXPECT_EQ(qvtest::ModeOf(perUser), c.madeWritable ? 0700u : 0500u);
            ::chmod(perUser.c_str(), 0700);
        }
    }
    if (!notRun.empty())
        GTEST_SKIP() << "only root can let another user take the player's runtime folder; not run:" << notRun;
}

// A second game on the same data from another session (a real game runs first, in a session of its
// own) says in a box that the game is already running, and waits there while it runs: once that
// game has ended, the box goes by itself, and the second goes on as a first start would, into the
// game on those data.
TEST(TwoGames, ASecondGameWaitingForTheFirstGoesOnOnceItHasEnded)
{
    qvtest::UserFolders folders;
    const std::string dir = folders.Tmp().Path();
    qvtest::TempDir firstSession;
    qvtest::GameOptions first;
    first.runtimeFolder = firstSession.Path();
    const pid_t game = StartGame(dir, first);
    ASSERT_TRUE(qvtest::GameRuns(game, dir)) << "the first game did not start";
    const std::string perUser = qvtest::GamePerUserFolder(dir);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return qvtest::LocksFolder(game, perUser); }, 60000))
        << "the first game holds no lock on its per-user folder";

    // A box nobody answers; its process writes its id, and that of the process drawing it, once up.
    const std::string boxIds = dir + "/box-ids";
    ::setenv("QV_BOX_STAND_IN", ("never " + boxIds).c_str(), 1);
    plat::MessageBoxProgram box(qvtest::HelperProgram("box_stand_in"));
    // Once the box is up the first game ends (SIGTERM, as when the player quits it); a box still up
    // long after is killed, unanswered.
    std::atomic<int> firstEnded{1};
    std::atomic<bool> boxCame{false}, boxStayed{false};
    std::thread ender([&] {
        boxCame = qvtest::WaitUntil([&] { return qvtest::Exists(boxIds); }, 60000);
        ::kill(game, SIGTERM);
        firstEnded = qvtest::WaitFor(game);
        const pid_t boxProcess = pid_t(std::atol(qvtest::ReadFile(boxIds).c_str()));
        if (boxCame && !qvtest::WaitUntil([&] { return ::kill(boxProcess, 0) != 0; }, 20000)) {
            boxStayed = true;
            ::kill(boxProcess, SIGKILL);
        }
    });
    std::optional<int> exit;
    {
        qvtest::TestApp second;
        second.SetCompanyName("Dorvik Tolmerry");
        second.SetProductName("Quorvanta");
        exit = qvtest::ExitOfInitialize(second);
        ender.join();
        EXPECT_TRUE(boxCame) << "the second game showed no box while the first ran";
        EXPECT_EQ(firstEnded, 0) << "the first game did not end with status 0 on SIGTERM";
        EXPECT_FALSE(boxStayed) << "the box stayed after the game it named had ended";
        EXPECT_EQ(exit, std::nullopt) << "the second game ended instead of going on into the game";
        EXPECT_TRUE(second.mInitialized);
        EXPECT_EQ(Kivo::GetAppDataDirectory(), perUser + "/");
        EXPECT_TRUE(qvtest::LocksFolder(::getpid(), perUser)) << "the second game took no lock on the data";
    }
    ::unsetenv("QV_BOX_STAND_IN");
}
