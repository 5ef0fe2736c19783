// A save's note of pending renames is judged by one rule. The game's note (a regular file of the
// user's, every temporary file of which that is still there is one too, a second name on any of
// them changing nothing) is finished: an unfinished save whose folder was copied with hard links
// is put in place whole. A folder that appears at a name the note still owes a file to refuses
// that rename: the new save is read where it waits, nothing the note names is removed, a save of
// other names meanwhile is kept, and once the folder goes a start puts the save in place. Anything else at the note's name (a link, a
// folder, a fifo, other text, a note naming a link, a folder, a fifo or another user's file) is
// no unfinished save: it is set aside under a free name (nothing that stands at one is replaced),
// reads never follow it, a start renames nothing over the save and does not call it unfinished,
// no sweep removes what it names, and the next save (the real group commit) is kept.
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileCalls.h"
#include "platform/fs/FileSystem.h"

#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "common/WriterChecks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Files = std::map<std::string, std::string>;
using Outcome = plat::AtomicWriteGroup::Outcome;
using Way = plat::FileCallTrace::Way;

const char kNote[] = ".pending-renames";
const char kAside[] = ".pending-renames.not-ours";
// The temporary names a writer would give the save and a file the folder does not have.
const char kSaveTemp[] = ".save.AAAAAAAAAAAA.tmp";
const char kFreshTemp[] = ".fresh.BBBBBBBBBBBB.tmp";
const char kPlanted[] = "planted bytes";

const Files kOld = {{"save", "old save"}, {"save.lua", "old lua"}};
const Files kNew = {{"save", "new save"}, {"save.lua", "new lua"}, {"fresh", "new fresh"}};
const Files kNewer = {{"save", "newer save"}, {"save.lua", "newer lua"}, {"fresh", "newer fresh"}};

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

// What lies at a name, said so that two can be compared: its kind, and a file's bytes, a link's
// target or a folder's names with their bytes (what is no regular file is not opened: a fifo
// would block the read).
std::string Said(const std::string& path)
{
    const char kind = KindAt(path);
    std::string said(1, kind);
    if (kind == 'f') {
        said += " \"" + qvtest::ReadFile(path) + "\"";
    } else if (kind == 'l') {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        said += " -> " + std::string(target, size_t(n > 0 ? n : 0));
    } else if (kind == 'd') {
        for (const std::string& name : qvtest::FolderNames(path))
            said += " [" + name + ": " + Said(path + "/" + name) + "]";
    }
    return said;
}

// The folder's entries, each as Said tells it.
std::map<std::string, std::string> FolderSaid(const std::string& folder)
{
    std::map<std::string, std::string> said;
    for (const std::string& name : qvtest::FolderNames(folder))
        said[name] = Said(folder + "/" + name);
    return said;
}

// A regular file at the name holding the bytes.
void ExpectFile(const qvtest::TempDir& dir, const std::string& name, const std::string& bytes, const std::string& at)
{
    EXPECT_EQ(Said(dir.File(name)), "f \"" + bytes + "\"") << at << ": " << name;
}

void WriteAt(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// What a reader of the held folder finds: each file of the set, and no other of kNew's.
void ExpectReads(const qvtest::TempDir& dir, const Files& files, const std::string& at)
{
    for (const auto& [name, unused] : kNew) {
        std::string read;
        plat::FileError why = plat::FileError::None;
        const bool there = plat::ReadPrivateFile(dir.File(name), read, 1 << 20, &why);
        if (files.count(name) == 0) {
            EXPECT_FALSE(there) << at << ": " << name << " read as \"" << read << "\"";
            EXPECT_EQ(plat::LookFor(dir.File(name)), plat::Presence::Absent) << at << ": " << name;
            continue;
        }
        EXPECT_TRUE(there) << at << ": " << name << " not read: " << plat::DescribeFileError(why);
        EXPECT_EQ(read, files.at(name)) << at << ": " << name;
    }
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

void LinkToPlanted(const std::string& path, const qvtest::TempDir& outside)
{
    outside.Write("target", kPlanted);
    ASSERT_EQ(::symlink(outside.File("target").c_str(), path.c_str()), 0);
}

std::vector<Planting> Plantings()
{
    return {
        {"a link to a file elsewhere", NoteNaming(LinkToPlanted), {kSaveTemp, kFreshTemp}},
        {"a folder",
         NoteNaming([](const std::string& path, const qvtest::TempDir&) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }),
         {kSaveTemp, kFreshTemp}},
        {"a fifo",
         NoteNaming(
             [](const std::string& path, const qvtest::TempDir&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }),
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
        // A kill between the renames, then one of the save's files replaced by a link: the file of
        // the user's that the note names may be the only copy of the new one, and no sweep takes it.
        {"a link, and the only copy of a new file",
         [](const qvtest::TempDir& dir, const qvtest::TempDir& outside) {
             PlainNote(dir);
             LinkToPlanted(dir.File(kSaveTemp), outside);
             dir.Write(kFreshTemp, "the only copy");
         },
         {kSaveTemp, kFreshTemp}},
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
             dir.Write(std::string(kNote) + "/inside", kPlanted);
         },
         {}},
        {"nothing, the note itself a fifo",
         [](const qvtest::TempDir& dir, const qvtest::TempDir&) {
             ASSERT_EQ(::mkfifo(dir.File(kNote).c_str(), 0600), 0);
         },
         {}},
        {"nothing, the note itself a file of the player's other text",
         [](const qvtest::TempDir& dir, const qvtest::TempDir&) { dir.Write(kNote, "the player's own notes\n"); },
         {}},
    };
}

