// A group of files (a save, its scripts' file, the player's file, and one the folder did not have)
// meets a refusal of each file call of its writing and commit in turn, once and from that call on,
// with each error a disk gives, and a kill at each call. What the commit says is what a reader
// finds, and the next start (its sweep) leaves one whole set, the old or the new, and nothing
// else; a start on a disk that still refuses changes removes nothing and reads the same.
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileCalls.h"
#include "platform/fs/FileSystem.h"

#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "common/WriterChecks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Files = std::map<std::string, std::string>;
using Outcome = plat::AtomicWriteGroup::Outcome;
using Way = plat::FileCallTrace::Way;

const Files kNew = {
    {"save", std::string(5000, 'S')}, {"save.lua", "new lua"}, {"save.player", "new player"}, {"save.extra", "new"}};

// The folder's entries with their bytes, hidden ones included.
Files FilesIn(const std::string& folder)
{
    Files files;
    for (const std::string& name : qvtest::FolderNames(folder)) {
        std::string bytes;
        plat::ReadWholeFile(folder + "/" + name, bytes);
        files[name] = bytes;
    }
    return files;
}

// The files for a message: each name with its size, a short text shown whole.
std::string Summary(const Files& files)
{
    std::string text;
    for (const auto& [name, bytes] : files)
        text += name + (bytes.size() <= 12 ? "=\"" + bytes + "\" " : "=" + std::to_string(bytes.size()) + "B ");
    return text.empty() ? "nothing" : text;
}

// The files a listing of the folder's own files shows: hidden ones left out.
Files Visible(Files files)
{
    for (auto it = files.begin(); it != files.end();)
        it = it->first[0] == '.' ? files.erase(it) : std::next(it);
    return files;
}

void Reset(const qvtest::TempDir& dir, const Files& old)
{
    for (const std::string& name : qvtest::FolderNames(dir.Path()))
        ::unlink(dir.File(name).c_str());
    for (const auto& [name, bytes] : old)
        dir.Write(name, bytes);
}

Outcome CommitNew(const std::string& folder)
{
    plat::AtomicWriteGroup group;
    for (const auto& [name, bytes] : kNew)
        plat::WriteFileAtomically(folder + "/" + name, bytes, &group);
    return group.Commit();
}

const char* Said(Outcome outcome)
{
    return outcome == Outcome::Kept ? "kept" : outcome == Outcome::NotKept ? "not kept" : "unfinished";
}

std::string Describe(const std::vector<plat::FileCallTrace::Call>& calls, size_t i)
{
    return "call " + std::to_string(i) + " (" + plat::FileCallName(calls[i].kind) + " " + calls[i].name + ")";
}

class GroupCommitFaults : public ::testing::TestWithParam<bool> {
protected:
    // With the parameter, the folder held the old set; without, it was a first save.
    Files Old() const
    {
        return GetParam() ? Files{{"save", "old save"}, {"save.lua", "old lua"}, {"save.player", "old player"}}
                          : Files{};
    }

    void SetUp() override
    {
        Reset(dir, Old());
        plat::FileCallTrace trace;
        trace.Start();
        ASSERT_EQ(CommitNew(dir.Path()), Outcome::Kept);
        calls = trace.Calls();
        ASSERT_EQ(FilesIn(dir.Path()), kNew);
        bool seen[8] = {};
        for (const auto& call : calls)
            seen[int(call.kind)] = true;
        for (plat::FileCall kind : {plat::FileCall::Open, plat::FileCall::Write, plat::FileCall::Sync,
                                    plat::FileCall::Rename, plat::FileCall::Remove})
            ASSERT_TRUE(seen[int(kind)]) << "a commit makes no " << plat::FileCallName(kind) << " call";
    }

    qvtest::TempDir dir;
    std::vector<plat::FileCallTrace::Call> calls;
};

