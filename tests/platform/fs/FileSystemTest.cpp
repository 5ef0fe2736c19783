#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/ReadOnlyFile.h"

#include "common/HostileFiles.h"
#include "common/TempDir.h"
#include "common/WriterChecks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using plat::EntryKind;

namespace {

std::vector<std::string> Names(const std::vector<plat::FolderEntry>& entries)
{
    std::vector<std::string> names;
    for (const plat::FolderEntry& e : entries)
        names.push_back(e.name);
    return names;
}

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<plat::FolderEntry> entries;
    plat::ListFolder(folder, entries);
    return Names(entries);
}

unsigned ModeOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

using qvtest::FolderNames;
using qvtest::IsLink;

} // namespace

TEST(FileSystem, StatusTellsKindsAndFollowsLinksOnlyWhenAsked)
{
    qvtest::TempDir dir;
    dir.Write("file.bin", "12345");
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("file.bin", dir.File("link").c_str()), 0);
    ASSERT_EQ(::symlink("gone", dir.File("dangling").c_str()), 0);

    plat::FileStatus st;
    ASSERT_TRUE(plat::GetFileStatus(dir.File("file.bin"), st));
    EXPECT_EQ(st.kind, EntryKind::File);
    EXPECT_EQ(st.size, 5u);
    EXPECT_GT(st.modifiedSeconds, 0);
    ASSERT_TRUE(plat::GetFileStatus(dir.Path() + "\\SUB", st)); // a program path: any case, backslashes
    EXPECT_EQ(st.kind, EntryKind::Folder);
    ASSERT_TRUE(plat::GetFileStatus(dir.File("link"), st));
    EXPECT_EQ(st.kind, EntryKind::File);
    ASSERT_TRUE(plat::GetFileStatus(dir.File("link"), st, plat::Links::DoNotFollow));
    EXPECT_EQ(st.kind, EntryKind::Link);
    EXPECT_FALSE(plat::GetFileStatus(dir.File("dangling"), st));
    EXPECT_TRUE(plat::GetFileStatus(dir.File("dangling"), st, plat::Links::DoNotFollow));
    EXPECT_FALSE(plat::FileExists(dir.File("missing")));
    EXPECT_TRUE(plat::IsFolder(dir.Path()));
    EXPECT_FALSE(plat::IsFolder(dir.File("file.bin")));
}