// The note and what it names planted, then a read, a start and the next save, as the header says.
void ExpectSetAsideAndTheNextSaveKept(const Planting& planting)
{
    {
        const std::string what = std::string("a note naming ") + planting.what;
        qvtest::TempDir dir, outside;
        ASSERT_EQ(Commit(dir.Path(), kOld), Outcome::Kept) << what;
        // Held first, as by a running game: the walk of a start refuses another user's file.
        ASSERT_TRUE(plat::IsUsable(plat::HoldPrivateFolder(dir.Path()))) << what;
        planting.plant(dir, outside);
        if (::testing::Test::HasFatalFailure())
            return;
        std::map<std::string, std::string> strays;
        for (const std::string& name : planting.strays)
            strays[name] = Said(dir.File(name));
        const std::string note = Said(dir.File(kNote));

        {
            // On a disk that refuses every change the note can be neither finished nor set aside.
            plat::FileCallTrace readOnly(0, Way::FromThenOn, EROFS, true);
            readOnly.Start();
            ExpectReads(dir, kOld, what + ", read on a disk that refuses changes");
        }
        if (KindAt(dir.File(kNote)) == 'f') {
            // Someone else holds the note's lock, as a writer finishing it would (a lock of
            // another open of the file stops this process's own try as it stops another's).
            const int held = ::open(dir.File(kNote).c_str(), O_RDONLY);
            ASSERT_GE(held, 0) << what;
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0) << what;
            ExpectReads(dir, kOld, what + ", its lock held by someone else");
            ::close(held);
        }
        plat::ReleasePrivateFolder(dir.Path());

        // The start's sweep of the folder sets the note aside, as it was.
        bool unfinished = true;
        plat::RemoveAbandonedTemporaryFiles(dir.Path(), &unfinished);
        EXPECT_FALSE(unfinished) << what << ": a start called it an unfinished save";
        for (const auto& [name, bytes] : kOld)
            ExpectFile(dir, name, bytes, what);
        EXPECT_EQ(KindAt(dir.File("fresh")), '-') << what;
        EXPECT_EQ(Said(dir.File(kAside)), note) << what << ": the note was not set aside as it was";

        // The next save is kept whole, and what is not the game's stays as it was, at every
        // later start too.
        EXPECT_EQ(Commit(dir.Path(), kNew), Outcome::Kept) << what;
        for (const auto& [name, bytes] : kNew)
            ExpectFile(dir, name, bytes, what);
        plat::RemoveAbandonedTemporaryFiles(dir.Path());
        for (const auto& [name, said] : strays)
            EXPECT_EQ(Said(dir.File(name)), said) << what << ": " << name << " was not left as it was";
        EXPECT_EQ(Said(dir.File(kAside)), note) << what << ": the note set aside was not left as it was";
        if (KindAt(outside.File("target")) == 'f')
            EXPECT_EQ(outside.Read("target"), kPlanted) << what;
    }
}

TEST(StrayNote, NamingWhatNoWriterHereMadeLeavesTheSaveWholeAndTheNextSaveIsKept)
{
    for (const Planting& planting : Plantings())
        if (!planting.needsRoot)
            ExpectSetAsideAndTheNextSaveKept(planting);
}