TEST_P(GroupCommitFaults, ARefusalAtAnyCallLeavesWhatTheCommitSaid)
{
    // Each error a disk gives, taken in turn: no code path tells one from another.
    const int errors[] = {ENOSPC, EIO, EROFS, EDQUOT};
    size_t turn = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        for (Way way : {Way::Once, Way::FromThenOn}) {
            const int error = errors[turn++ % 4];
            const std::string at = Describe(calls, i) + (way == Way::Once ? " refused once" : " refused on") +
                " with " + std::strerror(error);
            Reset(dir, Old());
            Outcome said;
            {
                plat::FileCallTrace trace(i, way, error);
                trace.Start();
                said = CommitNew(dir.Path());
                ASSERT_TRUE(trace.Struck()) << at;
            }
            const Files expected = said == Outcome::NotKept ? Old() : kNew;
            // What readers see at once (a refused removal may leave a temporary file to the sweep).
            if (said != Outcome::Unfinished)
                EXPECT_EQ(Summary(Visible(FilesIn(dir.Path()))), Summary(expected)) << at << ": said " << Said(said);
            // A refusal once is tried again: only a disk that goes on refusing leaves the
            // renames to the next start.
            if (way == Way::Once)
                EXPECT_NE(said, Outcome::Unfinished) << at;
            bool unfinished = true;
            plat::RemoveAbandonedTemporaryFiles(dir.Path(), &unfinished);
            EXPECT_FALSE(unfinished) << at;
            EXPECT_EQ(Summary(FilesIn(dir.Path())), Summary(expected)) << at << ": said " << Said(said);
        }
    }
}

// A start on a disk that still refuses every change (read-only) finishes nothing and removes
// nothing; it says the save is unfinished exactly when the commit did, and reads the files of
// the set the commit said through the held folder. The next start that may write finishes it.
TEST_P(GroupCommitFaults, AStartOnADiskThatStillRefusesRemovesNothingAndReadsWhatWasSaid)
{
    size_t unfinishedSeen = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string at = Describe(calls, i) + " refused on";
        Reset(dir, Old());
        Outcome said;
        {
            plat::FileCallTrace trace(i, Way::FromThenOn, EROFS);
            trace.Start();
            said = CommitNew(dir.Path());
        }
        unfinishedSeen += said == Outcome::Unfinished;
        const Files left = FilesIn(dir.Path());
        const Files expected = said == Outcome::NotKept ? Old() : kNew;
        {
            plat::FileCallTrace readOnly(0, Way::FromThenOn, EROFS, true);
            readOnly.Start();
            std::vector<plat::UnfinishedSave> unfinished;
            ASSERT_TRUE(plat::IsUsable(plat::HoldPrivateFolder(dir.Path(), nullptr, &unfinished))) << at;
            EXPECT_EQ(unfinished.size(), said == Outcome::Unfinished ? 1u : 0u) << at << ": said " << Said(said);
            for (const auto& [name, bytes] : kNew) {
                std::string read;
                const bool there = plat::ReadPrivateFile(dir.File(name), read, 1 << 20);
                EXPECT_EQ(there, expected.count(name) == 1) << at << ", " << name;
                if (there)
                    EXPECT_EQ(read, expected.at(name)) << at << ", " << name;
                EXPECT_EQ(plat::LookFor(dir.File(name)) == plat::Presence::Present, expected.count(name) == 1)
                    << at << ", " << name;
            }
            plat::ReleasePrivateFolder(dir.Path());
        }
        EXPECT_EQ(Summary(FilesIn(dir.Path())), Summary(left))
            << at << ": a start that could not write changed the folder";
        plat::RemoveAbandonedTemporaryFiles(dir.Path());
        EXPECT_EQ(Summary(FilesIn(dir.Path())), Summary(expected)) << at << ": said " << Said(said);
    }
    EXPECT_GT(unfinishedSeen, 0u) << "no refusal left a committed group unfinished";
}

