#include "AppTestSupport.h"

#include "common/ChildProcess.h"
#include "common/HostileFiles.h"
#include "common/ShownMessages.h"
#include "common/TestFiles.h"
#include "common/WriterChecks.h"

#include "engine/core/Paths.h"
#include "engine/display/D3DInterface.h"
#include "engine/display/DDInterface.h"
#include "engine/widgets/Dialog.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/MessageSink.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using qvtest::TestApp;
using namespace plat;

namespace {

class AppLifecycleTest : public ::testing::Test {
protected:
    qvtest::UserFolders folders;

    size_t IndexOf(const TestApp& app, const std::string& step)
    {
        auto it = std::find(app.order.begin(), app.order.end(), step);
        return it == app.order.end() ? size_t(-1) : size_t(it - app.order.begin());
    }
};

// Sends a message through the window procedure as the message pump would.
intptr_t Send(TestApp& app, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0)
{
    return Kivo::KivoAppBase::WindowProc(app.GetMainWindow(), message, wParam, lParam);
}

} // namespace

TEST_F(AppLifecycleTest, StartUpRunsItsStepsInOrder)
{
    TestApp app;
    app.Demo().SetFileName("kivoapp.dmo");
    app.Initialize();
    ASSERT_TRUE(app.mInitialized);
    std::vector<std::string> expected = {"BeforeReadSettings", "LoadSettingsFromRegistry", "BeforeDisplaySetup",
                                         "CreateMainWindow", "OnEngineInit"};
    EXPECT_EQ(app.order, expected);
    ASSERT_NE(app.GetMainWindow(), nullptr);
    ASSERT_NE(app.mDisplay, nullptr);
    EXPECT_TRUE(app.mDisplay->mInitialized);
    EXPECT_NE(app.GetSoundManager(), nullptr);
    EXPECT_NE(app.GetMusicInterface(), nullptr);
    EXPECT_GE(app.Clock().SyncRefreshRate(), 60);
    EXPECT_EQ(app.mScreenBounds, Kivo::TRect<int>(0, 0, 800, 600));
    // Centred across, and 0.382 of the spare height down.
    Bounds work = DesktopWorkArea();
    int x = 0, y = 0;
    app.GetMainWindow()->GetPosition(x, y);
    EXPECT_EQ(x, work.x + (work.width - 800) / 2);
    EXPECT_EQ(y, work.y + int(0.382 * (work.height - 600)));

    // The per-user folder exists, private, and relative demo names go into it.
    std::string data = folders.Tmp().Path() + "/data/Test Company/TestProduct";
    struct stat st;
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(app.Demo().FileName(), data + "/kivoapp.dmo");
}