TEST(StrayNote, NamingAFileOfAnotherUserLeavesTheSaveWholeAndTheNextSaveIsKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    for (const Planting& planting : Plantings())
        if (planting.needsRoot)
            ExpectSetAsideAndTheNextSaveKept(planting);
}

// Something put at the set-aside name between the look that found it free and the rename stays:
// the note goes to a further free name, and the save is kept.
TEST(StrayNote, WhatIsPutAtTheSetAsideNameAfterTheLookIsNotReplaced)
{
    qvtest::TempDir dir;
    ASSERT_EQ(Commit(dir.Path(), kOld), Outcome::Kept);
    WriteAt(dir.File(kNote), "other text");
    bool planted = false;
    Outcome said;
    {
        plat::FileCallTrace trace;
        trace.Start();
        trace.BeforeEach([&](const plat::FileCallTrace::Call& call) {
            if (!planted && call.kind == plat::FileCall::Rename && call.name == kAside) {
                WriteAt(dir.File(kAside), "put there after the look");
                planted = true;
            }
        });
        said = Commit(dir.Path(), kNew);
    }
    ASSERT_TRUE(planted) << "the note was not set aside";
    EXPECT_EQ(said, Outcome::Kept);
    for (const auto& [name, bytes] : kNew)
        ExpectFile(dir, name, bytes, "the save");
    ExpectFile(dir, kAside, "put there after the look", "the set-aside name");
    std::vector<std::string> setAside;
    for (const auto& [name, named] : FolderSaid(dir.Path()))
        if (name.rfind(std::string(kAside) + ".", 0) == 0)
            setAside.push_back(named);
    EXPECT_EQ(setAside, std::vector<std::string>{"f \"other text\""});
}

