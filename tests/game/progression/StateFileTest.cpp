#include "game/progression/StateFile.h"

#include "common/ArchiveBytes.h"
#include "common/HostileFiles.h"
#include "game/GameTestSupport.h"
#include "game/progression/CProfileManager.h"
#include "game/progression/CRecords.h"
#include "game/progression/ScoreExchange.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

constexpr uint64_t kNow = 133000000000000000ull; // some day in 2022, in file-time units
constexpr uint64_t kHour = 36000000000ull;

kx::CRecords::Clock FixedClock(uint64_t t)
{
    return [t] { return t; };
}

qvtest::ArchiveBytes RecordBytes(const std::string& name, int score, const std::string& level, bool generated,
                                 bool sended)
{
    qvtest::ArchiveBytes b;
    b.str(name).i32(score).str(level).i32(0).i32(0).u8(generated).u8(sended);
    return b;
}

TEST(StateFile, HoldsProfilesAndScoreTablesInTheSaveFormat)
{
    qvtest::GameFolders folders;
    kx::CProfileManager profiles;
    profiles.CreateProfile("Ann");
    profiles.GetProfile("Ann")->PrepareSave();
    profiles.GetProfile("Ann")->EnableHints(false);
    profiles.GetProfile("Ann")->SetGodImage(0, "G");
    profiles.SetCurrentProfile("Ann");
    kx::CRecords records("-");
    records.SetClock(FixedClock(kNow));
    records.SetUrl("u");
    records.AddRecord("Ann", 50, "2 - 1", 0, 0);
    ASSERT_TRUE(kx::WriteStateFile(folders.Dir().File("state"), profiles, records));

    qvtest::ArchiveBytes e = qvtest::ArchiveBytes::Header();
    e.cls(true).i32(0);                                   // the manager, object 0
    e.cls(false).i32(1);                                  // its profile list: one profile
    e.cls(true).i32(1);                                   // the profile, object 1
    e.str("Ann").i32(1).u8(0);                            // name, save number, hints
    e.cls(false).i32(4).str("G").str("").str("").str(""); // god images
    e.i16(2).i32(1);                                      // current profile: class 2, object 1
    e.cls(true).i32(2);                                   // the score tables, object 2
    e.str("u");
    e.cls(false).i32(11); // local table: the result and ten fillers
    e.cls(false);         // record class, once
    e.s += RecordBytes("Ann", 50, "2 - 1", false, false).s;
    for (int i = 0; i < 10; ++i)
        e.s += RecordBytes("-", 0, "1 - 1", true, true).s;
    e.cls(false).i32(1); // pending sends
    e.cls(false);        // send class, once; its record follows
    e.s += RecordBytes("Ann", 50, "2 - 1", false, false).s;
    e.u64(kNow);
    EXPECT_EQ(folders.Read("state"), e.s);

    kx::CProfileManager readProfiles;
    kx::CRecords readRecords("-");
    readRecords.SetClock(FixedClock(kNow + kHour));
    EXPECT_EQ(kx::ReadStateFile(folders.Dir().File("state"), readProfiles, readRecords).outcome,
              kx::StateFileLoad::Loaded);
    ASSERT_EQ(readProfiles.EnumProfiles(), 1u);
    EXPECT_EQ(readProfiles.GetCurrentProfile(), readProfiles.GetProfile(0u));
    EXPECT_EQ(readProfiles.GetCurrentProfile()->GetGodImage(0), "G");
    EXPECT_FALSE(readProfiles.GetCurrentProfile()->IsHintsEnabled());
    EXPECT_EQ(readRecords.GetUrl(), "u");
    EXPECT_EQ(readRecords.GetRecord(0, 0).name, "Ann");
    EXPECT_EQ(readRecords.PendingSends().size(), 1u);

    // A read profile belongs to its new manager: it takes the numbers that manager leaves free.
    readProfiles.CreateProfile("Bob");
    readProfiles.GetProfile("Bob")->PrepareSave();
    EXPECT_EQ(readProfiles.GetProfile("Bob")->GetSaveFileNum(), 2);
}