// The per-user folder is checked at start: one others may write is made private; one that
// belongs to someone else is not used at all, and the player is told.
TEST_F(AppLifecycleTest, PerUserFolderIsMadePrivateOrRefused)
{
    const std::string data = folders.Tmp().Path() + "/data/Test Company/TestProduct";
    ASSERT_EQ(::mkdir((folders.Tmp().Path() + "/data").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folders.Tmp().Path() + "/data/Test Company").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(data.c_str(), 0777), 0);
    {
        plat::MessageRecorder messages;
        TestApp app;
        app.Initialize();
        struct stat st;
        ASSERT_EQ(::stat(data.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(Kivo::GetAppDataDirectory(), data + "/");
        EXPECT_TRUE(messages.Records().empty());
    }
    // A folder below that someone else made (while the folder was open to all) is theirs: the
    // whole per-user folder is refused, and the message names what was planted.
    ASSERT_EQ(::mkdir((data + "/saves").c_str(), 0777), 0);
    if (!qvtest::GiveToAnotherUser(data + "/saves"))
        GTEST_SKIP() << "only root can give the folder to another user";
    for (const std::string& theirs : {data + "/saves", data}) {
        ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
        ASSERT_TRUE(qvtest::GiveToAnotherUser(theirs));
        plat::MessageRecorder messages;
        TestApp app;
        app.Demo().SetFileName("kivoapp.dmo");
        app.Initialize();
        EXPECT_EQ(Kivo::GetAppDataDirectory(), "") << theirs;
        EXPECT_EQ(app.Demo().FileName(), "kivoapp.dmo") << theirs;
        ASSERT_EQ(messages.Records().size(), 1u) << theirs;
        EXPECT_NE(messages.Records()[0].text.find(": " + theirs + " belongs to another user."), std::string::npos)
            << messages.Records()[0].text;
        struct stat st;
        ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0777u) << theirs;
    }
}

// Folders and files an older build or another umask left open to others (the per-user folder,
// its saves and cached folders, the settings folder and its keys) are made private at start:
// folders 0700, files 0600, everything in them kept.
TEST_F(AppLifecycleTest, FoldersLeftOpenToOthersAreMadePrivateAtStart)
{
    const std::string data = folders.Tmp().Path() + "/data/Test Company/TestProduct";
    const std::string settings = folders.Tmp().Path() + "/config/quorvanta";
    {
        TestApp app;
        app.Initialize();
        app.Window().SetPreferredPlace(33, app.Window().PreferredY());
        app.SaveSettingsToRegistry();
    }
    ASSERT_TRUE(plat::MakeFolderTree(data + "/saves", 0700));
    ASSERT_TRUE(plat::MakeFolderTree(data + "/cached/sound", 0700));
    for (const char* file : {"/saves/state", "/saves/1", "/cached/sound/click.wav"})
        ASSERT_TRUE(plat::WriteFileAtomically(data + file, std::string("bytes of ") + file));
    qvtest::OpenToOthers(data);
    qvtest::OpenToOthers(settings);
    ASSERT_EQ(qvtest::ModeOf(data + "/saves/state"), 0644u);
    ASSERT_EQ(qvtest::ModeOf(settings + "/registry"), 0755u);
    ASSERT_GE(qvtest::EntriesOpenToOthers(settings).size(), 4u);

    plat::MessageRecorder messages;
    TestApp app;
    app.Initialize();
    EXPECT_TRUE(messages.Records().empty());
    EXPECT_EQ(qvtest::EntriesOpenToOthers(data), std::vector<std::string>{});
    EXPECT_EQ(qvtest::EntriesOpenToOthers(settings), std::vector<std::string>{});
    EXPECT_EQ(qvtest::ModeOf(data), 0700u);
    EXPECT_EQ(qvtest::ModeOf(data + "/saves/state"), 0600u);
    EXPECT_EQ(qvtest::ModeOf(settings), 0700u);
    for (const char* file : {"/saves/state", "/saves/1", "/cached/sound/click.wav"})
        EXPECT_EQ(qvtest::ReadFile(data + file), std::string("bytes of ") + file);
    EXPECT_EQ(app.Window().PreferredX(), 33);
}

// The per-user folder or the settings folder may be a link the player made (as dotfile managers
// do) to a private folder of the player's own: it is used as that folder.
TEST_F(AppLifecycleTest, ThePlayersOwnLinkToAPrivateFolderIsUsed)
{
    qvtest::TempDir dotfiles;
    const std::string data = folders.Tmp().Path() + "/data/Test Company/TestProduct";
    const std::string settings = folders.Tmp().Path() + "/config/quorvanta";
    ASSERT_TRUE(plat::MakeFolderTree(folders.Tmp().Path() + "/data/Test Company", 0700));
    ASSERT_TRUE(plat::MakeFolderTree(folders.Tmp().Path() + "/config", 0700));
    for (const char* folder : {"data", "settings"})
        ASSERT_EQ(::mkdir(dotfiles.File(folder).c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dotfiles.File("data").c_str(), data.c_str()), 0);
    ASSERT_EQ(::symlink(dotfiles.File("settings").c_str(), settings.c_str()), 0);
    plat::MessageRecorder messages;
    {
        TestApp app;
        app.Initialize();
        EXPECT_EQ(Kivo::GetAppDataDirectory(), data + "/");
        EXPECT_TRUE(plat::WriteFileBelow(Kivo::GetAppDataDirectory(), "saves/state", "kept", 4));
        app.Window().SetPreferredPlace(33, app.Window().PreferredY());
        app.SaveSettingsToRegistry();
    }
    EXPECT_TRUE(messages.Records().empty()) << messages.Records()[0].text;
    EXPECT_EQ(qvtest::ReadFile(dotfiles.File("data/saves/state")), "kept");
    EXPECT_EQ(qvtest::FolderNames(dotfiles.File("settings")), std::vector<std::string>{"registry"});
    TestApp next;
    next.LoadSettingsFromRegistry();
    EXPECT_EQ(next.Window().PreferredX(), 33);
}

// A folder that cannot be trusted (another user's link at its name, or a link to a folder open to
// others) is not used: the player is told once, naming the reason, the game goes on with its
// defaults, and nothing is read or written where the link leads.
TEST_F(AppLifecycleTest, RefusedFolderIsToldOnceWithItsReasonAndKeepsNothing)
{
    const std::string data = folders.Tmp().Path() + "/data/Test Company/TestProduct";
    const std::string settings = folders.Tmp().Path() + "/config/quorvanta";
    struct Case {
        const char* what;
        bool anotherUsersLink; // else a link of the player's own to a folder open to others
        std::string link;
        std::string told; // the message begins so
    } cases[] = {
        {"another user's link as the settings folder", true, settings, "The folder for your settings cannot be used: "},
        {"a link to an open folder as the settings folder", false, settings,
         "The folder for your settings cannot be used: "},
        {"another user's link as the per-user folder", true, data, "The folder for your saved data cannot be used: "},
        {"a link to an open folder as the per-user folder", false, data,
         "The folder for your saved data cannot be used: "},
    };
    std::string notRun;
    for (const Case& c : cases) {
        qvtest::TempDir elsewhere;
        plat::RemoveFolderTree(c.link); // the folder the case before made
        ASSERT_TRUE(plat::MakeFolderTree(folders.Tmp().Path() + "/data/Test Company", 0700));
        ASSERT_TRUE(plat::MakeFolderTree(folders.Tmp().Path() + "/config", 0700));
        ASSERT_EQ(::symlink(elsewhere.Path().c_str(), c.link.c_str()), 0);
        if (!c.anotherUsersLink)
            ASSERT_EQ(::chmod(elsewhere.Path().c_str(), 0755), 0);
        if (c.anotherUsersLink && !qvtest::GiveToAnotherUser(c.link)) {
            notRun += std::string(" ") + c.what;
            ASSERT_EQ(::unlink(c.link.c_str()), 0);
            continue;
        }
        plat::MessageRecorder messages;
        {
            TestApp app;
            app.Initialize();
            EXPECT_TRUE(app.mInitialized);
            app.SaveSettingsToRegistry();
        }
        ASSERT_EQ(messages.Records().size(), 1u) << c.what;
        const std::string text = messages.Records()[0].text;
        const std::string reason = c.anotherUsersLink
            ? c.link + " is a link that another user owns."
            : c.link + " (a link to " + elsewhere.Path() + ") is open to other users.";
        EXPECT_EQ(text.find(c.told + reason), 0u) << text;
        EXPECT_EQ(text.find("cannot be made or kept private"), std::string::npos) << text;
        EXPECT_EQ(qvtest::FolderNames(elsewhere.Path()), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(qvtest::ModeOf(elsewhere.Path()), c.anotherUsersLink ? 0700u : 0755u) << c.what;
        ASSERT_EQ(::unlink(c.link.c_str()), 0);
    }
    if (!notRun.empty())
        GTEST_SKIP() << "only root can give a link to another user; not run:" << notRun;
}

// A folder that cannot be made because a file stands on its path (at a folder's name above it,
// or at its own) is refused for that reason, and the file is named in its own letters, in the box
// and on standard error, however far from ASCII the home folder's name is.
TEST_F(AppLifecycleTest, AFileOnAFoldersPathIsNamedInItsOwnLetters)
{
    const std::string home = folders.Tmp().Path() + "/\xC3\x84nnchen \xC3\x98re \xE2\x82\xAC"; // "Ännchen Øre €"
    ASSERT_TRUE(plat::MakeFolderTree(home + "/data", 0700));
    ASSERT_TRUE(plat::MakeFolderTree(home + "/config", 0700));
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ASSERT_TRUE(plat::WriteFileAtomically(home + "/data/Test Company", std::string("a file")));
    ASSERT_TRUE(plat::WriteFileAtomically(home + "/config/quorvanta", std::string("a file")));
    const std::string data = "The folder for your saved data cannot be used: " + home +
        "/data/Test Company is a file, where a folder is needed. Nothing is saved there in this run.";
    const std::string settings = "The folder for your settings cannot be used: " + home +
        "/config/quorvanta is a file, where a folder is needed. Settings are neither read from it nor kept in "
        "this run.";
    {
        plat::MessageRecorder messages;
        TestApp app;
        app.Initialize();
        EXPECT_EQ(Kivo::GetAppDataDirectory(), "");
        std::vector<std::string> told;
        for (const plat::MessageRecord& box : messages.Records()) {
            told.push_back(box.caption + ": " + box.text);
            EXPECT_EQ(box.textIn, plat::TextIn::Utf8) << box.text;
        }
        std::sort(told.begin(), told.end());
        EXPECT_EQ(told, (std::vector<std::string>{"Saved data: " + data, "Settings: " + settings}));
    }
    // Headless, the boxes go to standard error: the paths as they are there too.
    testing::internal::CaptureStderr();
    {
        TestApp app;
        app.Initialize();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[Saved data] " + data + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[Settings] " + settings + "\n"), std::string::npos) << err;
    EXPECT_EQ(qvtest::ReadFile(home + "/data/Test Company"), "a file");
    EXPECT_EQ(qvtest::ReadFile(home + "/config/quorvanta"), "a file");
}

// A writer killed before its rename leaves a temporary file; the next start removes it.
TEST_F(AppLifecycleTest, AbandonedTemporaryFilesGoAtStart)
{
    const std::string data = folders.Tmp().Path() + "/data/Test Company/TestProduct";
    ASSERT_TRUE(plat::MakeFolderTree(data + "/saves", 0700));
    ASSERT_TRUE(plat::MakeFolderTree(data + "/cached/sound", 0700));
    for (const char* target : {"/saves/state", "/saves/1.lua", "/cached/sound/click.wav"})
        qvtest::LeaveAbandonedTemporaryFile(data + target);
    TestApp app;
    app.Initialize();
    EXPECT_EQ(qvtest::FolderNames(data + "/saves"), std::vector<std::string>{});
    EXPECT_EQ(qvtest::FolderNames(data + "/cached/sound"), std::vector<std::string>{});
}

// A save committed but left half in place, where a folder now stands at a name it still owes a
// file to: the start says that the folder keeps it out of place (not that the disk refuses), and
// the file still waits to be read.
TEST_F(AppLifecycleTest, AnUnfinishedSaveAFolderKeepsOutOfPlaceNamesTheFolder)
{
    const std::string saves = folders.Tmp().Path() + "/data/Test Company/TestProduct/saves";
    ASSERT_TRUE(plat::MakeFolderTree(saves + "/1", 0700));
    ASSERT_TRUE(plat::WriteFileAtomically(saves + "/.1.AAAAAAAAAAAA.tmp", std::string("the new save")));
    ASSERT_TRUE(
        plat::WriteFileAtomically(saves + "/.pending-renames", std::string("renames 1\n.1.AAAAAAAAAAAA.tmp\t1\n")));
    plat::MessageRecorder messages;
    {
        TestApp app;
        app.Initialize();
    }
    std::vector<std::string> told;
    for (const plat::MessageRecord& box : messages.Records())
        told.push_back(box.text);
    EXPECT_EQ(told,
              std::vector<std::string>{"What was saved last to " + saves +
                                       " could not be put in place: a folder stands at " + saves +
                                       "/1. It is read as it was saved, and put in place at the first start "
                                       "after that folder is gone."});
    EXPECT_EQ(qvtest::ReadFile(saves + "/.1.AAAAAAAAAAAA.tmp"), "the new save");
}

TEST_F(AppLifecycleTest, AbsoluteDemoNamesStayAsTheyAre)
{
    for (const char* name : {"C:\\demo.dmo", "ab\\demo.dmo", "/tmp/demo.dmo"}) {
        TestApp app;
        app.Demo().SetFileName(name);
        app.SetOnlyOneInstance(false);
        app.Initialize();
        EXPECT_EQ(app.Demo().FileName(), name);
    }
}

TEST_F(AppLifecycleTest, CloseButtonShutsDownAndSavesSettings)
{
    {
        TestApp app;
        app.Initialize();
        app.mRunning = true;
        app.Window().SetPreferredPlace(33, app.Window().PreferredY());
        EXPECT_EQ(Send(app, WM_CLOSE), 0);
        EXPECT_EQ(IndexOf(app, "OnCloseRequested") + 1, app.order.size()); // at once
        EXPECT_FALSE(app.IsShuttingDown());                                // queued
        Send(app, WM_KEYDOWN, 'A');                                        // after a close: dropped
        app.PumpOnce(nullptr);
        EXPECT_TRUE(app.Demo().IsCloseRequested());
        EXPECT_TRUE(app.IsShuttingDown());
        EXPECT_TRUE(app.Messages().Pending().empty());
        EXPECT_FALSE(app.GetWidgetManager()->keyDown[size_t('A')]);
        EXPECT_LT(IndexOf(app, "OnShutdown"), IndexOf(app, "SaveSettingsToRegistry"));
    }
    TestApp next;
    next.LoadSettingsFromRegistry();
    EXPECT_EQ(next.Window().PreferredX(), 33);
    EXPECT_TRUE(next.mPreviousRunClean);
}

TEST_F(AppLifecycleTest, QueueKeepsOneTimerAndOneDisplayChange)
{
    TestApp app;
    app.Initialize();
    Send(app, WM_TIMER, 100);
    Send(app, WM_TIMER, 100);
    Send(app, WM_DISPLAYCHANGE);
    Send(app, WM_SYSCOLORCHANGE);
    Send(app, WM_DISPLAYCHANGE);
    Send(app, WM_TIMER, 100);
    std::vector<uint32_t> kinds;
    for (const Message& m : app.Messages().Pending())
        kinds.push_back(m.message);
    EXPECT_EQ(kinds, (std::vector<uint32_t>{WM_TIMER, WM_DISPLAYCHANGE, WM_TIMER}));
}

TEST_F(AppLifecycleTest, InputReachesTheWidgetManager)
{
    TestApp app;
    app.Initialize();
    app.mRunning = true;
    Send(app, WM_KEYDOWN, VK_CONTROL);
    EXPECT_TRUE(app.mCtrlDown);
    Send(app, WM_RBUTTONDBLCLK, MK_RBUTTON, MakeLParam(120, 45));
    Send(app, WM_KEYUP, VK_CONTROL);
    while (app.ProcessDeferredMessages(false)) { }
    EXPECT_FALSE(app.mCtrlDown);
    EXPECT_EQ(app.GetWidgetManager()->mouseX, 120);
    EXPECT_EQ(app.GetWidgetManager()->mouseY, 45);
    EXPECT_EQ(app.GetWidgetManager()->physicalButtons, 2); // right button, click code -2
    EXPECT_FALSE(app.GetWidgetManager()->keyDown[VK_CONTROL]);
    EXPECT_TRUE(app.mMouseIn);
    // Alt+Enter makes no beep.
    EXPECT_EQ(Send(app, WM_SYSCHAR, '\r'), 0);
    EXPECT_EQ(Send(app, WM_SYSCHAR, 'R'), 0);
}

TEST_F(AppLifecycleTest, AltEnterTogglesFullScreenUnlessForced)
{
    TestApp app;
    app.Initialize();
    ASSERT_TRUE(app.IsWindowed());
    Send(app, WM_SYSKEYDOWN, VK_RETURN);
    app.ProcessDeferredMessages(false);
    EXPECT_FALSE(app.IsWindowed());
    EXPECT_FALSE(app.Window().IsPhysWindowed());
    ASSERT_NE(app.GetMainWindow(), nullptr);
    EXPECT_TRUE(app.GetMainWindow()->IsFullScreen());
    Send(app, WM_SYSKEYDOWN, VK_RETURN);
    app.ProcessDeferredMessages(false);
    EXPECT_TRUE(app.IsWindowed());

    app.SetForceFullscreen(true);
    Send(app, WM_SYSKEYDOWN, VK_RETURN);
    app.ProcessDeferredMessages(false);
    EXPECT_TRUE(app.IsWindowed());
}

TEST_F(AppLifecycleTest, FocusAndMinimisingMuteAutomatically)
{
    TestApp app;
    app.Initialize();
    // A window without focus is muted; gaining it unmutes.
    Send(app, WM_ACTIVATEAPP, 1);
    app.ProcessDeferredMessages(false);
    ASSERT_TRUE(app.mActive);
    EXPECT_FALSE(app.IsMuteActive());
    app.PushMute(false); // the player's own mute stays through all of this

    Send(app, WM_SIZE, SIZE_MINIMIZED);
    app.ProcessDeferredMessages(false);
    EXPECT_TRUE(app.mMinimized);
    int32_t minimisedCount = app.Volumes().MuteCount();
    EXPECT_GT(minimisedCount, 1);
    Send(app, WM_SIZE, SIZE_MINIMIZED);
    app.ProcessDeferredMessages(false);
    EXPECT_EQ(app.Volumes().MuteCount(), minimisedCount);

    Send(app, WM_SIZE, SIZE_RESTORED);
    app.ProcessDeferredMessages(false);
    EXPECT_EQ(app.Volumes().MuteCount(), 1);
    EXPECT_EQ(app.Volumes().AutoMuteCount(), 0);
    Send(app, WM_ACTIVATEAPP, 0);
    app.ProcessDeferredMessages(false);
    EXPECT_EQ(app.Volumes().AutoMuteCount(), 1);
}

TEST_F(AppLifecycleTest, SecondInstanceRaisesTheFirstAndExitsWithZero)
{
    TestApp first;
    first.Initialize();
    plat::MessageRecorder messages;
    {
        TestApp second;
        ASSERT_EQ(qvtest::ExitOfInitialize(second), std::optional<int>(0)) << "the second instance kept running";
        EXPECT_EQ(second.GetMainWindow(), nullptr);
    }
    EXPECT_EQ(qvtest::Messages(messages), "");
    // The first run is still marked as in progress.
    int32_t inProgress = 0;
    ASSERT_TRUE(first.ReadRegistryNumber("InProgress", inProgress));
    EXPECT_EQ(inProgress, 1);
    Kivo::gApp = &first;
    first.PumpOnce(nullptr);
    EXPECT_NE(std::find(first.order.begin(), first.order.end(), "ActivateMainWindow"), first.order.end());
}

TEST_F(AppLifecycleTest, WithoutOnlyOneInstanceBothRun)
{
    TestApp first;
    first.Initialize();
    TestApp second;
    second.SetOnlyOneInstance(false);
    second.Initialize();
    EXPECT_TRUE(second.mInitialized);
    // Beside a game on the same per-user folder it keeps nothing there.
    EXPECT_EQ(Kivo::GetAppDataDirectory(), "");
}

// A screensaver may run beside a game on the same per-user folder. It keeps nothing there, and
// says so in one line on standard error: no box stands over the screensaver.
TEST_F(AppLifecycleTest, AScreensaverBesideAGameSaysItKeepsNothingWithoutABox)
{
    const std::string data = folders.Tmp().Path() + "/data/Test Company/TestProduct";
    TestApp game;
    game.Initialize();
    plat::MessageRecorder messages;
    TestApp screensaver;
    screensaver.mCommandLine = "\"game\" -screensaver";
    testing::internal::CaptureStderr();
    screensaver.Initialize();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(screensaver.mInitialized);
    EXPECT_TRUE(screensaver.IsScreensaverMode());
    EXPECT_EQ(Kivo::GetAppDataDirectory(), "");
    EXPECT_EQ(qvtest::Messages(messages), "");
    EXPECT_EQ(said,
              "The saved data in " + data + " are in use by a running game: nothing is kept there in this run.\n");
}

// The runtime folder may be the per-user folder itself: the runtime lock and the data lock are
// two files there, and the game does not take its own data lock for a second game.
TEST_F(AppLifecycleTest, ARuntimeFolderThatIsThePerUserFolderLocksNothingOut)
{
    const std::string data = folders.Tmp().Path() + "/data/Test Company/TestProduct/";
    ASSERT_TRUE(plat::MakeFolderTree(data, 0700));
    ::setenv("XDG_RUNTIME_DIR", data.c_str(), 1);
    plat::MessageRecorder messages;
    TestApp app;
    ASSERT_EQ(qvtest::ExitOfInitialize(app), std::nullopt) << "the game took itself for a second game";
    EXPECT_TRUE(app.mInitialized);
    EXPECT_EQ(Kivo::GetAppDataDirectory(), data);
    EXPECT_EQ(qvtest::Messages(messages), "");
}

// A second game on the same per-user folder from another session (another runtime folder) cannot
// bring the first forward: the player is told, and it ends before anything there is read or
// written, keeping the settings unsaved too.
TEST_F(AppLifecycleTest, SecondGameOnTheSameDataFromAnotherRuntimeFolderIsToldAndEnds)
{
    const std::string data = folders.Tmp().Path() + "/data/Test Company/TestProduct/";
    TestApp first;
    first.Initialize();
    ASSERT_EQ(Kivo::GetAppDataDirectory(), data);
    qvtest::TempDir otherSession;
    ::setenv("XDG_RUNTIME_DIR", otherSession.Path().c_str(), 1);
    plat::MessageRecorder messages;
    {
        TestApp second;
        ASSERT_EQ(qvtest::ExitOfInitialize(second), std::optional<int>(0)) << "the second game kept running";
        EXPECT_EQ(second.GetMainWindow(), nullptr);
        EXPECT_FALSE(second.mSettingsLoaded);
        EXPECT_EQ(Kivo::GetAppDataDirectory(), "");
    }
    EXPECT_EQ(qvtest::Messages(messages),
              "Already running: The game is already running with your saved data in " +
                  data.substr(0, data.size() - 1) +
                  ". Only one game at a time may use them: switch to the one running, or end it before starting "
                  "another.\n");
}

// The per-user folder itself is the data lock, held from the start: whatever the player or a
// tool does to the names in it while a game runs (an old lock file tidied away) or had put there
// (a link or a folder at that name) lets no second game from another session take a lock of its
// own. The first uses the folder, and nothing where a planted link leads is touched.
TEST_F(AppLifecycleTest, NoNameInTheDataFolderLetsASecondGameTakeALockOfItsOwn)
{
    const std::string data = folders.Tmp().Path() + "/data/Test Company/TestProduct/";
    const std::string runtime = folders.Tmp().Path();
    qvtest::TempDir elsewhere;
    elsewhere.Write("target", "kept");
    struct Case {
        const char* what;
        std::function<int(const std::string& lock)> plant; // before the first starts
        bool removedWhileRunning;                          // every "*.lock" in the folder, as a tidy player would
    } cases[] = {
        {"the lock file removed while the first runs", nullptr, true},
        {"a link at the lock file's name",
         [&](const std::string& lock) { return ::symlink(elsewhere.File("target").c_str(), lock.c_str()); }, false},
        {"a folder at the lock file's name", [](const std::string& lock) { return ::mkdir(lock.c_str(), 0700); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(plat::MakeFolderTree(data, 0700));
        const std::string lock = data + "TestProductData.lock";
        if (c.plant)
            ASSERT_EQ(c.plant(lock), 0);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        plat::MessageRecorder messages;
        {
            TestApp first;
            first.Initialize();
            ASSERT_EQ(Kivo::GetAppDataDirectory(), data);
            if (c.removedWhileRunning)
                for (const std::string& name : qvtest::FolderNames(data))
                    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0)
                        ASSERT_EQ(::unlink((data + name).c_str()), 0);
            qvtest::TempDir otherSession;
            ::setenv("XDG_RUNTIME_DIR", otherSession.Path().c_str(), 1);
            TestApp second;
            ASSERT_EQ(qvtest::ExitOfInitialize(second), std::optional<int>(0)) << "the second game kept running";
            EXPECT_FALSE(second.mSettingsLoaded);
        }
        EXPECT_EQ(qvtest::Messages(messages),
                  "Already running: The game is already running with your saved data in " +
                      data.substr(0, data.size() - 1) +
                      ". Only one game at a time may use them: switch to the one running, or end it before "
                      "starting another.\n");
        ASSERT_TRUE(plat::RemoveFolderTree(data));
    }
    EXPECT_EQ(elsewhere.Read("target"), "kept");
}

namespace {

std::atomic<bool> gLoadingStarted{false}, gLoadingRelease{false}, gManagersAliveAtEnd{false};

// The loading work, touching only what the engine's application owns.
void LoadingWork(Kivo::KivoAppBase* app)
{
    gLoadingStarted = true;
    while (!gLoadingRelease)
        std::this_thread::yield();
    gManagersAliveAtEnd = app->GetWidgetManager() != nullptr && app->GetResourceManager() != nullptr;
}

class LoadingApp : public TestApp {
public:
    void RunLoadingThread() override { LoadingWork(this); }
    void FinishLoading() override { finishedOnMain = IsMainThread(); }
    bool finishedOnMain = false;
};

} // namespace

TEST_F(AppLifecycleTest, DestructionWaitsForTheLoadingThreadFirst)
{
    gLoadingStarted = false;
    gLoadingRelease = false;
    auto* app = new LoadingApp();
    app->StartLoadingThread();
    while (!gLoadingStarted)
        std::this_thread::yield();
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gLoadingRelease = true;
    });
    delete static_cast<Kivo::KivoAppBase*>(app);
    releaser.join();
    EXPECT_TRUE(gManagersAliveAtEnd);
}

