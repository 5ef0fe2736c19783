#include "engine/app/NotSavedReports.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// A refusal of a file already told and not written since says nothing; what one gathering (or
// nested ones) collects is told in one box when the outermost ends, naming every file once.
TEST(NotSavedReports, EachRefusalIsToldOnceAndOneActionInOneBox)
{
    std::vector<std::string> told;
    Kivo::NotSavedReports reports([&](const std::string& text) { told.push_back(text); });

    reports.Refused("game", "/d/saves/1");
    reports.Refused("game", "/d/saves/1");
    EXPECT_EQ(told, std::vector<std::string>{"The game could not be saved to /d/saves/1."});

    told.clear();
    reports.BeginGathering();
    reports.Refused("game", "/d/saves/1"); // told before, not written since
    reports.Refused("profiles and scores", "/d/saves/state");
    {
        Kivo::NotSavedGathering inner(reports);
        reports.Refused("settings", "/c/registry");
        reports.Refused("profiles and scores", "/d/saves/state");
    }
    EXPECT_TRUE(told.empty());
    reports.EndGathering();
    EXPECT_EQ(told,
              std::vector<std::string>{
                  "The profiles and scores could not be saved to /d/saves/state and the settings to /c/registry."});

    // A write that succeeded there: the next refusal is told again.
    told.clear();
    reports.Kept("/d/saves/1");
    {
        Kivo::NotSavedGathering pass(reports);
        reports.Refused("game", "/d/saves/1");
        reports.Refused("profiles and scores", "/d/saves/state");
    }
    EXPECT_EQ(told, std::vector<std::string>{"The game could not be saved to /d/saves/1."});
    EXPECT_EQ(Kivo::NotSavedReports::Text({{"a", "1"}, {"b", "2"}, {"c", "3"}}),
              "The a could not be saved to 1, the b to 2 and the c to 3.");
}

// The disk's reason in a few words, each errno a disk gives, and whether the last save is kept:
// said when the refusal left a save that was there, never for a first save. A folder in a file's
// place is said as such, and where it stands when that is known.
TEST(NotSavedReports, ARefusalSaysWhyAndWhetherTheLastSaveIsKept)
{
    struct Case {
        int error;
        bool lastKept;
        const char* text;
        const char* folderAt = "";
    };
    const Case cases[] = {
        {ENOSPC, true, "The game could not be saved to /d/saves/1: the disk is full. The last save is kept."},
        {EDQUOT, true, "The game could not be saved to /d/saves/1: the disk is full. The last save is kept."},
        {EROFS, true, "The game could not be saved to /d/saves/1: the disk is read-only. The last save is kept."},
        {EACCES, true,
         "The game could not be saved to /d/saves/1: the game may not write there. The last save is kept."},
        {EPERM, false, "The game could not be saved to /d/saves/1: the game may not write there."},
        {EIO, true, "The game could not be saved to /d/saves/1: the disk reported an error. The last save is kept."},
        {EFBIG, false, "The game could not be saved to /d/saves/1: the disk reported an error."},
        {ENOSPC, false, "The game could not be saved to /d/saves/1: the disk is full."},
        {0, false, "The game could not be saved to /d/saves/1."},
        {EISDIR, false, "The game could not be saved to /d/saves/1: a folder stands in its place.", "/d/saves/1"},
        {EISDIR, true,
         "The game could not be saved to /d/saves/1: a folder stands at /d/saves/1.lua. The last save is kept.",
         "/d/saves/1.lua"},
        {EISDIR, false, "The game could not be saved to /d/saves/1: a folder stands in the way."},
        {ENOTDIR, false, "The game could not be saved to /d/saves/1: a file stands where its folder goes."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> told;
        Kivo::NotSavedReports reports([&](const std::string& text) { told.push_back(text); });
        reports.Refused({"game", "/d/saves/1", c.error, c.lastKept, c.folderAt});
        EXPECT_EQ(told, std::vector<std::string>{c.text}) << "errno " << c.error;
    }
}

// One box for several files: a reason they share is said once, different ones beside each file;
// the saves kept are named.
TEST(NotSavedReports, OneBoxGivesEachFileItsReason)
{
    using R = Kivo::NotSavedReports::Refusal;
    struct Case {
        std::vector<R> refusals;
        const char* text;
    };
    const Case cases[] = {
        {{R{"settings", "/c/registry", EROFS, false}, R{"game", "/d/saves/1", EROFS, true}},
         "The settings could not be saved to /c/registry and the game to /d/saves/1: the disk is read-only. "
         "The last save of the game is kept."},
        {{R{"game", "/d/saves/1", ENOSPC, true}, R{"profiles and scores", "/d/saves/state", EDQUOT, true},
          R{"settings", "/c/registry", EROFS, false}},
         "The game could not be saved to /d/saves/1 (the disk is full), the profiles and scores to /d/saves/state "
         "(the disk is full) and the settings to /c/registry (the disk is read-only). The last saves of the game "
         "and the profiles and scores are kept."},
        {{R{"settings", "/c/registry", 0, false}, R{"game", "/d/saves/1", EIO, false}},
         "The settings could not be saved to /c/registry and the game to /d/saves/1 (the disk reported an error)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kivo::NotSavedReports::Text(c.refusals), c.text);
}

} // namespace