TEST(StateFile, OldQueuedResultsAndOddTablesAreMendedOnLoad)
{
    qvtest::GameFolders folders;
    qvtest::ArchiveBytes e = qvtest::ArchiveBytes::Header();
    e.cls(true).i32(0).cls(false).i32(0).i16(-1); // no profiles, none current
    e.cls(true).i32(1).str("");
    e.cls(false).i32(2).cls(false); // only two local rows
    e.s += RecordBytes("A", 9, "1 - 2", false, true).s + RecordBytes("B", 8, "1 - 1", false, true).s;
    e.cls(false).i32(3).cls(false);
    e.s += RecordBytes("old", 1, "", false, false).s;
    e.u64(kNow - 48 * kHour); // two days old: dropped
    e.s += RecordBytes("future", 2, "", false, false).s;
    e.u64(kNow + 5 * kHour); // clock went back: now
    e.s += RecordBytes("fresh", 3, "", false, false).s;
    e.u64(kNow - kHour);
    folders.Write("state", e.s);

    kx::CProfileManager profiles;
    kx::CRecords records("filler");
    records.SetClock(FixedClock(kNow));
    EXPECT_EQ(kx::ReadStateFile(folders.Dir().File("state"), profiles, records).outcome, kx::StateFileLoad::Loaded);
    EXPECT_EQ(records.GetRecord(0, 1).name, "B");
    EXPECT_EQ(records.GetRecord(0, 9).name, "filler"); // the table has its ten rows
    ASSERT_EQ(records.PendingSends().size(), 2u);
    EXPECT_EQ(records.PendingSends().front().record.name, "future");
    EXPECT_EQ(records.PendingSends().front().entryTime, kNow);
    EXPECT_EQ(records.PendingSends().back().entryTime, kNow - kHour);
}

TEST(StateFile, TheLocalTableKeepsItsRowsUpToTheStoredBest)
{
    qvtest::GameFolders folders;
    kx::CProfileManager profiles;
    struct Case {
        int results;
        size_t rowsAfter;
    } cases[] = {{1, 11}, {1200, kx::CRecords::kMaxStoredLocalRows}};
    for (const Case& c : cases) {
        kx::CRecords records("-");
        for (int i = 1; i <= c.results; ++i)
            records.AddRecord("P" + std::to_string(i), i, "1 - 1", 0, 0);
        ASSERT_TRUE(kx::WriteStateFile(folders.Dir().File("state"), profiles, records));

        kx::CRecords read("-");
        read.SetClock(records.GetClock());
        ASSERT_EQ(kx::ReadStateFile(folders.Dir().File("state"), profiles, read).outcome, kx::StateFileLoad::Loaded);
        EXPECT_EQ(read.GetRecord(0, 0).name, "P" + std::to_string(c.results)) << c.results;
        EXPECT_NO_THROW(read.GetRecord(0, unsigned(c.rowsAfter - 1))) << c.results;
        EXPECT_THROW(read.GetRecord(0, unsigned(c.rowsAfter)), std::out_of_range) << c.results;
    }
    // The last of the best thousand: the lowest scores went.
    kx::CRecords read("-");
    kx::ReadStateFile(folders.Dir().File("state"), profiles, read);
    EXPECT_EQ(read.GetRecord(0, 999).score, 201);

    // A file from elsewhere with more rows than are stored is read down to the best ones.
    qvtest::ArchiveBytes e = qvtest::ArchiveBytes::Header();
    e.cls(true).i32(0).cls(false).i32(0).i16(-1);
    e.cls(true).i32(1).str("");
    e.cls(false).i32(int32_t(kx::CRecords::kMaxStoredLocalRows + 5)).cls(false);
    for (size_t i = 0; i < kx::CRecords::kMaxStoredLocalRows + 5; ++i)
        e.s += RecordBytes("R", int(5000 - i), "1 - 1", false, true).s;
    e.cls(false).i32(0); // nothing queued
    folders.Write("state", e.s);
    ASSERT_EQ(kx::ReadStateFile(folders.Dir().File("state"), profiles, read).outcome, kx::StateFileLoad::Loaded);
    EXPECT_EQ(read.GetRecord(0, 999).score, 4001);
    EXPECT_THROW(read.GetRecord(0, 1000), std::out_of_range);
}

// Every stored copy of a text (its 32-bit length and its bytes) replaced by another.
std::string Replaced(std::string bytes, const std::string& from, const std::string& to)
{
    const std::string a = qvtest::ArchiveBytes().str(from).s;
    const std::string b = qvtest::ArchiveBytes().str(to).s;
    for (size_t at = bytes.find(a); at != std::string::npos; at = bytes.find(a, at + b.size()))
        bytes.replace(at, a.size(), b);
    return bytes;
}

