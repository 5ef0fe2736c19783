/*
 * Tests the profile manager: save numbers handed out as the lowest number not held by another of
 * its profiles, and deletion of one number's save files. It also covers lookup by name and index,
 * the current profile, and a profile kept alive after the manager deleted it. A profile's number
 * is 0 when it has no save.
 */
#include "game/progression/CProfileManager.h"

#include "game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>

namespace {

TEST(Profiles, SaveNumbersAreTheLowestFree)
{
    kx::CProfileManager m;
    for (const char* name : {"A", "B", "C"})
        m.CreateProfile(name);
    // B takes 1 and keeps it on a second call. C then takes 2.
    m.GetProfile("B")->PrepareSave();
    m.GetProfile("B")->PrepareSave(); // keeps its number
    m.GetProfile("C")->PrepareSave();
    EXPECT_EQ(m.GetProfile("B")->GetSaveFileNum(), 1);
    EXPECT_EQ(m.GetProfile("C")->GetSaveFileNum(), 2);
    m.GetProfile("B")->ClearSave();
    // After B gave up 1, A takes it. B then gets 3, the lowest free number, with the save name
    // built from the "saves\\" prefix.
    m.GetProfile("A")->PrepareSave(); // 1 is free again
    EXPECT_EQ(m.GetProfile("A")->GetSaveFileNum(), 1);
    m.GetProfile("B")->PrepareSave();
    EXPECT_EQ(m.GetProfile("B")->GetSaveFileNum(), 3);
    EXPECT_TRUE(m.GetProfile("B")->IsSaved());
    EXPECT_EQ(m.GetProfile("B")->GetSaveName(), "saves\\3");
}

TEST(Profiles, ClearSaveDeletesTheNumbersFilesOnly)
{
    qvtest::GameFolders folders;
    // The files of number 4 sit next to near misses (14, 40, 4x) and leftovers of number 0.
    for (const char* f : {"4", "4.lua", "4.sav", "14.lua", "40", "4x", "0", "0.lua"})
        folders.Write(std::string("user/saves/") + f, "x");
    ::mkdir(folders.Dir().File("user/saves/4.old").c_str(), 0700); // a folder is never deleted
    kx::CProfileManager m;
    for (const char* name : {"P1", "P2", "P3", "A"}) {
        m.CreateProfile(name);
        m.GetProfile(name)->PrepareSave();
    }
    auto a = m.GetProfile("A");
    // P1, P2 and P3 take 1, 2 and 3, so A gets 4.
    ASSERT_EQ(a->GetSaveFileNum(), 4);
    a->ClearSave();
    EXPECT_FALSE(a->IsSaved());
    // Only the bare number and the number with an extension are deleted, and the folder 4.old
    // stays.
    for (const char* gone : {"4", "4.lua", "4.sav"})
        EXPECT_FALSE(folders.Exists(std::string("user/saves/") + gone)) << gone;
    for (const char* kept : {"14.lua", "40", "4x", "0", "0.lua", "4.old"})
        EXPECT_TRUE(folders.Exists(std::string("user/saves/") + kept)) << kept;

    // Without a number the files of number 0 go, leftovers that no profile's save carries.
    a->ClearSave();
    for (const char* gone : {"0", "0.lua"})
        EXPECT_FALSE(folders.Exists(std::string("user/saves/") + gone)) << gone;
    for (const char* kept : {"14.lua", "40", "4x"})
        EXPECT_TRUE(folders.Exists(std::string("user/saves/") + kept)) << kept;
}

TEST(Profiles, LookupsAndTheCurrentProfile)
{
    kx::CProfileManager m;
    m.CreateProfile("Ann");
    m.CreateProfile("Bob");
    // Names may repeat; the manager keeps both entries.
    m.CreateProfile("Ann");
    EXPECT_EQ(m.EnumProfiles(), 3u);
    EXPECT_EQ(m.GetCurrentProfile(), nullptr);
    EXPECT_EQ(m.GetProfile(3), nullptr);
    EXPECT_EQ(m.GetProfile("Nobody"), nullptr);
    EXPECT_EQ(m.GetProfile("Ann"), m.GetProfile(0u)); // the earlier of equal names

    m.SetCurrentProfile("Ann");
    EXPECT_EQ(m.GetCurrentProfile(), m.GetProfile(0u));
    // An index past the end and an unknown name leave the current profile unchanged.
    m.SetCurrentProfile(3);
    m.SetCurrentProfile("Nobody");
    EXPECT_EQ(m.GetCurrentProfile(), m.GetProfile(0u));
    m.SetCurrentProfile(1);
    EXPECT_EQ(m.GetCurrentProfile()->GetName(), "Bob");

    m.DeleteProfile("Nobody");
    EXPECT_EQ(m.EnumProfiles(), 3u);
    // Deleting by name removes the first of the equal names.
    m.DeleteProfile("Ann");
    EXPECT_EQ(m.EnumProfiles(), 2u);
    EXPECT_EQ(m.GetProfile(1)->GetName(), "Ann"); // the later one stays
    // Deleting the current profile leaves no current profile.
    m.DeleteProfile("Bob");
    EXPECT_EQ(m.GetCurrentProfile(), nullptr);
}

TEST(Profiles, GodImagesHaveFourPlaces)
{
    kx::CProfile p("P");
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(p.GetGodImage(i), "");
    p.SetGodImage(3, "IMAGE_GOD");
    EXPECT_EQ(p.GetGodImage(3), "IMAGE_GOD");
    // There are four god image places, and index 4 throws std::out_of_range both when read and
    // when written.
    EXPECT_THROW(p.GetGodImage(4), std::out_of_range);
    EXPECT_THROW(p.SetGodImage(4, "x"), std::out_of_range);
    EXPECT_TRUE(p.IsHintsEnabled());
}

TEST(Profiles, ADeletedProfileStaysValidButDetached)
{
    qvtest::GameFolders folders;
    kx::CProfileManager m;
    m.CreateProfile("Old");
    m.CreateProfile("New");
    auto old = m.GetProfile("Old");
    old->PrepareSave(); // 1
    // Deletion gives the profile's number back to the manager, so the held profile now reports 0.
    m.DeleteProfile("Old");
    EXPECT_EQ(old->GetName(), "Old");
    EXPECT_EQ(old->GetSaveFileNum(), 0);
    old->PrepareSave(); // outside the manager: no number to take
    EXPECT_EQ(old->GetSaveFileNum(), 0);

    // The new profile takes number 1, which the deleted profile used to hold.
    m.GetProfile("New")->PrepareSave();
    folders.Write("user/saves/1", "new profile's save");
    // Clearing the detached profile must not remove the file that now belongs to another profile.
    old->ClearSave();
    EXPECT_TRUE(folders.Exists("user/saves/1"));
}

} // namespace