TEST(FileSystem, PatternsMatchAsTheShellDoes)
{
    struct Case {
        const char* pattern;
        const char* name;
        unsigned flags;
        bool match;
    } cases[] = {
        {"*.dmo", "kivoapp3.dmo", 0, true},
        {"*.dmo", "kivoapp3.DMO", 0, false},
        {"*.dmo", "kivoapp3.DMO", plat::kMatchIgnoreCase, true},
        {"image?.png", "image7.png", 0, true},
        {"image?.png", "image17.png", 0, false},
        {"[ab]*", "beta", 0, true},
        {"*", ".hidden", 0, true},
        {"*", ".hidden", plat::kMatchHideDotNames, false},
        {".*", ".hidden", plat::kMatchHideDotNames, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::MatchesPattern(c.pattern, c.name, c.flags), c.match) << c.pattern << " " << c.name;
}

TEST(FileSystem, ListingIsSortedFilteredAndKeepsLinksAsLinks)
{
    qvtest::TempDir dir;
    for (const char* n : {"b.dmo", "a.DMO", "c.txt", ".x.dmo"})
        dir.Write(n, "x");
    ASSERT_EQ(::mkdir(dir.File("sub.dmo").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/", dir.File("root.dmo").c_str()), 0);

    EXPECT_EQ(Listing(dir.Path()),
              (std::vector<std::string>{".x.dmo", "a.DMO", "b.dmo", "c.txt", "root.dmo", "sub.dmo"}));
    std::vector<plat::FolderEntry> entries;
    ASSERT_TRUE(plat::ListFolder(dir.Path(), entries, "*.dmo", plat::kMatchIgnoreCase | plat::kMatchHideDotNames));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"a.DMO", "b.dmo", "root.dmo", "sub.dmo"}));
    EXPECT_EQ(entries[1].kind, EntryKind::File);
    EXPECT_EQ(entries[2].kind, EntryKind::Link);
    EXPECT_EQ(entries[3].kind, EntryKind::Folder);

    EXPECT_FALSE(plat::ListFolder(dir.File("missing"), entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(plat::ListFolder(dir.File("c.txt"), entries));
}

TEST(FileSystem, WholeFileReadsRefuseWhatTheyShould)
{
    qvtest::TempDir dir;
    dir.Write("data", std::string("a\0b", 3));
    ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("data", dir.File("link").c_str()), 0);
    plat::ReadOptions noLinks;
    noLinks.links = plat::Links::DoNotFollow;
    plat::ReadOptions small;
    small.maxBytes = 2;

    struct Case {
        std::string path;
        plat::ReadOptions options;
        plat::FileError error;
    } cases[] = {
        {dir.File("data"), {}, plat::FileError::None},          {dir.File("link"), {}, plat::FileError::None},
        {dir.File("link"), noLinks, plat::FileError::NotAFile}, {dir.File("folder"), {}, plat::FileError::NotAFile},
        {dir.File("missing"), {}, plat::FileError::Missing},    {dir.File("data"), small, plat::FileError::TooLarge},
    };
    for (const Case& c : cases) {
        std::string bytes = "old";
        plat::FileError error = plat::FileError::Failed;
        EXPECT_EQ(plat::ReadWholeFile(c.path, bytes, c.options, &error), c.error == plat::FileError::None) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(bytes, c.error == plat::FileError::None ? std::string("a\0b", 3) : std::string()) << c.path;
    }
}

// A FIFO at a file's name (no writer will ever come) is refused at once by every reader.
TEST(FileSystem, ReadersRefuseAFifoWithoutWaiting)
{
    qvtest::TempDir dir;
    qvtest::MakeFifo(dir.File("fifo"));
    const int refused = qvtest::RunWithin(10, [&] {
        std::string bytes;
        plat::FileError whole = plat::FileError::None, own = plat::FileError::None;
        const bool read = plat::ReadWholeFile(dir.File("fifo"), bytes, {}, &whole) ||
            plat::ReadPrivateFile(dir.File("fifo"), bytes, 100, &own);
        std::FILE* stream = plat::OpenFileForReading(dir.File("fifo"));
        return !read && !stream && whole == plat::FileError::NotAFile && own == plat::FileError::NotAFile ? 7 : 1;
    });
    EXPECT_EQ(refused, 7) << "-1: a reader waited for a writer";
}

// Per-user files: this user's regular file, never through a link, within the size cap.
TEST(FileSystem, PrivateFileReadsTakeOnlyTheUsersOwnRegularFile)
{
    qvtest::TempDir dir;
    dir.Write("data", "12345");
    dir.Write("theirs", "planted");
    ASSERT_EQ(::symlink("data", dir.File("link").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0700), 0);
    const bool other = qvtest::GiveToAnotherUser(dir.File("theirs"));
    struct Case {
        const char* name;
        uint64_t cap;
        plat::FileError error;
    } cases[] = {
        {"data", 5, plat::FileError::None},
        {"data", 4, plat::FileError::TooLarge},
        {"link", 5, plat::FileError::NotAFile},
        {"folder", 5, plat::FileError::NotAFile},
        {"missing", 5, plat::FileError::Missing},
        {"theirs", 9, other ? plat::FileError::NotOwned : plat::FileError::None},
    };
    for (const Case& c : cases) {
        std::string bytes = "old";
        plat::FileError error = plat::FileError::Failed;
        plat::FileStatus status;
        EXPECT_EQ(plat::ReadPrivateFile(dir.File(c.name), bytes, c.cap, &error, &status),
                  c.error == plat::FileError::None)
            << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        if (c.error != plat::FileError::None) {
            EXPECT_EQ(bytes, "") << c.name;
        }
    }
    std::string bytes;
    plat::FileStatus status, named;
    ASSERT_TRUE(plat::ReadPrivateFile(dir.File("data"), bytes, 5, nullptr, &status));
    ASSERT_TRUE(plat::GetFileStatus(dir.File("data"), named));
    EXPECT_EQ(status.fileId, named.fileId);
    EXPECT_EQ(status.size, 5u);
    EXPECT_EQ(status.modifiedNanoseconds, named.modifiedNanoseconds);
    EXPECT_EQ(plat::DescribeFileError(plat::FileError::NotOwned), "it belongs to another user");

    std::FILE* f = plat::OpenFileForReading(dir.File("link"));
    ASSERT_NE(f, nullptr); // data files may be links (an installation's own layout)
    char text[6] = {};
    EXPECT_EQ(std::fread(text, 1, 5, f), 5u);
    EXPECT_STREQ(text, "12345");
    std::fclose(f);
    EXPECT_EQ(plat::OpenFileForReading(dir.File("folder")), nullptr);
    EXPECT_EQ(plat::OpenFileForReading(dir.File("missing")), nullptr);
}

// A file set aside never goes over an earlier copy, until the last of a bounded number of names.
TEST(FileSystem, FilesSetAsideKeepEarlierCopies)
{
    qvtest::TempDir dir;
    std::string aside;
    for (int i = 1; i <= 4; ++i) {
        dir.Write("state", "copy " + std::to_string(i));
        ASSERT_TRUE(plat::SetFileAside(dir.File("state"), ".damaged", 3, &aside)) << i;
        EXPECT_EQ(aside, dir.File(i == 1 ? "state.damaged" : "state.damaged." + std::to_string(std::min(i, 3)))) << i;
    }
    EXPECT_EQ(FolderNames(dir.Path()),
              (std::vector<std::string>{"state.damaged", "state.damaged.2", "state.damaged.3"}));
    EXPECT_EQ(dir.Read("state.damaged"), "copy 1");
    EXPECT_EQ(dir.Read("state.damaged.2"), "copy 2");
    EXPECT_EQ(dir.Read("state.damaged.3"), "copy 4");
    EXPECT_FALSE(plat::SetFileAside(dir.File("state"), ".damaged", 3, &aside)); // nothing to move
}

TEST(FileSystem, FolderTreesAreMadeAndRemovedWithoutFollowingLinks)
{
    qvtest::TempDir dir;
    const std::string deep = dir.Path() + "\\one\\two\\three\\";
    EXPECT_TRUE(plat::MakeFolderTree(deep, 0700));
    EXPECT_TRUE(plat::IsFolder(dir.File("one/two/three")));
    EXPECT_EQ(ModeOf(dir.File("one/two")), 0700u);
    EXPECT_TRUE(plat::MakeFolderTree(deep, 0700)); // already there
    dir.Write("one/file", "x");
    EXPECT_FALSE(plat::MakeFolderTree(dir.File("one/file/below")));

    // Something outside that links inside the tree point at: it must survive the removal.
    qvtest::TempDir outside;
    outside.Write("keep", "precious");
    ASSERT_EQ(::symlink(outside.Path().c_str(), dir.File("one/two/escape").c_str()), 0);
    ASSERT_EQ(::symlink(outside.File("keep").c_str(), dir.File("one/two/three/keep").c_str()), 0);
    // A tree named through a link is not removed either.
    ASSERT_EQ(::symlink(dir.File("one").c_str(), dir.File("alias").c_str()), 0);
    EXPECT_FALSE(plat::RemoveFolderTree(dir.File("alias")));
    EXPECT_TRUE(plat::IsFolder(dir.File("one/two/three")));

    EXPECT_TRUE(plat::RemoveFolderTree(dir.File("one") + "/"));
    EXPECT_FALSE(plat::FileExists(dir.File("one")));
    EXPECT_EQ(outside.Read("keep"), "precious");
    EXPECT_FALSE(plat::RemoveFolderTree(dir.File("one")));
    EXPECT_FALSE(plat::RemoveFolderTree("/"));
}

TEST(FileSystem, WorkingFolderAndFileRemoval)
{
    qvtest::TempDir dir;
    const std::string before = plat::CurrentFolder();
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(plat::ChangeFolder(dir.Path()));
    const std::string inside = plat::CurrentFolder();
    EXPECT_TRUE(plat::WriteFileAtomically("here", "x"));
    ASSERT_TRUE(plat::ChangeFolder(before));
    EXPECT_EQ(dir.Read("here"), "x");
    EXPECT_NE(inside, before);
    EXPECT_FALSE(plat::ChangeFolder(dir.File("missing")));

    dir.Write("gone", "x");
    ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0755), 0);
    EXPECT_TRUE(plat::RemoveFile(dir.File("gone")));
    EXPECT_FALSE(plat::FileExists(dir.File("gone")));
    EXPECT_FALSE(plat::RemoveFile(dir.File("gone")));
    EXPECT_FALSE(plat::RemoveFile(dir.File("folder")));
}