// A state file made elsewhere with a name, a god image, a score name and a level of two million
// bytes each: each is cut, nothing else of the file is lost, and it is written back small.
TEST(StateFile, OverlongTextsAreCutAndTheRestOfTheFileReads)
{
    qvtest::GameFolders folders;
    kx::CProfileManager profiles;
    for (const char* name : {"Ann", "#NAME#", "Cid"})
        profiles.CreateProfile(name);
    const auto planted = profiles.GetProfile("#NAME#");
    planted->PrepareSave();
    planted->EnableHints(false);
    planted->SetGodImage(1, "#IMAGE#");
    planted->SetGodImage(2, "IMAGE_GOD_2");
    profiles.SetCurrentProfile("#NAME#");
    kx::CRecords records("-");
    records.SetClock(FixedClock(kNow));
    records.SetUrl("u");
    records.AddRecord("#NAME#", 50, "#LEVEL#", 3, 20);
    records.AddRecord("Cid", 40, "1 - 2", 0, 0);
    const std::string longText(2000000, 'N');
    std::string bytes = kx::StateFileBytes(profiles, records);
    for (const char* mark : {"#NAME#", "#IMAGE#", "#LEVEL#"})
        bytes = Replaced(bytes, mark, longText);
    ASSERT_GT(bytes.size(), 8000000u);
    folders.Write("state", bytes);

    kx::CProfileManager read;
    kx::CRecords readRecords("-");
    readRecords.SetClock(FixedClock(kNow));
    ASSERT_EQ(kx::ReadStateFile(folders.Dir().File("state"), read, readRecords).outcome, kx::StateFileLoad::Loaded);
    ASSERT_EQ(read.EnumProfiles(), 3u);
    const auto cut = read.GetProfile(1u);
    EXPECT_EQ(cut->GetName(), longText.substr(0, kx::CProfile::kMaxNameBytes));
    EXPECT_EQ(read.GetCurrentProfile(), cut);
    EXPECT_EQ(cut->GetSaveFileNum(), 1);
    EXPECT_FALSE(cut->IsHintsEnabled());
    EXPECT_EQ(cut->GetGodImage(1), longText.substr(0, kx::CProfile::kMaxGodImageBytes));
    EXPECT_EQ(cut->GetGodImage(2), "IMAGE_GOD_2");
    EXPECT_EQ(read.GetProfile(0u)->GetName(), "Ann");
    EXPECT_EQ(read.GetProfile(2u)->GetName(), "Cid");
    EXPECT_EQ(readRecords.GetUrl(), "u");
    const kx::CRecords::Record& row = readRecords.GetRecord(0, 0);
    EXPECT_EQ(row.name, longText.substr(0, kx::kMaxReplyTextBytes));
    EXPECT_EQ(row.level, longText.substr(0, kx::kMaxReplyTextBytes));
    EXPECT_EQ(row.score, 50);
    EXPECT_EQ(row.gems, 3);
    EXPECT_EQ(readRecords.GetRecord(0, 1).name, "Cid");
    ASSERT_EQ(readRecords.PendingSends().size(), 2u);
    EXPECT_EQ(readRecords.PendingSends().front().record.name, row.name);
    EXPECT_EQ(readRecords.PendingSends().back().record.level, "1 - 2");
    EXPECT_LT(kx::StateFileBytes(read, readRecords).size(), 4000u);
}

