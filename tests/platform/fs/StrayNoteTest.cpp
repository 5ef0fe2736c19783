// A note of pending renames that names something no writer here made (a link, a folder, a fifo, a
// file with a second name, another user's file, a folder to rename over), or that is no plain
// file of the user itself, is no unfinished save: reads never follow it, a start renames nothing
// over the save and does not call it unfinished, nothing it names is removed, and the next save
// (the real group commit) is kept.
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileCalls.h"
#include "platform/fs/FileSystem.h"

#include "common/TempDir.h"
#include "common/WriterChecks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Files = std::map<std::string, std::string>;
using Outcome = plat::AtomicWriteGroup::Outcome;
using Way = plat::FileCallTrace::Way;

const char kNote[] = ".pending-renames";
// The temporary names a writer would give the save and a file the folder does not have.
const char kSaveTemp[] = ".save.AAAAAAAAAAAA.tmp";
const char kFreshTemp[] = ".fresh.BBBBBBBBBBBB.tmp";
const char kPlanted[] = "planted bytes";

const Files kOld = {{"save", "old save"}, {"save.lua", "old lua"}};
const Files kNew = {{"save", "new save"}, {"save.lua", "new lua"}, {"fresh", "new fresh"}};

Outcome Commit(const std::string& folder, const Files& files)
{
    plat::AtomicWriteGroup group;
    for (const auto& [name, bytes] : files)
        plat::WriteFileAtomically(folder + "/" + name, bytes, &group);
    return group.Commit();
}

std::string NoteText(const std::vector<std::pair<std::string, std::string>>& renames)
{
    std::string text = "renames 1\n";
    for (const auto& [temp, name] : renames)
        text += temp + "\t" + name + "\n";
    return text;
}

// What lies at a name, links not followed: 'l' link, 'd' folder, 'p' fifo, 'f' file, '-' nothing.
char KindAt(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return '-';
    return S_ISLNK(st.st_mode) ? 'l' : S_ISDIR(st.st_mode) ? 'd' : S_ISFIFO(st.st_mode) ? 'p' : 'f';
}

// A regular file at the name holding the bytes (what is no regular file is not opened: a fifo
// would block the read).
void ExpectFile(const qvtest::TempDir& dir, const std::string& name, const std::string& bytes, const std::string& at)
{
    const char kind = KindAt(dir.File(name));
    EXPECT_EQ(kind, 'f') << at << ": " << name;
    if (kind == 'f')
        EXPECT_EQ(dir.Read(name), bytes) << at << ": " << name;
}

struct Planting {
    const char* what;
    // Puts the note and what it names into the folder; outside takes what lies beyond it.
    std::function<void(const qvtest::TempDir& dir, const qvtest::TempDir& outside)> plant;
    // The names of the folder that are not the game's and must stay as they are.
    std::vector<std::string> strays;
    bool needsRoot = false;
};

// A plain note naming kSaveTemp for "save" and kFreshTemp for "fresh".
void PlainNote(const qvtest::TempDir& dir)
{
    dir.Write(kNote, NoteText({{kSaveTemp, "save"}, {kFreshTemp, "fresh"}}));
}

// Both temporary names made by make.
std::function<void(const qvtest::TempDir&, const qvtest::TempDir&)>
NoteNaming(const std::function<void(const std::string& path, const qvtest::TempDir& outside)>& make)
{
    return [make](const qvtest::TempDir& dir, const qvtest::TempDir& outside) {
        PlainNote(dir);
        make(dir.File(kSaveTemp), outside);
        make(dir.File(kFreshTemp), outside);
    };
}