TEST_F(AppLifecycleTest, LoadingCompletesOnTheMainThread)
{
    gLoadingRelease = true;
    LoadingApp app;
    app.StartLoadingThread();
    app.WaitForLoadingThread();
    app.RunUntil(app.fakeNow + 50);
    EXPECT_TRUE(app.mLoaded);
    EXPECT_TRUE(app.finishedOnMain);
    EXPECT_DOUBLE_EQ(app.GetLoadingThreadProgress(), 1.0);
}

TEST_F(AppLifecycleTest, DialogButtonsBecomeButtonEvents)
{
    struct App : TestApp {
        void OnButtonClicked(int id) override { clicked.push_back(id); }
        void OnButtonPressed(int id) override { pressed.push_back(id); }
        std::vector<int> clicked, pressed;
    } app;
    app.OnDialogButtonClicked(5, 1000);
    app.OnDialogButtonClicked(5, 1001);
    app.OnDialogButtonClicked(5, 7);
    app.OnDialogButtonPressed(5, 1000);
    EXPECT_EQ(app.clicked, (std::vector<int>{2005, 3005}));
    EXPECT_EQ(app.pressed, (std::vector<int>{2005}));
}

TEST_F(AppLifecycleTest, MovingTheWindowRemembersItsPlace)
{
    TestApp app;
    app.Window().SetPreferredPlace(100, 90);
    app.Initialize();
    app.GetMainWindow()->Show(false);
    int x = -1, y = -1;
    app.GetMainWindow()->GetPosition(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 90);
    app.GetMainWindow()->SetPosition(150, 120);
    Send(app, WM_MOVE, 0, MakeLParam(150, 120));
    app.ProcessDeferredMessages(false);
    EXPECT_EQ(app.Window().PreferredX(), 150);
    EXPECT_EQ(app.Window().PreferredY(), 120);
}