// The per-user folder, checked at start: private, or made so, or refused.
TEST(FileSystem, PrivateFolderIsOwnedAndOpenToNoOneElse)
{
    const mode_t oldMask = ::umask(0);
    qvtest::TempDir dir;
    EXPECT_EQ(plat::MakePrivateFolder(dir.File("company/product")), plat::PrivateFolder::Ready);
    EXPECT_EQ(ModeOf(dir.File("company")), 0700u);
    EXPECT_EQ(ModeOf(dir.File("company/product")), 0700u);
    EXPECT_EQ(plat::MakePrivateFolder(dir.File("company/product") + "/"), plat::PrivateFolder::Ready);

    ASSERT_EQ(::mkdir(dir.File("loose").c_str(), 0777), 0);
    EXPECT_EQ(plat::MakePrivateFolder(dir.File("loose")), plat::PrivateFolder::MadePrivate);
    EXPECT_EQ(ModeOf(dir.File("loose")), 0700u);
    EXPECT_EQ(plat::MakePrivateFolder(dir.File("loose")), plat::PrivateFolder::Ready);
    // Readable by others (as an older build or another umask left it) is too open as well.
    ASSERT_EQ(::chmod(dir.File("loose").c_str(), 0755), 0);
    EXPECT_EQ(plat::MakePrivateFolder(dir.File("loose")), plat::PrivateFolder::MadePrivate);
    EXPECT_EQ(ModeOf(dir.File("loose")), 0700u);

    // Its parents may be reached through links (a link at its own name: see below).
    std::string problem;
    ASSERT_EQ(::symlink(dir.File("company").c_str(), dir.File("parent").c_str()), 0);
    EXPECT_EQ(plat::MakePrivateFolder(dir.File("parent/product")), plat::PrivateFolder::Ready);

    // A file at its name, or at a name above it, keeps it from being made: that file is named.
    dir.Write("file", "x");
    for (const std::string& path : {dir.File("file"), dir.File("file/product/data")}) {
        EXPECT_EQ(plat::MakePrivateFolder(path, &problem), plat::PrivateFolder::NotAFolder) << path;
        EXPECT_EQ(problem, dir.File("file")) << path;
    }
    EXPECT_EQ(dir.Read("file"), "x");
    // Someone else's folder is refused as it is.
    ASSERT_EQ(::mkdir(dir.File("theirs").c_str(), 0777), 0);
    if (qvtest::GiveToAnotherUser(dir.File("theirs"))) {
        EXPECT_EQ(plat::MakePrivateFolder(dir.File("theirs"), &problem), plat::PrivateFolder::NotOwned);
        EXPECT_EQ(problem, dir.File("theirs"));
        EXPECT_EQ(ModeOf(dir.File("theirs")), 0777u);
    }
    ::umask(oldMask);
}