// A kill at any call of the writing or the commit: the next start finds the old set or the
// new one, whole, and once a kill left the new one, every later kill does too.
TEST_P(GroupCommitFaults, AKillAtAnyCallLeavesTheOldOrTheNewWholeToTheNextStart)
{
    bool newSeen = false;
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string at = Describe(calls, i) + " killed";
        Reset(dir, Old());
        const int status = qvtest::RunInChild([&] {
            plat::FileCallTrace trace(i, Way::EndProcess);
            trace.Start();
            CommitNew(dir.Path());
            return 0;
        });
        EXPECT_EQ(status, -1) << at << ": the process was not ended there";
        bool unfinished = true;
        plat::RemoveAbandonedTemporaryFiles(dir.Path(), &unfinished);
        EXPECT_FALSE(unfinished) << at;
        const Files found = FilesIn(dir.Path());
        if (found == kNew) {
            newSeen = true;
            continue;
        }
        EXPECT_EQ(Summary(found), Summary(Old())) << at << ": neither the old set nor the new one";
        EXPECT_FALSE(newSeen) << at << ": the old set came back after a kill at an earlier call left the new one";
    }
    EXPECT_TRUE(newSeen) << "no kill left the new set";
}

// A commit that keeps nothing says why: the errno of the call the disk refused, whichever call
// of the writing or the commit it was, so that the player can be told the disk is full,
// read-only or failing.
TEST_P(GroupCommitFaults, ACommitThatKeepsNothingGivesTheErrorOfTheRefusedCall)
{
    const int errors[] = {ENOSPC, EIO, EROFS, EDQUOT, EACCES};
    size_t turn = 0, notKept = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const int error = errors[turn++ % 5];
        const std::string at = Describe(calls, i) + " refused with " + std::strerror(error);
        Reset(dir, Old());
        plat::AtomicWriteGroup group;
        {
            plat::FileCallTrace trace(i, Way::Once, error);
            trace.Start();
            for (const auto& [name, bytes] : kNew)
                plat::WriteFileAtomically(dir.File(name), bytes, &group);
            if (group.Commit() != Outcome::NotKept)
                continue;
        }
        ++notKept;
        EXPECT_TRUE(group.Error().kind == plat::WriteError::Kind::Disk) << at;
        EXPECT_EQ(group.Error().number, error) << at;
    }
    EXPECT_GT(notKept, 0u) << "no refusal left the group not kept";
}

INSTANTIATE_TEST_SUITE_P(OverOldFilesAndAsAFirstSave, GroupCommitFaults, ::testing::Bool());

// A file written by itself that the disk refuses gives the errno of the refused call, whichever
// call of its writing it was.
TEST(AtomicWriteErrors, ARefusedWriteGivesTheErrorOfTheRefusedCall)
{
    qvtest::TempDir dir;
    const std::string path = dir.File("state");
    dir.Write("state", "old");
    std::vector<plat::FileCallTrace::Call> calls;
    {
        plat::FileCallTrace trace;
        trace.Start();
        ASSERT_TRUE(plat::WriteFileAtomically(path, std::string("new")));
        calls = trace.Calls();
    }
    const int errors[] = {ENOSPC, EROFS, EPERM, EIO, EDQUOT};
    size_t refused = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const int error = errors[i % 5];
        const std::string at = Describe(calls, i) + " refused with " + std::strerror(error);
        dir.Write("state", "old");
        plat::WriteError said;
        bool written;
        {
            plat::FileCallTrace trace(i, Way::Once, error);
            trace.Start();
            written = plat::WriteFileAtomically(path, std::string("new"), nullptr, &said);
        }
        if (written)
            continue;
        ++refused;
        EXPECT_TRUE(said.kind == plat::WriteError::Kind::Disk) << at;
        EXPECT_EQ(said.number, error) << at;
        EXPECT_EQ(qvtest::ReadFile(path), "old") << at;
    }
    EXPECT_GT(refused, 0u) << "no refusal failed the write";
}

} // namespace