TEST_F(AppLifecycleTest, StoredWindowPlacesFarOffTheScreenLandOnIt)
{
    const int32_t places[][2] = {{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}, {INT32_MAX, 5}, {-2, INT32_MIN}};
    for (const auto& place : places) {
        {
            TestApp writer;
            ASSERT_TRUE(writer.WriteRegistryNumber("PreferredX", place[0]));
            ASSERT_TRUE(writer.WriteRegistryNumber("PreferredY", place[1]));
            ASSERT_TRUE(writer.WriteRegistryNumber("ScreenMode", 0));
        }
        TestApp app;
        app.LoadSettingsFromRegistry();
        app.Initialize();
        ASSERT_NE(app.GetMainWindow(), nullptr);
        app.GetMainWindow()->Show(false);
        // Asked once the video system runs: before it, the desktop has no size.
        const plat::Bounds work = plat::DesktopWorkArea();
        int x = 0, y = 0;
        app.GetMainWindow()->GetPosition(x, y);
        EXPECT_GE(x, 0) << place[0];
        EXPECT_GE(y, 0) << place[1];
        EXPECT_LE(x + app.Width(), work.x + work.width) << place[0];
        EXPECT_LE(y + app.Height(), work.y + work.height) << place[1];
    }
}

TEST_F(AppLifecycleTest, DialogsAreKeptByIdAndReleasedSafely)
{
    TestApp app;
    Kivo::Dialog* first = app.OpenDialog(5, false, "Header", "Lines", "Footer", 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(app.FindDialog(5), first);
    Kivo::Dialog* second = app.OpenDialog(5, true, "Again", "", "", 2);
    EXPECT_EQ(app.FindDialog(5), second);
    EXPECT_EQ(app.CountDialogs(), 1);
    app.OpenDialog(6, false, "", "", "", 0);
    EXPECT_TRUE(app.CloseDialog(6));
    EXPECT_FALSE(app.CloseDialog(6));
    EXPECT_EQ(app.CountDialogs(), 1);
    // The replaced and the closed dialogs wait for a loop pass; the open one goes with the
    // application (the leak checker sees to the rest).
}

TEST_F(AppLifecycleTest, HardwareAccelerationQuestionsAtExit)
{
    struct Case {
        bool frameFailed, switchedOn, screensaver;
        int answer;
        std::vector<std::string> asked; // the texts' first words
        int stored;                     // "Is3D" afterwards, -1 when absent
    };
    const Case cases[] = {
        {true, false, false, Kivo::IDNO, {"Hardware Acceleration may"}, 0},
        {true, false, false, Kivo::IDYES, {"Hardware Acceleration may"}, -1},
        {true, false, true, Kivo::IDNO, {}, -1},                            // a screensaver asks nothing
        {false, false, false, Kivo::IDNO, {}, -1},                          // nothing went wrong
        {true, true, false, Kivo::IDNO, {"Hardware Acceleration was"}, -1}, // only the first question
    };
    for (const Case& c : cases) {
        qvtest::UserFolders scratch;
        MessageRecorder messages(c.answer);
        {
            TestApp app;
            app.mCaptionPrefix = "Qv";
            app.Initialize();
            ASSERT_TRUE(app.mInitialized);
            app.mScreensaverMode = c.screensaver;
            if (c.switchedOn) {
                app.mDisplay->mIs3D = true;
                app.m3DSettingChanged = true;
            }
            Kivo::gRenderTargetFailed = c.frameFailed;
        }
        Kivo::gRenderTargetFailed = false;
        std::vector<std::string> asked;
        for (const MessageRecord& r : messages.Records()) {
            EXPECT_EQ(r.caption, "Qv Hardware Acceleration Confirmation");
            asked.push_back(r.text.substr(0, 25));
        }
        EXPECT_EQ(asked, c.asked) << c.frameFailed << c.switchedOn << c.screensaver << c.answer;
        TestApp next;
        bool is3D = true;
        int stored = next.ReadRegistryFlag("Is3D", is3D) ? int(is3D) : -1;
        EXPECT_EQ(stored, c.stored) << c.frameFailed << c.switchedOn << c.screensaver << c.answer;
    }
}

// A report (a failure the player should know about) is said once on standard error, whatever comes
// of its box: answered, or not shown (then with why and the answer taken).
TEST_F(AppLifecycleTest, AReportIsSaidOnceOnStandardError)
{
    const std::string text = "The game could not be saved to /home/\xC3\x84nnchen/saves/1: the disk is full.";
    struct {
        std::string said, logged;
    } const cases[] = {
        {"1", "[Message] " + text + "\n"},
        {"unshown the X display \":9\" could not be opened",
         "[Message] " + text +
             "\nNo answer came from the box above (the X display \":9\" could not be opened): the answer taken is "
             "OK.\n"},
    };
    for (const auto& c : cases) {
        qvtest::TempDir dir;
        const std::string err = dir.File("stderr");
        const int status = qvtest::RunInChild([&] {
            if (!std::freopen(err.c_str(), "w", stderr))
                return 50;
            ::setenv("QV_BOX_STAND_IN", ("say " + c.said).c_str(), 1);
            plat::MessageBoxProgram box(qvtest::HelperProgram("box_stand_in"));
            TestApp app;
            app.Report(text);
            std::fflush(stderr);
            return 0;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(qvtest::ReadFile(err), c.logged) << c.said;
    }
}