// Profiles and queued results past counts no play reaches: refused or dropped when made, and a
// file made elsewhere is read down to them, the rest of it kept.
TEST(StateFile, ProfilesAndQueuedResultsAreBoundedWhenMadeAndWhenRead)
{
    const unsigned maxProfiles = kx::CProfileManager::kMaxProfiles;
    const size_t maxSends = kx::CRecords::kMaxPendingSends;
    kx::CProfileManager profiles;
    for (unsigned i = 0; i < maxProfiles + 5; ++i)
        profiles.CreateProfile("P" + std::to_string(i));
    EXPECT_EQ(profiles.EnumProfiles(), maxProfiles);
    EXPECT_EQ(profiles.GetProfile(maxProfiles - 1)->GetName(), "P" + std::to_string(maxProfiles - 1));
    kx::CRecords records("-");
    records.SetClock(FixedClock(kNow));
    for (size_t i = 0; i < maxSends + 5; ++i)
        records.AddRecord("R" + std::to_string(i), int(i), "1 - 1", 0, 0);
    EXPECT_EQ(records.PendingSends().size(), maxSends);
    EXPECT_EQ(records.PendingSends().front().record.name, "R5"); // the oldest went

    qvtest::GameFolders folders;
    const int32_t n = int32_t(maxProfiles) + 5;
    qvtest::ArchiveBytes e = qvtest::ArchiveBytes::Header();
    e.cls(true).i32(0).cls(false).i32(n); // the manager and its list
    for (int32_t i = 0; i < n; ++i) {
        if (i == 0)
            e.cls(true); // the profile class, once
        e.i32(i + 1).str("P" + std::to_string(i)).i32(0).u8(1);
        if (i == 0)
            e.cls(false); // the god image vector class, once
        e.i32(4).str("").str("").str("").str("");
    }
    e.i16(2).i32(n); // current: the last profile, past those kept
    e.cls(true).i32(n + 1).str("u");
    e.cls(false).i32(1).cls(false);
    e.s += RecordBytes("L", 5, "1 - 1", false, true).s;
    const int32_t m = int32_t(maxSends) + 5;
    e.cls(false).i32(m).cls(false);
    for (int32_t i = 0; i < m; ++i) {
        e.s += RecordBytes("S" + std::to_string(i), i, "1 - 1", false, false).s;
        e.u64(kNow - kHour);
    }
    folders.Write("state", e.s);

    kx::CProfileManager read;
    kx::CRecords readRecords("-");
    readRecords.SetClock(FixedClock(kNow));
    ASSERT_EQ(kx::ReadStateFile(folders.Dir().File("state"), read, readRecords).outcome, kx::StateFileLoad::Loaded);
    EXPECT_EQ(read.EnumProfiles(), maxProfiles);
    EXPECT_EQ(read.GetProfile(0u)->GetName(), "P0");
    EXPECT_EQ(read.GetCurrentProfile(), nullptr);
    EXPECT_EQ(readRecords.GetUrl(), "u");
    EXPECT_EQ(readRecords.GetRecord(0, 0).name, "L");
    ASSERT_EQ(readRecords.PendingSends().size(), maxSends);
    EXPECT_EQ(readRecords.PendingSends().front().record.name, "S5"); // the newest are kept
}

TEST(StateFile, MissingAndDamagedFilesKeepWhatIsHeld)
{
    qvtest::GameFolders folders;
    kx::CProfileManager profiles;
    kx::CRecords records("-");
    profiles.CreateProfile("Saved");
    records.AddRecord("Saved", 77, "3 - 3", 0, 0);
    ASSERT_TRUE(kx::WriteStateFile(folders.Dir().File("good"), profiles, records));
    const std::string good = folders.Read("good");

    kx::CProfileManager heldProfiles;
    kx::CRecords heldRecords("-");
    heldProfiles.CreateProfile("Held");
    heldRecords.AddRecord("Held", 5, "1 - 1", 0, 0);
    EXPECT_EQ(kx::ReadStateFile(folders.Dir().File("none"), heldProfiles, heldRecords).outcome,
              kx::StateFileLoad::Missing);

    struct Case {
        const char* what;
        std::string bytes;
        const char* profileAfter; // profiles that read whole are kept
    } cases[] = {
        {"cut in the score tables", good.substr(0, good.size() - 20), "Saved"},
        {"cut in the profiles", good.substr(0, 60), "Held"},
        {"not an archive", "hello", "Held"},
    };
    // Each damaged file is set aside beside the earlier ones: none replaces the first copy.
    const char* const aside[] = {"state.damaged", "state.damaged.2", "state.damaged.3"};
    for (size_t i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        folders.Write("state", c.bytes);
        const kx::StateFileLoad r = kx::ReadStateFile(folders.Dir().File("state"), heldProfiles, heldRecords);
        EXPECT_EQ(r.outcome, kx::StateFileLoad::Damaged) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
        EXPECT_EQ(heldProfiles.GetProfile(0u)->GetName(), c.profileAfter) << c.what;
        EXPECT_EQ(heldRecords.GetRecord(0, 0).name, "Held") << c.what;
        EXPECT_FALSE(folders.Exists("state")) << c.what;
        EXPECT_EQ(r.asideAs, folders.Dir().File(aside[i])) << c.what;
        for (size_t k = 0; k <= i; ++k)
            EXPECT_EQ(folders.Read(aside[k]), cases[k].bytes) << c.what;
        heldProfiles.DeleteProfile("Saved");
        if (!heldProfiles.EnumProfiles())
            heldProfiles.CreateProfile("Held");
    }
    // The number of copies is bounded: the last name takes the newest once all are taken.
    for (int i = 4; i <= kx::kMaxDamagedStateCopies + 2; ++i) {
        folders.Write("state", "damaged " + std::to_string(i));
        kx::ReadStateFile(folders.Dir().File("state"), heldProfiles, heldRecords);
    }
    const std::string last = "state.damaged." + std::to_string(kx::kMaxDamagedStateCopies);
    EXPECT_EQ(folders.Read(last), "damaged " + std::to_string(kx::kMaxDamagedStateCopies + 2));
    EXPECT_EQ(folders.Read("state.damaged"), cases[0].bytes);
    EXPECT_FALSE(folders.Exists("state.damaged." + std::to_string(kx::kMaxDamagedStateCopies + 1)));
}