// Every folder below the per-user folder is checked as it is, without following links:
// anything another user put there refuses the whole folder; folders of the user's own that
// others may write are made private.
TEST(FileSystem, EverythingBelowThePrivateFolderIsTheUsersOwn)
{
    qvtest::ScopedUmask loose(0);
    struct Case {
        const char* what;
        std::function<void(const qvtest::TempDir&)> plant;
        const char* refused; // below "product"; null: the folder is taken
    } cases[] = {
        {"a saves folder of another user",
         [](const qvtest::TempDir& d) {
             ::mkdir(d.File("product/saves").c_str(), 0777);
             qvtest::GiveToAnotherUser(d.File("product/saves"));
         },
         "saves"},
        {"a save another user planted",
         [](const qvtest::TempDir& d) {
             d.Write("product/saves/1.lua", "os.execute('x')");
             qvtest::GiveToAnotherUser(d.File("product/saves/1.lua"));
         },
         "saves/1.lua"},
        {"a link another user planted deep down",
         [](const qvtest::TempDir& d) {
             ::mkdir(d.File("product/cached/sound").c_str(), 0700);
             ::symlink("/etc", d.File("product/cached/sound/x.wav").c_str());
             qvtest::GiveToAnotherUser(d.File("product/cached/sound/x.wav"));
         },
         "cached/sound/x.wav"},
        {"folders of the user's own that others may write",
         [](const qvtest::TempDir& d) {
             ::chmod(d.File("product/saves").c_str(), 0777);
             ::mkdir(d.File("product/cached/sound").c_str(), 0775);
         },
         nullptr},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    for (const Case& c : cases) {
        qvtest::TempDir dir;
        ASSERT_EQ(::mkdir(dir.File("product").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(dir.File("product/saves").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(dir.File("product/cached").c_str(), 0700), 0);
        c.plant(dir);
        std::string problem;
        const plat::PrivateFolder result = plat::MakePrivateFolder(dir.File("product"), &problem);
        if (c.refused) {
            EXPECT_EQ(result, plat::PrivateFolder::NotOwned) << c.what;
            EXPECT_EQ(problem, dir.File("product/") + c.refused) << c.what;
        } else {
            EXPECT_EQ(result, plat::PrivateFolder::MadePrivate) << c.what;
            EXPECT_EQ(problem, "") << c.what;
            EXPECT_EQ(ModeOf(dir.File("product/saves")), 0700u) << c.what;
            EXPECT_EQ(ModeOf(dir.File("product/cached/sound")), 0700u) << c.what;
        }
    }
}

// Folders and files that an older build or another umask left open to others are made private
// in place, their contents kept. Links are never followed, and what is not a regular file (a
// FIFO) is left as it is.
TEST(FileSystem, PrivateFolderTakesFromOthersWhatTheyMayReadAndKeepsTheContents)
{
    qvtest::ScopedUmask loose(0);
    qvtest::TempDir dir, outside;
    struct Entry {
        const char* name;
        unsigned before, after;
    };
    const Entry folders[] = {{"product", 0755, 0700},
                             {"product/saves", 0755, 0700},
                             {"product/cached", 0751, 0700},
                             {"product/cached/sound", 0705, 0700},
                             {"product/cached/kept", 0555, 0500}}; // read-only by the player's choice
    const Entry files[] = {{"product/saves/state", 0644, 0600}, {"product/saves/1", 0640, 0600},
                           {"product/saves/1.lua", 0604, 0600}, {"product/cached/sound/a.wav", 0666, 0600},
                           {"product/saves/2", 0600, 0600},     {"product/saves/notes", 0444, 0400},
                           {"product/saves/script", 0755, 0700}};
    for (const Entry& e : folders)
        ASSERT_EQ(::mkdir(dir.File(e.name).c_str(), e.before), 0) << e.name;
    for (const Entry& e : files) {
        dir.Write(e.name, std::string("bytes of ") + e.name);
        ASSERT_EQ(::chmod(dir.File(e.name).c_str(), e.before), 0) << e.name;
    }
    outside.Write("theirs", "not ours");
    ASSERT_EQ(::chmod(outside.File("theirs").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(outside.File("theirs").c_str(), dir.File("product/saves/link").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.File("product/saves/fifo").c_str(), 0644), 0);

    EXPECT_EQ(plat::MakePrivateFolder(dir.File("product")), plat::PrivateFolder::MadePrivate);
    for (const Entry& e : folders)
        EXPECT_EQ(ModeOf(dir.File(e.name)), e.after) << e.name;
    for (const Entry& e : files) {
        EXPECT_EQ(ModeOf(dir.File(e.name)), e.after) << e.name;
        EXPECT_EQ(dir.Read(e.name), std::string("bytes of ") + e.name);
    }
    EXPECT_EQ(FolderNames(dir.File("product/saves")),
              (std::vector<std::string>{"1", "1.lua", "2", "fifo", "link", "notes", "script", "state"}));
    EXPECT_EQ(ModeOf(outside.File("theirs")), 0644u);
    EXPECT_EQ(outside.Read("theirs"), "not ours");
    EXPECT_EQ(ModeOf(dir.File("product/saves/fifo")), 0644u);
    EXPECT_EQ(plat::MakePrivateFolder(dir.File("product")), plat::PrivateFolder::Ready);
}

// A file the check found open to others whose name was taken before it could be changed (by
// another file or a link) or that went meanwhile is left alone: nothing was made private, so
// the folder is Ready, neither counted as changed nor refused. The next check judges what is
// there then.
TEST(FileSystem, PrivateFolderLeavesAloneWhatTookAFilesNameMeanwhile)
{
    qvtest::ScopedUmask loose(0);
    struct Case {
        const char* what;
        std::function<void(const qvtest::TempDir&)> swap; // of product/saves/state
        unsigned after; // the mode of what is at the name then (a link's own; 0: nothing)
        plat::PrivateFolder next;
    } cases[] = {
        {"another file", // made outside, so that the folder being read gains no entry
         [](const qvtest::TempDir& d) {
             d.Write("other", "new");
             ::chmod(d.File("other").c_str(), 0640);
             ::rename(d.File("other").c_str(), d.File("product/saves/state").c_str());
         },
         0640, plat::PrivateFolder::MadePrivate},
        {"a link",
         [](const qvtest::TempDir& d) {
             ::unlink(d.File("product/saves/state").c_str());
             ::symlink("/nowhere", d.File("product/saves/state").c_str());
         },
         0777, plat::PrivateFolder::Ready},
        {"nothing", [](const qvtest::TempDir& d) { ::unlink(d.File("product/saves/state").c_str()); }, 0,
         plat::PrivateFolder::Ready},
    };
    struct Unhook {
        ~Unhook() { plat::SetPrivateFileCheckHook(nullptr); }
    } unhook;
    for (const Case& c : cases) {
        qvtest::TempDir dir;
        ASSERT_EQ(::mkdir(dir.File("product").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(dir.File("product/saves").c_str(), 0700), 0);
        dir.Write("product/saves/state", "old");
        ASSERT_EQ(::chmod(dir.File("product/saves/state").c_str(), 0644), 0);
        int swapped = 0;
        plat::SetPrivateFileCheckHook([&](const std::string& path) {
            if (path == dir.File("product/saves/state") && swapped++ == 0)
                c.swap(dir);
        });
        std::string problem = "unset";
        EXPECT_EQ(plat::MakePrivateFolder(dir.File("product"), &problem), plat::PrivateFolder::Ready) << c.what;
        EXPECT_EQ(problem, "") << c.what;
        EXPECT_EQ(swapped, 1) << c.what;
        EXPECT_EQ(ModeOf(dir.File("product/saves/state")), c.after) << c.what;
        plat::SetPrivateFileCheckHook(nullptr);
        EXPECT_EQ(plat::MakePrivateFolder(dir.File("product")), c.next) << c.what;
    }
}

// A link at the folder's own name (one a dotfile manager made, say) is used when it is the
// player's own and leads straight to a folder of the player's own that no one else may enter.
// Any other link there is refused with its own reason. Nothing where a link leads is changed,
// used or not: that folder is closed already.
TEST(FileSystem, PrivateFolderMayBeTheUsersOwnLinkToAPrivateFolderOfTheirs)
{
    struct Case {
        const char* what;
        const char* target; // what the link at "product" holds, below the scratch folder
        std::function<void(const qvtest::TempDir&)> plant;
        plat::PrivateFolder check;
        bool namesTarget; // the problem names the link and its target
        bool needsRoot;
    } cases[] = {
        {"a link to a private folder", "real", nullptr, plat::PrivateFolder::Ready, false, false},
        {"a relative link", nullptr, nullptr, plat::PrivateFolder::Ready, false, false},
        {"a link to a folder open to others", "real",
         [](const qvtest::TempDir& d) { ::chmod(d.File("real").c_str(), 0755); }, plat::PrivateFolder::OpenToOthers,
         true, false},
        {"a link to a folder others may write", "real",
         [](const qvtest::TempDir& d) { ::chmod(d.File("real").c_str(), 0770); }, plat::PrivateFolder::OpenToOthers,
         true, false},
        {"a link that leads nowhere", "missing", nullptr, plat::PrivateFolder::LinkLeadsNowhere, false, false},
        {"a link to a file", "real/saves/1", nullptr, plat::PrivateFolder::LinkLeadsNowhere, false, false},
        {"a link to a link to a private folder", "link",
         [](const qvtest::TempDir& d) { ::symlink(d.File("real").c_str(), d.File("link").c_str()); },
         plat::PrivateFolder::LinkLeadsNowhere, false, false},
        {"another user's link to a private folder", "real",
         [](const qvtest::TempDir& d) { qvtest::GiveToAnotherUser(d.File("product")); },
         plat::PrivateFolder::LinkNotOwned, false, true},
        {"a link to another user's private folder", "real",
         [](const qvtest::TempDir& d) { qvtest::GiveToAnotherUser(d.File("real")); }, plat::PrivateFolder::NotOwned,
         true, true},
    };
    std::string notRun;
    for (const Case& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) {
            notRun += std::string(" ") + c.what;
            continue;
        }
        qvtest::TempDir dir;
        ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(dir.File("real/saves").c_str(), 0700), 0);
        ASSERT_EQ(::chmod(dir.File("real/saves").c_str(), 0755), 0);
        dir.Write("real/saves/1", "mine");
        ASSERT_EQ(::chmod(dir.File("real/saves/1").c_str(), 0644), 0);
        const std::string target = c.target ? dir.File(c.target) : "real";
        ASSERT_EQ(::symlink(target.c_str(), dir.File("product").c_str()), 0);
        if (c.plant)
            c.plant(dir);
        std::string problem = "unset";
        EXPECT_EQ(plat::MakePrivateFolder(dir.File("product"), &problem), c.check) << c.what;
        const bool used = plat::IsUsable(c.check);
        EXPECT_EQ(problem,
                  used                ? ""
                      : c.namesTarget ? dir.File("product") + " (a link to " + target + ")"
                                      : dir.File("product"))
            << c.what;
        EXPECT_EQ(ModeOf(dir.File("real/saves")), 0755u) << c.what;
        EXPECT_EQ(ModeOf(dir.File("real/saves/1")), 0644u) << c.what;
        EXPECT_EQ(dir.Read("real/saves/1"), "mine") << c.what;
        EXPECT_TRUE(IsLink(dir.File("product"))) << c.what;
    }

    // Resolved once: the folder the link led to is held, whatever the link leads to later.
    qvtest::TempDir dir;
    for (const char* folder : {"real", "real/saves", "other", "other/saves"})
        ASSERT_EQ(::mkdir(dir.File(folder).c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.File("real").c_str(), dir.File("product").c_str()), 0);
    ASSERT_EQ(plat::HoldPrivateFolder(dir.File("product")), plat::PrivateFolder::Ready);
    ASSERT_EQ(::unlink(dir.File("product").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("other").c_str(), dir.File("product").c_str()), 0);
    EXPECT_TRUE(plat::WriteFileAtomically(dir.File("product/saves/state"), "written"));
    EXPECT_EQ(dir.Read("real/saves/state"), "written");
    EXPECT_EQ(FolderNames(dir.File("other/saves")), std::vector<std::string>{});
    plat::ReleasePrivateFolder(dir.File("product"));
    if (!notRun.empty())
        GTEST_SKIP() << "only root can give a link or a folder to another user; not run:" << notRun;
}

// The pass changes only what is the game's: a file with another name outside (a hard link in
// saves, or at the name of a lock file) keeps its mode, and so does everything of the player's in
// a folder their own link leads to (their 0700 home, say). The game's own files are still closed.
TEST(FileSystem, PrivateFolderChangesOnlyTheGamesOwnFiles)
{
    qvtest::ScopedUmask loose(0);
    struct Case {
        const char* what;
        const char* linkTo; // a hard link to the outside file made there (null: none)
        bool throughALink;  // "product" is the player's link to the folder "home"
        plat::PrivateFolder check;
    } cases[] = {
        {"a hard link in saves", "product/saves/theirs", false, plat::PrivateFolder::MadePrivate},
        {"a hard link at a lock file's name", "product/QuorvantaData.lock", false, plat::PrivateFolder::MadePrivate},
        {"a folder reached through the player's link", nullptr, true, plat::PrivateFolder::Ready},
        {"a hard link in a folder reached through a link", "home/saves/theirs", true, plat::PrivateFolder::Ready},
    };
    for (const Case& c : cases) {
        qvtest::TempDir dir, outside;
        outside.Write("public.txt", "the player's");
        ASSERT_EQ(::chmod(outside.File("public.txt").c_str(), 0644), 0);
        const char* top = c.throughALink ? "home" : "product";
        ASSERT_EQ(::mkdir(dir.File(top).c_str(), 0700), 0);
        for (const char* folder : {"saves", "docs"})
            ASSERT_EQ(::mkdir(dir.File(std::string(top) + "/" + folder).c_str(), 0755), 0);
        for (const char* file : {"saves/1", "public.txt", "docs/notes.txt"}) {
            const std::string name = std::string(top) + "/" + file;
            dir.Write(name, "bytes");
            ASSERT_EQ(::chmod(dir.File(name).c_str(), 0644), 0);
        }
        if (c.throughALink)
            ASSERT_EQ(::symlink(dir.File("home").c_str(), dir.File("product").c_str()), 0);
        if (c.linkTo)
            ASSERT_EQ(::link(outside.File("public.txt").c_str(), dir.File(c.linkTo).c_str()), 0);

        std::string problem = "unset";
        EXPECT_EQ(plat::MakePrivateFolder(dir.File("product"), &problem), c.check) << c.what;
        EXPECT_EQ(problem, "") << c.what;
        EXPECT_EQ(ModeOf(outside.File("public.txt")), 0644u) << c.what;
        EXPECT_EQ(outside.Read("public.txt"), "the player's") << c.what;
        const unsigned file = c.throughALink ? 0644u : 0600u, folder = c.throughALink ? 0755u : 0700u;
        for (const char* name : {"saves/1", "public.txt", "docs/notes.txt"})
            EXPECT_EQ(ModeOf(dir.File(std::string(top) + "/" + name)), file) << c.what << ": " << name;
        for (const char* name : {"saves", "docs"})
            EXPECT_EQ(ModeOf(dir.File(std::string(top) + "/" + name)), folder) << c.what << ": " << name;
        EXPECT_EQ(plat::MakePrivateFolder(dir.File("product")), plat::PrivateFolder::Ready) << c.what;
    }
}

// A file system mounted inside the per-user folder is not the game's: the pass stays on the
// folder's own, as `find -xdev` does, and the mount point keeps its mode with everything on it.
// A bind mount from the same file system counts as well. The game's own files are still closed.
TEST(FileSystem, PrivateFolderLeavesWhatIsMountedInsideAlone)
{
    qvtest::ScopedUmask loose(0);
    struct Case {
        const char* what;
        const char* at; // the mount point below product
        bool tmpfs;     // else a bind mount of the outside folder, or of its file when at is a file
        bool file;
    } cases[] = {
        {"a tmpfs on a folder", "saves/mounted", true, false},
        {"a folder bind-mounted from the same file system", "mounted", false, false},
        {"a file bind-mounted from the same file system", "saves/2", false, true},
    };
    std::string notRun;
    for (const Case& c : cases) {
        qvtest::TempDir dir, outside;
        ASSERT_EQ(::mkdir(dir.File("product").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir.File("product/saves").c_str(), 0755), 0);
        dir.Write("product/saves/1", "the game's");
        ASSERT_EQ(::chmod(dir.File("product/saves/1").c_str(), 0644), 0);
        const std::string at = dir.File(std::string("product/") + c.at);
        if (c.file)
            dir.Write(std::string("product/") + c.at, "covered");
        else
            ASSERT_EQ(::mkdir(at.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(outside.File("folder").c_str(), 0755), 0);
        outside.Write("folder/file", "the player's");
        ASSERT_EQ(::chmod(outside.File("folder/file").c_str(), 0644), 0);

        // Unmounted before the scratch folders go, whatever fails on the way.
        qvtest::ScopedMount mount;
        const std::string source = outside.File(c.file ? "folder/file" : "folder");
        const std::string refused = c.tmpfs ? mount.Tmpfs(at) : mount.Bind(source, at);
        if (!refused.empty()) {
            notRun += std::string(" ") + c.what + " (" + refused + ")";
            continue;
        }
        if (c.tmpfs) {
            ASSERT_EQ(::mkdir((at + "/folder").c_str(), 0755), 0);
            dir.Write(std::string("product/") + c.at + "/folder/file", "the player's");
            ASSERT_EQ(::chmod((at + "/folder/file").c_str(), 0644), 0);
        }
        // What is on the mount, as the mount point shows it.
        const std::string folder = c.tmpfs ? at + "/folder" : at, file = c.file ? at : folder + "/file";

        std::string problem = "unset";
        EXPECT_EQ(plat::MakePrivateFolder(dir.File("product"), &problem), plat::PrivateFolder::MadePrivate) << c.what;
        EXPECT_EQ(problem, "") << c.what;
        EXPECT_EQ(ModeOf(at), c.file ? 0644u : 0755u) << c.what;
        if (!c.file)
            EXPECT_EQ(ModeOf(folder), 0755u) << c.what;
        EXPECT_EQ(ModeOf(file), 0644u) << c.what;
        std::string bytes;
        EXPECT_TRUE(plat::ReadWholeFile(file, bytes)) << c.what;
        EXPECT_EQ(bytes, "the player's") << c.what;
        for (const char* name : {"product", "product/saves"})
            EXPECT_EQ(ModeOf(dir.File(name)), 0700u) << c.what << ": " << name;
        EXPECT_EQ(ModeOf(dir.File("product/saves/1")), 0600u) << c.what;
        EXPECT_EQ(plat::MakePrivateFolder(dir.File("product")), plat::PrivateFolder::Ready) << c.what;
    }
    if (!notRun.empty())
        GTEST_SKIP() << "mounting is refused here; not run:" << notRun;
}

// Temporary files that killed writers left anywhere in the per-user folder go at start.
TEST(FileSystem, PrivateFolderCheckSweepsAbandonedTemporaryFiles)
{
    qvtest::TempDir dir;
    for (const char* folder : {"product", "product/saves", "product/cached", "product/cached/sound"})
        ASSERT_EQ(::mkdir(dir.File(folder).c_str(), 0700), 0);
    dir.Write("product/saves/1", "kept");
    dir.Write("product/saves/.notes.tmp", "not ours");
    for (const char* target : {"product/saves/state", "product/saves/1", "product/cached/sound/a.wav"})
        qvtest::LeaveAbandonedTemporaryFile(dir.File(target));
    EXPECT_EQ(FolderNames(dir.File("product/saves")).size(), 4u);
    EXPECT_TRUE(plat::IsUsable(plat::MakePrivateFolder(dir.File("product"))));
    EXPECT_EQ(FolderNames(dir.File("product/saves")), (std::vector<std::string>{".notes.tmp", "1"}));
    EXPECT_EQ(FolderNames(dir.File("product/cached/sound")), std::vector<std::string>{});
}

// A link below the per-user folder that leads to a folder (a `saves` link the player made, say)
// would take what the game keeps there, unchecked: the folder is refused and the link named.
// Links to files stay; they are never followed when read and are replaced when written.
TEST(FileSystem, PrivateFolderRefusesALinkToAFolderBelowIt)
{
    qvtest::TempDir dir, elsewhere;
    ASSERT_EQ(::mkdir(dir.File("product").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.File("product/cached").c_str(), 0700), 0);
    elsewhere.Write("note", "x");
    ASSERT_EQ(::symlink(elsewhere.File("note").c_str(), dir.File("product/note").c_str()), 0);
    ASSERT_EQ(::symlink("/nowhere", dir.File("product/dangling").c_str()), 0);
    EXPECT_EQ(plat::MakePrivateFolder(dir.File("product")), plat::PrivateFolder::Ready);
    for (const char* link : {"product/saves", "product/cached/sound"}) {
        ASSERT_EQ(::symlink(elsewhere.Path().c_str(), dir.File(link).c_str()), 0);
        std::string problem;
        EXPECT_EQ(plat::MakePrivateFolder(dir.File("product"), &problem), plat::PrivateFolder::Linked) << link;
        EXPECT_EQ(problem, dir.File(link));
        EXPECT_EQ(plat::HoldPrivateFolder(dir.File("product"), &problem), plat::PrivateFolder::Linked) << link;
        ASSERT_EQ(::unlink(dir.File(link).c_str()), 0);
    }
}

// The per-user folder held from the start is the one every later call reaches, one folder at a
// time and never through a link: not what was put at its name after the start (the folder
// renamed away by someone who may write its parent), nor a link made inside it meanwhile.
TEST(FileSystem, HeldPrivateFolderIsTheOneReachedAfterItsNameWasTaken)
{
    struct Swap {
        const char* what;
        bool reached; // the calls reach the held folder (else they fail)
        std::function<void(const qvtest::TempDir&, const qvtest::TempDir&)> swap;
    } swaps[] = {
        {"the folder renamed away and a link put at its name", true,
         [](const qvtest::TempDir& d, const qvtest::TempDir& planted) {
             ASSERT_EQ(::rename(d.File("product").c_str(), d.File("away").c_str()), 0);
             ASSERT_EQ(::symlink(planted.Path().c_str(), d.File("product").c_str()), 0);
         }},
        {"the folder renamed away and another put at its name", true,
         [](const qvtest::TempDir& d, const qvtest::TempDir& planted) {
             ASSERT_EQ(::rename(d.File("product").c_str(), d.File("away").c_str()), 0);
             ASSERT_EQ(::rename(planted.Path().c_str(), d.File("product").c_str()), 0);
             ASSERT_EQ(::symlink(d.File("product").c_str(), planted.Path().c_str()), 0);
         }},
        {"a saves link made inside it", false,
         [](const qvtest::TempDir& d, const qvtest::TempDir& planted) {
             ASSERT_EQ(::rename(d.File("product/saves").c_str(), d.File("away").c_str()), 0);
             ASSERT_EQ(::symlink(planted.File("saves").c_str(), d.File("product/saves").c_str()), 0);
         }},
    };
    // A call's outcome: what it read, "done", or "" when it failed.
    auto done = [](bool ok) { return ok ? std::string("done") : std::string(); };
    struct Call {
        const char* what;
        std::function<std::string(const std::string& product)> act;
        std::string outcome; // when the held folder is reached
        // What the call did, seen in the held folder's saves (found at its new name).
        std::function<bool(const std::string& saves)> did;
    } calls[] = {
        {"write", [&](const std::string& p) { return done(plat::WriteFileAtomically(p + "/saves/new", "written")); },
         "done",
         [](const std::string& s) {
             return Listing(s) == std::vector<std::string>{"1", "new"};
         }},
        {"write below", [&](const std::string& p) { return done(plat::WriteFileBelow(p, "saves/deeper/new", "w", 1)); },
         "done", [](const std::string& s) { return Listing(s + "/deeper") == std::vector<std::string>{"new"}; }},
        {"read",
         [](const std::string& p) {
             std::string bytes;
             return plat::ReadPrivateFile(p + "/saves/1", bytes, 100) ? bytes : "";
         },
         "mine", nullptr},
        {"open",
         [](const std::string& p) {
             plat::ReadOnlyFile file;
             return file.Open(p + "/saves/1") ? std::to_string(file.Size()) : "";
         },
         "4", nullptr},
        {"status",
         [](const std::string& p) {
             plat::FileStatus st;
             return plat::GetFileStatus(p + "/saves/1", st) ? std::to_string(st.size) : "";
         },
         "4", nullptr},
        {"list",
         [](const std::string& p) {
             std::vector<plat::FolderEntry> entries;
             return plat::ListFolder(p + "/saves", entries) ? std::to_string(entries.size()) : "";
         },
         "1", nullptr},
        {"remove", [&](const std::string& p) { return done(plat::RemoveFile(p + "/saves/1")); }, "done",
         [](const std::string& s) { return Listing(s).empty(); }},
        {"set aside", [&](const std::string& p) { return done(plat::SetFileAside(p + "/saves/1", ".damaged", 3)); },
         "done", [](const std::string& s) { return Listing(s) == std::vector<std::string>{"1.damaged"}; }},
        {"make folders", [&](const std::string& p) { return done(plat::MakeFolderTree(p + "/saves/a/b", 0700)); },
         "done", [](const std::string& s) { return plat::IsFolder(s + "/a/b"); }},
    };
    for (const Swap& swap : swaps) {
        for (const Call& call : calls) {
            const std::string what = std::string(swap.what) + ", " + call.what;
            qvtest::TempDir dir, planted;
            const std::string product = dir.File("product");
            ASSERT_EQ(::mkdir(product.c_str(), 0700), 0);
            ASSERT_EQ(::mkdir((product + "/saves").c_str(), 0700), 0);
            dir.Write("product/saves/1", "mine");
            ASSERT_EQ(::mkdir(planted.File("saves").c_str(), 0700), 0);
            planted.Write("saves/1", "theirs");
            planted.Write("saves/2", "theirs too");
            ASSERT_TRUE(plat::IsUsable(plat::HoldPrivateFolder(product)));
            swap.swap(dir, planted);
            EXPECT_EQ(call.act(product), swap.reached ? call.outcome : "") << what;
            EXPECT_EQ(Listing(planted.File("saves")), (std::vector<std::string>{"1", "2"})) << what;
            EXPECT_EQ(planted.Read("saves/1"), "theirs") << what;
            if (swap.reached && call.did)
                EXPECT_TRUE(call.did(dir.File("away/saves"))) << what;
            else if (!swap.reached)
                EXPECT_EQ(Listing(dir.File("away")), std::vector<std::string>{"1"}) << what;
            plat::ReleasePrivateFolder(product);
        }
    }
}

// Every write into the held folder is still the one atomic write, with all its safety.
TEST(FileSystem, WritesIntoAHeldPrivateFolderAreSafe)
{
    qvtest::TempDir dir;
    ASSERT_EQ(plat::HoldPrivateFolder(dir.File("product")), plat::PrivateFolder::Ready);
    ASSERT_TRUE(plat::MakeFolderTree(dir.File("product/saves"), 0700));
    qvtest::ExpectWritesSafely(dir.File("product/saves/state"), [](const std::string& target, int round) {
        return plat::WriteFileAtomically(target, std::string(size_t(100 * round), 's'));
    });
    plat::ReleasePrivateFolder(dir.File("product"));
}

TEST(AtomicFile, ReplacesTheTargetWholeAndPrivately)
{
    qvtest::TempDir dir;
    dir.Write("save", "old contents");
    ASSERT_EQ(::chmod(dir.File("save").c_str(), 0644), 0);
    EXPECT_TRUE(plat::WriteFileAtomically(dir.File("save"), std::string("new\0bytes", 9)));
    EXPECT_EQ(dir.Read("save"), std::string("new\0bytes", 9));
    EXPECT_EQ(ModeOf(dir.File("save")), 0600u);
    EXPECT_TRUE(plat::WriteFileAtomically(dir.File("empty"), ""));
    EXPECT_EQ(dir.Read("empty"), "");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"empty", "save"})); // no temporary file left

    // A link planted at the name is replaced, never written through.
    qvtest::TempDir outside;
    outside.Write("victim", "untouched");
    ASSERT_EQ(::symlink(outside.File("victim").c_str(), dir.File("planted").c_str()), 0);
    EXPECT_TRUE(plat::WriteFileAtomically(dir.File("planted"), "mine"));
    EXPECT_EQ(outside.Read("victim"), "untouched");
    plat::FileStatus st;
    ASSERT_TRUE(plat::GetFileStatus(dir.File("planted"), st, plat::Links::DoNotFollow));
    EXPECT_EQ(st.kind, EntryKind::File);
}

TEST(AtomicFile, FailuresLeaveTheTargetAndNoTemporaryFile)
{
    qvtest::TempDir dir;
    // No such folder: nothing can be created.
    EXPECT_FALSE(plat::WriteFileAtomically(dir.File("missing/file"), "x"));
    // The rename is refused: a folder that is not empty holds the name.
    ASSERT_EQ(::mkdir(dir.File("taken").c_str(), 0755), 0);
    dir.Write("taken/inside", "kept");
    EXPECT_FALSE(plat::WriteFileAtomically(dir.File("taken"), "x"));
    EXPECT_EQ(dir.Read("taken/inside"), "kept");
    // A writer dropped before its commit leaves the old file.
    dir.Write("save", "old");
    {
        plat::AtomicFileWriter writer(dir.File("save"));
        ASSERT_TRUE(writer.IsOpen());
        EXPECT_TRUE(writer.Write("partial", 7));
    }
    EXPECT_EQ(dir.Read("save"), "old");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"save", "taken"}));

    plat::AtomicFileWriter closed(dir.File("missing/file"));
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_FALSE(closed.Write("x", 1));
    EXPECT_FALSE(closed.Commit());
}