// Something at the note's name that is none of the game's, and the set-aside name taken: it goes
// to a further free name, the save is kept, and nothing of the player's is replaced or removed.
TEST(StrayNote, BlocksNoSaveWhateverStandsAtTheSetAsideName)
{
    struct Thing {
        const char* what;
        std::function<void(const std::string& path)> make;
    };
    const Thing atNote[] = {
        {"a folder with a file in it",
         [](const std::string& path) {
             ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
             WriteAt(path + "/inside", "the player's");
         }},
        {"a file of other text", [](const std::string& path) { WriteAt(path, "other text"); }},
    };
    const Thing atAside[] = {
        {"a folder with a file in it",
         [](const std::string& path) {
             ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
             WriteAt(path + "/kept", "set aside before");
         }},
        {"an empty folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }},
        {"a file", [](const std::string& path) { WriteAt(path, "a note set aside before"); }},
    };
    for (const Thing& note : atNote) {
        for (const Thing& aside : atAside) {
            const std::string what = std::string(note.what) + " at the note's name, " + aside.what + " at " + kAside;
            qvtest::TempDir dir;
            ASSERT_EQ(Commit(dir.Path(), kOld), Outcome::Kept) << what;
            note.make(dir.File(kNote));
            aside.make(dir.File(kAside));
            if (::testing::Test::HasFatalFailure())
                return;
            const std::string noteSaid = Said(dir.File(kNote)), asideSaid = Said(dir.File(kAside));

            // Every start and every save after it.
            for (int round = 0; round < 2; ++round) {
                const std::string at = what + ", start " + std::to_string(round + 1);
                EXPECT_TRUE(plat::IsUsable(plat::MakePrivateFolder(dir.Path()))) << at;
                EXPECT_EQ(Commit(dir.Path(), round == 0 ? kNew : kNewer), Outcome::Kept) << at;
                for (const auto& [name, bytes] : round == 0 ? kNew : kNewer)
                    ExpectFile(dir, name, bytes, at);
            }
            EXPECT_EQ(Said(dir.File(kAside)), asideSaid) << what;
            std::vector<std::string> setAside;
            for (const auto& [name, said] : FolderSaid(dir.Path()))
                if (name.rfind(std::string(kAside) + ".", 0) == 0)
                    setAside.push_back(said);
            EXPECT_EQ(setAside, std::vector<std::string>{noteSaid}) << what;
            EXPECT_EQ(KindAt(dir.File(kNote)), '-') << what;
        }
    }
}

// The calls of a commit of kNew over kOld, as a fresh folder records them.
std::vector<plat::FileCallTrace::Call> CommitCalls()
{
    qvtest::TempDir scratch;
    EXPECT_EQ(Commit(scratch.Path(), kOld), Outcome::Kept);
    plat::FileCallTrace trace;
    trace.Start();
    EXPECT_EQ(Commit(scratch.Path(), kNew), Outcome::Kept);
    return trace.Calls();
}

// Leaves in the folder kOld, and kNew committed over it and ended by a kill after `renamed` of its
// files were renamed into place (in the group's order: fresh, save, save.lua).
void LeaveUnfinishedSave(const qvtest::TempDir& dir, size_t renamed)
{
    ASSERT_EQ(Commit(dir.Path(), kOld), Outcome::Kept);
    const std::vector<plat::FileCallTrace::Call> calls = CommitCalls();
    size_t kill = 0;
    for (size_t i = 0; i < calls.size() && kill == 0; ++i) {
        if (calls[i].kind != plat::FileCall::Rename || calls[i].name != kNote)
            continue;
        size_t left = renamed;
        for (kill = i + 1; left > 0 && kill < calls.size(); ++kill)
            left -= calls[kill].kind == plat::FileCall::Rename;
    }
    ASSERT_GT(kill, 0u) << "the commit renames no note into place";
    ASSERT_LT(kill, calls.size());
    ASSERT_EQ(qvtest::RunInChild([&] {
                  plat::FileCallTrace trace(kill, Way::EndProcess);
                  trace.Start();
                  Commit(dir.Path(), kNew);
                  return 0;
              }),
              -1)
        << "the commit was not killed";
    ASSERT_EQ(KindAt(dir.File(kNote)), 'f') << "the kill left no note";
    ASSERT_EQ(dir.Read("save"), renamed >= 2 ? "new save" : "old save");
    ASSERT_EQ(dir.Read("save.lua"), "old lua") << "the kill left no rename undone";
}

// The temporary files in the folder (what a note names), each as Said tells it.
std::map<std::string, std::string> TemporaryFiles(const std::string& folder)
{
    std::map<std::string, std::string> temps = FolderSaid(folder);
    for (auto it = temps.begin(); it != temps.end();)
        it = it->first.size() > 4 && it->first.compare(it->first.size() - 4, 4, ".tmp") == 0 ? std::next(it)
                                                                                             : temps.erase(it);
    return temps;
}

// Gives each entry of the folder that which picks a second name in copy, as `cp -al` would.
void CopyWithHardLinks(const qvtest::TempDir& dir, const qvtest::TempDir& copy,
                       const std::function<bool(const std::string& name)>& which)
{
    for (const std::string& name : qvtest::FolderNames(dir.Path()))
        if (which(name))
            ASSERT_EQ(::link(dir.File(name).c_str(), copy.File(name).c_str()), 0) << name;
}

// A save killed between its renames, and the folder then copied with hard links before the next
// start (as `cp -al` and some backups do): the note and its files have a second name. They are
// still the game's: a start on a disk that refuses changes reads the new save and says it is
// unfinished; the next start puts it in place whole, the board and its rules, and the copy keeps
// what it holds.
TEST(UnfinishedNote, WhoseFilesHaveASecondNameIsFinished)
{
    enum Linked { NoteOnly, TemporaryFilesOnly, Everything };
    struct Case {
        const char* what;
        size_t renamed;
        Linked linked;
    } cases[] = {
        {"killed between the renames, the folder copied", 2, Everything},
        {"killed between the renames, the note linked", 2, NoteOnly},
        {"killed between the renames, the temporary files linked", 2, TemporaryFilesOnly},
        {"killed after the commit point, the folder copied", 0, Everything},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir dir, copy;
        LeaveUnfinishedSave(dir, c.renamed);
        const auto temps = TemporaryFiles(dir.Path());
        CopyWithHardLinks(dir, copy, [&](const std::string& name) {
            return c.linked == Everything || (c.linked == NoteOnly && name == kNote) ||
                (c.linked == TemporaryFilesOnly && temps.count(name) == 1);
        });
        if (::testing::Test::HasFatalFailure())
            return;
        const auto copied = FolderSaid(copy.Path());

        {
            plat::FileCallTrace readOnly(0, Way::FromThenOn, EROFS, true);
            readOnly.Start();
            std::vector<plat::UnfinishedSave> unfinished;
            ASSERT_TRUE(plat::IsUsable(plat::HoldPrivateFolder(dir.Path(), nullptr, &unfinished))) << c.what;
            EXPECT_EQ(unfinished.size(), 1u) << c.what << ": a start on a read-only disk did not call it unfinished";
            if (unfinished.size() == 1)
                EXPECT_EQ(unfinished[0].folderInTheWay, "") << c.what << ": no folder is in the way";
            ExpectReads(dir, kNew, std::string(c.what) + ", read on a disk that refuses changes");
            plat::ReleasePrivateFolder(dir.Path());
        }
        std::vector<plat::UnfinishedSave> unfinished;
        ASSERT_TRUE(plat::IsUsable(plat::HoldPrivateFolder(dir.Path(), nullptr, &unfinished))) << c.what;
        EXPECT_TRUE(unfinished.empty()) << c.what;
        ExpectReads(dir, kNew, c.what);
        plat::ReleasePrivateFolder(dir.Path());
        for (const auto& [name, bytes] : kNew)
            ExpectFile(dir, name, bytes, c.what);
        EXPECT_EQ(KindAt(dir.File(kNote)), '-') << c.what << ": the note stayed";
        EXPECT_TRUE(TemporaryFiles(dir.Path()).empty()) << c.what;
        EXPECT_EQ(FolderSaid(copy.Path()), copied) << c.what << ": the copy changed";
    }
}

// A folder appears at a name the note of a killed save still owes a file to. Nothing is renamed
// over it and nothing the note names is removed: every start reads the new save where it waits
// (and says it is unfinished), a save meanwhile of the names it owes is refused and loses nothing, and once the folder is gone the
// next start puts the new save in place.
TEST(UnfinishedNote, OwingAFileToANameWhereAFolderStandsLosesNothing)
{
    struct Case {
        const char* what;
        size_t renamed;
        const char* folderAt;
        bool copied;
    } cases[] = {
        {"killed after the commit point, a folder at the first name", 0, "fresh", false},
        {"killed after the commit point, a folder at the last name", 0, "save.lua", false},
        {"killed between the renames, a folder at the last name", 2, "save.lua", false},
        {"killed between the renames, a folder at the last name, the folder copied", 2, "save.lua", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir dir, copy;
        LeaveUnfinishedSave(dir, c.renamed);
        if (c.folderAt == std::string("save.lua"))
            EXPECT_EQ(::unlink(dir.File("save.lua").c_str()), 0);
        EXPECT_EQ(::mkdir(dir.File(c.folderAt).c_str(), 0700), 0);
        dir.Write(std::string(c.folderAt) + "/inside", "the player's");
        if (c.copied)
            CopyWithHardLinks(dir, copy, [&](const std::string& name) { return KindAt(dir.File(name)) == 'f'; });
        if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure())
            return;
        const auto temps = TemporaryFiles(dir.Path());
        const std::string note = Said(dir.File(kNote)), folder = Said(dir.File(c.folderAt));
        ASSERT_FALSE(temps.empty()) << c.what;

        for (int start = 0; start < 2; ++start) {
            const std::string at = std::string(c.what) + ", start " + std::to_string(start + 1);
            std::vector<plat::UnfinishedSave> unfinished;
            ASSERT_TRUE(plat::IsUsable(plat::HoldPrivateFolder(dir.Path(), nullptr, &unfinished))) << at;
            EXPECT_EQ(unfinished.size(), 1u) << at << ": the start did not call it unfinished";
            if (unfinished.size() == 1)
                EXPECT_EQ(unfinished[0].folderInTheWay, dir.File(c.folderAt)) << at << ": the folder in the way";
            // The folder's name is read where the note's file for it waits.
            ExpectReads(dir, kNew, at);
            // A save meanwhile of names the note owes files to is refused, naming the folder and the
            // save that waits behind it.
            plat::AtomicWriteGroup meanwhile;
            for (const auto& [name, bytes] : kNewer)
                plat::WriteFileAtomically(dir.File(name), bytes, &meanwhile);
            EXPECT_EQ(meanwhile.Commit(), Outcome::NotKept) << at;
            const plat::WriteError& why = meanwhile.Error();
            EXPECT_TRUE(why.kind == plat::WriteError::Kind::InTheWay && why.folder && why.saveWaits) << at;
            EXPECT_EQ(why.at, dir.File(c.folderAt)) << at;
            ExpectReads(dir, kNew, at + ", after a save meanwhile");
            plat::ReleasePrivateFolder(dir.Path());
            // Each file the note names still waits, or was put in place.
            const auto left = TemporaryFiles(dir.Path());
            for (const auto& [temp, said] : temps) {
                const std::string name = temp.substr(1, temp.size() - 1 - std::string(".AAAAAAAAAAAA.tmp").size());
                EXPECT_TRUE((left.count(temp) == 1 && left.at(temp) == said) || Said(dir.File(name)) == said)
                    << at << ": " << temp << " (" << said << ") was removed";
            }
            EXPECT_EQ(Said(dir.File(kNote)), note) << at;
            EXPECT_EQ(Said(dir.File(c.folderAt)), folder) << at;
        }

        // The player takes the folder away: the next start puts the new save in place.
        ASSERT_EQ(::unlink(dir.File(std::string(c.folderAt) + "/inside").c_str()), 0);
        ASSERT_EQ(::rmdir(dir.File(c.folderAt).c_str()), 0);
        std::vector<plat::UnfinishedSave> unfinished;
        ASSERT_TRUE(plat::IsUsable(plat::HoldPrivateFolder(dir.Path(), nullptr, &unfinished))) << c.what;
        EXPECT_TRUE(unfinished.empty()) << c.what;
        plat::ReleasePrivateFolder(dir.Path());
        for (const auto& [name, bytes] : kNew)
            ExpectFile(dir, name, bytes, c.what);
        EXPECT_EQ(KindAt(dir.File(kNote)), '-') << c.what;
        EXPECT_TRUE(TemporaryFiles(dir.Path()).empty()) << c.what;
    }
}

// A save of names the waiting note does not owe is kept while that note waits behind a folder, its
// note carrying the waiting renames on. A refusal at any call of it leaves it as the commit said,
// and the waiting save loses nothing: once the folder goes, a start puts both in place.
TEST(UnfinishedNote, ASaveOfOtherNamesIsKeptWhileItWaitsAndARefusalAtAnyCallLosesNothing)
{
    const Files other = {{"other", "new other"}, {"other.lua", "new other lua"}};
    const auto waitBehindAFolder = [](const qvtest::TempDir& dir) {
        LeaveUnfinishedSave(dir, 0);
        ASSERT_EQ(::unlink(dir.File("save.lua").c_str()), 0);
        ASSERT_EQ(::mkdir(dir.File("save.lua").c_str(), 0700), 0);
    };
    size_t calls = 0;
    {
        qvtest::TempDir dir;
        waitBehindAFolder(dir);
        if (::testing::Test::HasFatalFailure())
            return;
        plat::FileCallTrace trace;
        trace.Start();
        ASSERT_EQ(Commit(dir.Path(), other), Outcome::Kept);
        calls = trace.Calls().size();
    }
    // The last round refuses nothing.
    for (size_t i = 0; i <= calls; ++i) {
        const std::string at = "call " + std::to_string(i) + " refused";
        qvtest::TempDir dir;
        waitBehindAFolder(dir);
        if (::testing::Test::HasFatalFailure())
            return;
        Outcome said;
        {
            plat::FileCallTrace trace(i, Way::Once, EIO);
            trace.Start();
            said = Commit(dir.Path(), other);
        }
        EXPECT_TRUE(i < calls || said == Outcome::Kept) << at;
        const auto expectOther = [&](const std::string& when) {
            for (const auto& [name, bytes] : other)
                if (said == Outcome::NotKept)
                    EXPECT_EQ(KindAt(dir.File(name)), '-') << when << ": " << name;
                else
                    ExpectFile(dir, name, bytes, when);
        };
        ASSERT_TRUE(plat::IsUsable(plat::HoldPrivateFolder(dir.Path()))) << at;
        ExpectReads(dir, kNew, at);
        plat::ReleasePrivateFolder(dir.Path());
        if (said != Outcome::Unfinished)
            expectOther(at);

        ASSERT_EQ(::rmdir(dir.File("save.lua").c_str()), 0) << at;
        std::vector<plat::UnfinishedSave> unfinished;
        ASSERT_TRUE(plat::IsUsable(plat::HoldPrivateFolder(dir.Path(), nullptr, &unfinished))) << at;
        EXPECT_TRUE(unfinished.empty()) << at;
        plat::ReleasePrivateFolder(dir.Path());
        for (const auto& [name, bytes] : kNew)
            ExpectFile(dir, name, bytes, at + ", the folder gone");
        expectOther(at + ", the folder gone");
        EXPECT_EQ(KindAt(dir.File(kNote)), '-') << at;
        EXPECT_TRUE(TemporaryFiles(dir.Path()).empty()) << at;
    }
}

} // namespace