std::vector<Planting> Plantings()
{
    return {
        {"a link to a file elsewhere",
         NoteNaming([](const std::string& path, const qvtest::TempDir& outside) {
             outside.Write("target", kPlanted);
             ASSERT_EQ(::symlink(outside.File("target").c_str(), path.c_str()), 0);
         }),
         {kSaveTemp, kFreshTemp}},
        {"a folder",
         NoteNaming([](const std::string& path, const qvtest::TempDir&) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }),
         {kSaveTemp, kFreshTemp}},
        {"a fifo",
         NoteNaming(
             [](const std::string& path, const qvtest::TempDir&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }),
         {kSaveTemp, kFreshTemp}},
        {"a file with a second name elsewhere",
         NoteNaming([](const std::string& path, const qvtest::TempDir& outside) {
             const std::string other = outside.File(path.substr(path.rfind('/') + 1));
             outside.Write(other.substr(other.rfind('/') + 1), kPlanted);
             ASSERT_EQ(::link(other.c_str(), path.c_str()), 0);
         }),
         {kSaveTemp, kFreshTemp}},
        {"a file of another user",
         NoteNaming([](const std::string& path, const qvtest::TempDir&) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, kPlanted, sizeof kPlanted - 1), ssize_t(sizeof kPlanted - 1));
             ::close(fd);
             ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
         }),
         {kSaveTemp, kFreshTemp},
         true},
        {"files of the user's, one of them to go over a folder",
         [](const qvtest::TempDir& dir, const qvtest::TempDir&) {
             dir.Write(kNote, NoteText({{kSaveTemp, "save"}, {".other.CCCCCCCCCCCC.tmp", "other"}}));
             dir.Write(kSaveTemp, kPlanted);
             dir.Write(".other.CCCCCCCCCCCC.tmp", kPlanted);
             ASSERT_EQ(::mkdir(dir.File("other").c_str(), 0700), 0);
         },
         {"other"}},
        {"files of the user's, the note itself a link",
         [](const qvtest::TempDir& dir, const qvtest::TempDir& outside) {
             outside.Write("note", NoteText({{kSaveTemp, "save"}}));
             ASSERT_EQ(::symlink(outside.File("note").c_str(), dir.File(kNote).c_str()), 0);
             dir.Write(kSaveTemp, kPlanted);
         },
         {}},
        {"nothing, the note itself a folder",
         [](const qvtest::TempDir& dir, const qvtest::TempDir&) {
             ASSERT_EQ(::mkdir(dir.File(kNote).c_str(), 0700), 0);
         },
         {}},
        {"files of the user's, the note itself with a second name elsewhere",
         [](const qvtest::TempDir& dir, const qvtest::TempDir& outside) {
             outside.Write("note", NoteText({{kSaveTemp, "save"}}));
             ASSERT_EQ(::link(outside.File("note").c_str(), dir.File(kNote).c_str()), 0);
             dir.Write(kSaveTemp, kPlanted);
         },
         {}},
    };
}

// What a reader of the held folder finds: each file of the old save, and no "fresh".
void ExpectReadsTheOldSave(const qvtest::TempDir& dir, const std::string& at)
{
    for (const auto& [name, bytes] : kOld) {
        std::string read;
        plat::FileError why = plat::FileError::None;
        EXPECT_TRUE(plat::ReadPrivateFile(dir.File(name), read, 1 << 20, &why))
            << at << ": " << name << " not read: " << plat::DescribeFileError(why);
        EXPECT_EQ(read, bytes) << at << ": " << name;
    }
    EXPECT_EQ(plat::LookFor(dir.File("fresh")), plat::Presence::Absent) << at;
    EXPECT_FALSE(plat::FileExists(dir.File("fresh"))) << at;
}

TEST(StrayNote, NamingWhatNoWriterHereMadeLeavesTheSaveWholeAndTheNextSaveIsKept)
{
    for (const Planting& planting : Plantings()) {
        const std::string what = std::string("a note naming ") + planting.what;
        if (planting.needsRoot && ::geteuid() != 0)
            continue; // only root can give a file to another user
        qvtest::TempDir dir, outside;
        ASSERT_EQ(Commit(dir.Path(), kOld), Outcome::Kept) << what;
        // Held first, as by a running game: the walk of a start refuses another user's file.
        ASSERT_TRUE(plat::IsUsable(plat::HoldPrivateFolder(dir.Path()))) << what;
        planting.plant(dir, outside);
        if (::testing::Test::HasFatalFailure())
            return;
        std::map<std::string, char> strays;
        for (const std::string& name : planting.strays)
            strays[name] = KindAt(dir.File(name));

        {
            // On a disk that refuses every change the note can be neither finished nor set aside.
            plat::FileCallTrace readOnly(0, Way::FromThenOn, EROFS, true);
            readOnly.Start();
            ExpectReadsTheOldSave(dir, what + ", read on a disk that refuses changes");
        }
        if (KindAt(dir.File(kNote)) == 'f') {
            // Someone else holds the note's lock, as a writer finishing it would (a lock of
            // another open of the file stops this process's own try as it stops another's).
            const int held = ::open(dir.File(kNote).c_str(), O_RDONLY);
            ASSERT_GE(held, 0) << what;
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0) << what;
            ExpectReadsTheOldSave(dir, what + ", its lock held by someone else");
            ::close(held);
        }
        plat::ReleasePrivateFolder(dir.Path());

        // The start's sweep of the folder.
        bool unfinished = true;
        plat::RemoveAbandonedTemporaryFiles(dir.Path(), &unfinished);
        EXPECT_FALSE(unfinished) << what << ": a start called it an unfinished save";
        for (const auto& [name, bytes] : kOld)
            ExpectFile(dir, name, bytes, what);
        EXPECT_EQ(KindAt(dir.File("fresh")), '-') << what;

        // The next save is kept whole, and what is not the game's stays as it was.
        EXPECT_EQ(Commit(dir.Path(), kNew), Outcome::Kept) << what;
        for (const auto& [name, bytes] : kNew)
            ExpectFile(dir, name, bytes, what);
        for (const auto& [name, kind] : strays)
            EXPECT_EQ(KindAt(dir.File(name)), kind) << what << ": " << name << " was not left as it was";
        if (KindAt(outside.File("target")) == 'f')
            EXPECT_EQ(outside.Read("target"), kPlanted) << what;
    }
}

} // namespace