TEST(AtomicFile, StdioWritersAndNewPrivateFiles)
{
    qvtest::TempDir dir;
    {
        plat::AtomicFileWriter writer(dir.File("out.txt"));
        ASSERT_NE(writer.Stream(), nullptr);
        std::fprintf(writer.Stream(), "%d-%s", 42, "x");
        EXPECT_TRUE(writer.Commit());
        EXPECT_FALSE(writer.Commit()); // once only
    }
    EXPECT_EQ(dir.Read("out.txt"), "42-x");

    std::string first, second;
    ASSERT_TRUE(plat::WriteNewPrivateFile(dir.Path(), "hand-", "one", first));
    ASSERT_TRUE(plat::WriteNewPrivateFile(dir.Path(), "hand-", "two", second));
    EXPECT_NE(first, second);
    EXPECT_EQ(first.compare(0, dir.File("hand-").size(), dir.File("hand-")), 0);
    EXPECT_EQ(ModeOf(first), 0600u);
    std::string bytes;
    ASSERT_TRUE(plat::ReadWholeFile(first, bytes));
    EXPECT_EQ(bytes, "one");
    std::string none;
    EXPECT_FALSE(plat::WriteNewPrivateFile(dir.File("missing"), "hand-", "x", none));
    EXPECT_TRUE(none.empty());
}

TEST(ReadOnlyFile, ReadsRegularFilesAtOffsets)
{
    qvtest::TempDir dir;
    dir.Write("data", "file bytes");
    dir.Write("empty", "");
    plat::ReadOnlyFile file;
    ASSERT_TRUE(file.Open(dir.File("data")));
    char buf[16];
    EXPECT_EQ(file.ReadAt(5, buf, sizeof buf), 5u); // short at the end
    EXPECT_EQ(std::string(buf, 5), "bytes");
    EXPECT_EQ(file.ReadAt(10, buf, 1), 0u);
    EXPECT_EQ(file.ReadAt(UINT64_MAX, buf, 1), 0u);
    plat::ReadOnlyFile moved = std::move(file);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.ReadAt(0, buf, 1), 0u);
    EXPECT_EQ(moved.Size(), 10u);
    EXPECT_EQ(moved.ReadAt(0, buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "file");
    EXPECT_FALSE(file.Open(dir.File("data"), 9)); // over the limit
    EXPECT_FALSE(file.Open(dir.File("empty")));
    EXPECT_FALSE(file.Open(dir.Path()));
    EXPECT_FALSE(file.Open(dir.File("missing")));
    EXPECT_EQ(file.Size(), 0u);
}
