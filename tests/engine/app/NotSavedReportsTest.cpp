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

plat::WriteError Disk(int error)
{
    return plat::WriteError::Disk(error);
}

// The disk's reason in a few words, each errno a disk gives, and whether the last save is kept:
// said when the refusal left a save that was there, never for a first save. What stands in the way
// is said as what it is, and where it stands when that is known; what no disk refused is never
// said as the disk's (a lock held by another, something the game does not write over), and a
// refusal no call explained says no reason.
TEST(NotSavedReports, ARefusalSaysWhyAndWhetherTheLastSaveIsKept)
{
    using Kind = plat::WriteError::Kind;
    struct Case {
        plat::WriteError why;
        bool lastKept;
        const char* text;
    };
    const Case cases[] = {
        {Disk(ENOSPC), true, "The game could not be saved to /d/saves/1: the disk is full. The last save is kept."},
        {Disk(EDQUOT), true, "The game could not be saved to /d/saves/1: the disk is full. The last save is kept."},
        {Disk(EROFS), true, "The game could not be saved to /d/saves/1: the disk is read-only. The last save is kept."},
        {Disk(EACCES), true,
         "The game could not be saved to /d/saves/1: the game may not write there. The last save is kept."},
        {Disk(EPERM), false, "The game could not be saved to /d/saves/1: the game may not write there."},
        {Disk(EIO), true,
         "The game could not be saved to /d/saves/1: the disk reported an error. The last save is kept."},
        {Disk(EFBIG), false, "The game could not be saved to /d/saves/1: the disk reported an error."},
        {Disk(ENOSPC), false, "The game could not be saved to /d/saves/1: the disk is full."},
        {{}, false, "The game could not be saved to /d/saves/1."},
        {{Kind::Unknown}, true, "The game could not be saved to /d/saves/1. The last save is kept."},
        {plat::WriteError::FolderAt("/d/saves/1"), false,
         "The game could not be saved to /d/saves/1: a folder stands in its place."},
        {plat::WriteError::FolderAt("/d/saves/1.lua"), true,
         "The game could not be saved to /d/saves/1: a folder stands at /d/saves/1.lua. The last save is kept."},
        {plat::WriteError::FolderAt(""), false,
         "The game could not be saved to /d/saves/1: a folder stands in the way."},
        {plat::WriteError::FolderAt("/d/saves/2", true), false,
         "The game could not be saved to /d/saves/1: a folder stands at /d/saves/2, and an earlier save waits "
         "behind it."},
        {{Kind::InTheWay, 0, "/d/saves/.pending-renames", false},
         true,
         "The game could not be saved to /d/saves/1: something that is none of the game's stands at "
         "/d/saves/.pending-renames. The last save is kept."},
        {{Kind::Busy},
         true,
         "The game could not be saved to /d/saves/1: another save was being put in place there. The last save is "
         "kept."},
        {Disk(ENOTDIR), false, "The game could not be saved to /d/saves/1: a file stands where its folder goes."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> told;
        Kivo::NotSavedReports reports([&](const std::string& text) { told.push_back(text); });
        reports.Refused({"game", "/d/saves/1", c.why, c.lastKept});
        EXPECT_EQ(told, std::vector<std::string>{c.text});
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
        {{R{"settings", "/c/registry", Disk(EROFS), false}, R{"game", "/d/saves/1", Disk(EROFS), true}},
         "The settings could not be saved to /c/registry and the game to /d/saves/1: the disk is read-only. "
         "The last save of the game is kept."},
        {{R{"game", "/d/saves/1", Disk(ENOSPC), true}, R{"profiles and scores", "/d/saves/state", Disk(EDQUOT), true},
          R{"settings", "/c/registry", Disk(EROFS), false}},
         "The game could not be saved to /d/saves/1 (the disk is full), the profiles and scores to /d/saves/state "
         "(the disk is full) and the settings to /c/registry (the disk is read-only). The last saves of the game "
         "and the profiles and scores are kept."},
        {{R{"settings", "/c/registry", {}, false}, R{"game", "/d/saves/1", Disk(EIO), false}},
         "The settings could not be saved to /c/registry and the game to /d/saves/1 (the disk reported an error)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kivo::NotSavedReports::Text(c.refusals), c.text);
}

} // namespace