// The current profile is a pointer to a profile. A file that names another class there (the
// manager's own) would have a second manager built and read inside the first, whose current
// profile points back into the first's list: it is refused before anything is built.
TEST(StateFile, ACurrentProfileOfAnotherClassIsRefused)
{
    qvtest::GameFolders folders;
    qvtest::ArchiveBytes e = qvtest::ArchiveBytes::Header();
    e.cls(true).i32(0).cls(false).i32(1); // the manager and its list of one
    e.cls(true).i32(1).str("Ann").i32(0).u8(1);
    e.cls(false).i32(4).str("").str("").str("").str("");
    e.i16(0).i32(2);        // current: a new object of the manager's class
    e.i32(0).i16(2).i32(1); // whose list is empty and whose current is the first's profile
    e.i16(-1);
    folders.Write("state", e.s);

    kx::CProfileManager held;
    held.CreateProfile("Held");
    kx::CRecords records("-");
    const kx::StateFileLoad r = kx::ReadStateFile(folders.Dir().File("state"), held, records);
    EXPECT_EQ(r.outcome, kx::StateFileLoad::Damaged);
    ASSERT_EQ(held.EnumProfiles(), 1u);
    EXPECT_EQ(held.GetProfile(0u)->GetName(), "Held");
}

// A FIFO, a link or someone else's file at the state file's name is refused at once and set
// aside; the game goes on with its defaults.
TEST(StateFile, WhatIsNoPlainFileOfTheUsersOwnIsRefusedWithoutWaiting)
{
    qvtest::GameFolders folders;
    kx::CProfileManager profiles;
    kx::CRecords records("-");
    profiles.CreateProfile("Saved");
    ASSERT_TRUE(kx::WriteStateFile(folders.Dir().File("good"), profiles, records));
    ASSERT_EQ(::symlink(folders.Dir().File("good").c_str(), folders.Dir().File("link").c_str()), 0);
    qvtest::MakeFifo(folders.Dir().File("fifo"));
    folders.Write("theirs", folders.Read("good"));
    const bool other = qvtest::GiveToAnotherUser(folders.Dir().File("theirs"));
    for (const char* name : {"fifo", "link", "theirs"}) {
        if (std::string(name) == "theirs" && !other)
            continue;
        const int outcome = qvtest::RunWithin(10, [&] {
            kx::CProfileManager held;
            kx::CRecords heldRecords("-");
            const kx::StateFileLoad r = kx::ReadStateFile(folders.Dir().File(name), held, heldRecords);
            return r.outcome == kx::StateFileLoad::Damaged && held.EnumProfiles() == 0 &&
                    r.asideAs == folders.Dir().File(name) + ".damaged"
                ? 7
                : 1;
        });
        EXPECT_EQ(outcome, 7) << name << (outcome < 0 ? ": the read waited" : "");
    }
}

TEST(StateFile, ApplicationCallsUseThePerUserFolder)
{
    qvtest::GameFolders folders;
    ::mkdir("properties", 0755);
    folders.Write("properties/strings.xml", R"(<data><string id="98" text="Nobody"/></data>)");
    EXPECT_EQ(kx::LoadProfilesAndRecords("saves\\state").outcome, kx::StateFileLoad::Missing);
    kx::CProfileManager::Instance().CreateProfile("Stored");
    EXPECT_TRUE(kx::SaveProfilesAndRecords("saves\\state"));
    EXPECT_TRUE(folders.Exists("user/saves/state"));
    EXPECT_FALSE(kx::SaveProfilesAndRecords("..\\state"));
    kx::CProfileManager::Instance().DeleteProfile("Stored");
    EXPECT_EQ(kx::LoadProfilesAndRecords("saves\\state").outcome, kx::StateFileLoad::Loaded);
    EXPECT_NE(kx::CProfileManager::Instance().GetProfile("Stored"), nullptr);
}

} // namespace
