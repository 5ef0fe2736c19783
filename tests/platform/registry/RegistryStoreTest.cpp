/*
 * Tests a registry store that keeps each key as a folder under a root, with the values of a key in
 * one "@values" file inside it. Values are written with one store and read back with another on
 * the same root, so what is checked comes from the files. Names of keys and values match without
 * regard to case. Failed reads leave their out-arguments unchanged, damaged or half-written files
 * are set aside or swept, and key names cannot lead outside the root. The later cases check the
 * settings folder: who owns it, links on the way to it, and the modes of what it holds.
 */
#include "platform/registry/RegistryStore.h"

#include "common/HostileFiles.h"
#include "common/TempDir.h"
#include "common/WriterChecks.h"
#include "platform/fs/AtomicFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace plat;

namespace {

// A key path of three parts with backslash separators and a space inside one part; most cases
// write below it.
const char kKey[] = "SOFTWARE\\Tolmerry Interactive\\Qvt";

// Path of a key's values file, given the key with slashes as folder separators: rel "K" gives
// <root>/HKEY_CURRENT_USER/K/@values.
std::string KeyFile(const qvtest::TempDir& tmp, const std::string& rel)
{
    return tmp.Path() + "/HKEY_CURRENT_USER/" + rel + "/@values";
}

} // namespace

// Each value comes back with the type and length it was written with: the string keeps its
// terminator (6 bytes for "hello"), the blob keeps its inner and trailing zero bytes, and a
// zero-length value written from a null pointer reads back as length 0.
TEST(RegistryStoreTest, TypedValuesRoundTripWithExactLengths)
{
    qvtest::TempDir tmp;
    RegistryStore reg(tmp.Path());
    int32_t number = -7;
    const char text[] = "hello";
    const uint8_t blob[] = {0, 1, 2, 0xFF, 0};
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, kKey, "Number", REG_DWORD, &number, 4));
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, kKey, "Text", REG_SZ, text, sizeof text));
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, kKey, "Blob", REG_BINARY, blob, sizeof blob));
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, kKey, "Empty", REG_BINARY, nullptr, 0));

    RegistryStore again(tmp.Path()); // nothing cached: everything comes from the files
    uint8_t buf[64];
    // size is the buffer's room on the way in and the stored length on the way out, so it is reset
    // before each later read.
    uint32_t type = 0, size = sizeof buf;
    // Written as "Number", found as "number".
    ASSERT_TRUE(again.ReadValue(HKEY_CURRENT_USER, kKey, "number", type, buf, size)); // any case
    EXPECT_EQ(type, uint32_t(REG_DWORD));
    EXPECT_EQ(size, 4u);
    int32_t back;
    std::memcpy(&back, buf, 4);
    EXPECT_EQ(back, -7);

    size = sizeof buf;
    ASSERT_TRUE(again.ReadValue(HKEY_CURRENT_USER, kKey, "Text", type, buf, size));
    EXPECT_EQ(type, uint32_t(REG_SZ));
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "hello");

    size = sizeof buf;
    ASSERT_TRUE(again.ReadValue(HKEY_CURRENT_USER, kKey, "Blob", type, buf, size));
    EXPECT_EQ(type, uint32_t(REG_BINARY));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::memcmp(buf, blob, 5), 0);

    size = sizeof buf;
    ASSERT_TRUE(again.ReadValue(HKEY_CURRENT_USER, kKey, "Empty", type, buf, size));
    EXPECT_EQ(size, 0u);
}

// Three ways a read fails: a 17-byte string for a 4-byte buffer, a missing value and a missing
// key. Each must leave type, size and the buffer's bytes as the caller set them.
TEST(RegistryStoreTest, ReadFailuresLeaveOutArgumentsAlone)
{
    qvtest::TempDir tmp;
    RegistryStore reg(tmp.Path());
    const char text[] = "longer than four";
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, kKey, "Text", REG_SZ, text, sizeof text));
    uint8_t buf[4] = {9, 9, 9, 9};
    uint32_t type = 77, size = sizeof buf;
    EXPECT_FALSE(reg.ReadValue(HKEY_CURRENT_USER, kKey, "Text", type, buf, size)); // too small
    EXPECT_FALSE(reg.ReadValue(HKEY_CURRENT_USER, kKey, "Missing", type, buf, size));
    EXPECT_FALSE(reg.ReadValue(HKEY_CURRENT_USER, "SOFTWARE\\Nobody", "Text", type, buf, size));
    EXPECT_EQ(type, 77u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buf[0], 9);
}

TEST(RegistryStoreTest, NestedKeysAreFoldersWithOneFileEach)
{
    qvtest::TempDir tmp;
    RegistryStore reg(tmp.Path());
    int32_t one = 1;
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, std::string(kKey) + "\\Test3D", "RuntimeError", REG_SZ, "x", 2));
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, kKey, "Is3D", REG_DWORD, &one, 4));
    struct stat st;
    EXPECT_EQ(::stat(KeyFile(tmp, "SOFTWARE/Tolmerry Interactive/Qvt/Test3D").c_str(), &st), 0);
    EXPECT_EQ(::stat(KeyFile(tmp, "SOFTWARE/Tolmerry Interactive/Qvt").c_str(), &st), 0);
    // st still holds the result of the last stat, that of the parent key's values file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Folders made for keys, here the top part of the path, are closed to everyone but the owner.
    ASSERT_EQ(::stat((tmp.Path() + "/HKEY_CURRENT_USER/SOFTWARE").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Key names match without regard to case.
    EXPECT_TRUE(reg.KeyExists(HKEY_CURRENT_USER, "software\\TOLMERRY INTERACTIVE\\qvt\\test3d"));
    // Each hive has its own folder, so the same path under another hive is not found.
    EXPECT_FALSE(reg.KeyExists(HKEY_LOCAL_MACHINE, kKey));
}

// The root is tmp/root. Taken as folders, "..\..\escape" would climb from root/HKEY_CURRENT_USER
// to tmp and land at tmp/escape, so that path must not exist. A part named like the values file,
// with a slash inside it, must still read back its own value.
TEST(RegistryStoreTest, KeyNamesCannotLeaveTheStore)
{
    qvtest::TempDir tmp;
    RegistryStore reg(tmp.File("root"));
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, "..\\..\\escape", "v", REG_SZ, "x", 2));
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, "a/b\\@values", "v", REG_SZ, "y", 2));
    struct stat st;
    EXPECT_NE(::stat(tmp.File("escape").c_str(), &st), 0);
    uint8_t buf[4];
    uint32_t type, size = sizeof buf;
    ASSERT_TRUE(reg.ReadValue(HKEY_CURRENT_USER, "..\\..\\escape", "v", type, buf, size));
    size = sizeof buf;
    ASSERT_TRUE(reg.ReadValue(HKEY_CURRENT_USER, "a/b\\@values", "v", type, buf, size));
    EXPECT_EQ(buf[0], 'y');
}

// Writing "v" replaces "V" with its new type and length, since value names match without regard to
// case. Erasing a value that is not there returns false.
TEST(RegistryStoreTest, EraseAndOverwrite)
{
    qvtest::TempDir tmp;
    RegistryStore reg(tmp.Path());
    int32_t a = 1, b = 2;
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, kKey, "V", REG_DWORD, &a, 4));
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, kKey, "v", REG_BINARY, &b, 2));
    uint8_t buf[8];
    uint32_t type, size = sizeof buf;
    ASSERT_TRUE(reg.ReadValue(HKEY_CURRENT_USER, kKey, "V", type, buf, size));
    EXPECT_EQ(type, uint32_t(REG_BINARY));
    EXPECT_EQ(size, 2u);
    EXPECT_TRUE(reg.EraseValue(HKEY_CURRENT_USER, kKey, "V"));
    size = sizeof buf;
    EXPECT_FALSE(reg.ReadValue(HKEY_CURRENT_USER, kKey, "V", type, buf, size));
    EXPECT_FALSE(reg.EraseValue(HKEY_CURRENT_USER, kKey, "V"));
}

// A values file cut short by one byte is refused on read. The next write to the key keeps the cut
// bytes as "@values.damaged" and stores a new file.
TEST(RegistryStoreTest, DamagedFileIsRefusedAndKeptAside)
{
    qvtest::TempDir tmp;
    RegistryStore reg(tmp.Path());
    int32_t a = 5;
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, "K", "A", REG_DWORD, &a, 4));
    std::string file = KeyFile(tmp, "K");
    std::string bytes = tmp.Read("HKEY_CURRENT_USER/K/@values");
    tmp.Write("HKEY_CURRENT_USER/K/@values", bytes.substr(0, bytes.size() - 1)); // truncated
    uint8_t buf[4];
    uint32_t type, size = 4;
    EXPECT_FALSE(reg.ReadValue(HKEY_CURRENT_USER, "K", "A", type, buf, size));
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, "K", "B", REG_DWORD, &a, 4));
    EXPECT_EQ(tmp.Read("HKEY_CURRENT_USER/K/@values.damaged"), bytes.substr(0, bytes.size() - 1));
    size = 4;
    EXPECT_TRUE(reg.ReadValue(HKEY_CURRENT_USER, "K", "B", type, buf, size));
    // No temporary file is left behind.
    int files = 0;
    DIR* d = ::opendir((tmp.Path() + "/HKEY_CURRENT_USER/K").c_str());
    while (dirent* e = ::readdir(d))
        files += e->d_name[0] != '.';
    ::closedir(d);
    // Entries starting with a dot (".", "..") are not counted, so exactly the new values file and
    // the damaged copy are left.
    EXPECT_EQ(files, 2);
}

// The static parse and serialize functions, tested without any files: a well-formed buffer parses,
// and every other form below is refused.
TEST(RegistryStoreTest, ParserRefusesInconsistentFiles)
{
    std::vector<RegistryValue> values = {{"A", REG_DWORD, {1, 0, 0, 0}}, {"Text", REG_SZ, {'h', 'i', 0}}};
    std::string good = RegistryStore::SerializeKeyFile(values);
    std::vector<RegistryValue> out;
    ASSERT_TRUE(RegistryStore::ParseKeyFile(reinterpret_cast<const uint8_t*>(good.data()), good.size(), out));
    ASSERT_EQ(out.size(), 2u);
    // "hi" with its terminator is 3 bytes.
    EXPECT_EQ(out[1].data.size(), 3u);

    auto parses = [&](std::string bytes) {
        return RegistryStore::ParseKeyFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
    };
    EXPECT_FALSE(parses(good + "x")); // trailing bytes
    EXPECT_FALSE(parses(good.substr(0, good.size() - 1)));
    std::string badMagic = good;
    badMagic[0] = 'X';
    EXPECT_FALSE(parses(badMagic));
    // Bytes 8 and 11 of a valid file are overwritten with large values, and the parser must refuse
    // it rather than take them as given.
    std::string hugeCount = good;
    hugeCount[8] = char(0xFF);
    hugeCount[11] = char(0x7F);
    EXPECT_FALSE(parses(hugeCount));
    // Two names that differ only in case cannot both be in one key.
    std::string dup = RegistryStore::SerializeKeyFile({{"A", REG_DWORD, {}}, {"a", REG_DWORD, {}}});
    EXPECT_FALSE(parses(dup));
    EXPECT_FALSE(parses(""));
}

TEST(RegistryStoreTest, KeyFilesAreWrittenPrivatelyFollowNoLinkAndAreAllOrNothing)
{
    qvtest::TempDir tmp;
    RegistryStore reg(tmp.Path());
    // Each round writes 10 × round bytes, so the contents differ between rounds.
    qvtest::ExpectWritesSafely(KeyFile(tmp, "Game"), [&](const std::string&, int round) {
        const std::string v(size_t(10 * round), 'v');
        return reg.WriteValue(HKEY_CURRENT_USER, "Game", "Value", REG_BINARY, v.data(), uint32_t(v.size()));
    });
    // With no umask, folders made for a new key are still 0700.
    qvtest::ScopedUmask loose(0);
    ASSERT_TRUE(reg.CreateKey(HKEY_CURRENT_USER, "Made\\Loosely"));
    EXPECT_EQ(qvtest::ModeOf(tmp.File("HKEY_CURRENT_USER/Made")), 0700u);
    EXPECT_EQ(qvtest::ModeOf(tmp.File("HKEY_CURRENT_USER/Made/Loosely")), 0700u);
}

// Writers killed between creating their temporary file and the rename leave it behind; the next
// write of the key removes them.
TEST(RegistryStoreTest, WritesSweepTheTemporaryFilesOfKilledWriters)
{
    // Three children each open an atomic writer on the key's values file and write to it. Each
    // child ends by _exit, so its temporary file stays in the key's folder.
    qvtest::TempDir tmp;
    RegistryStore reg(tmp.Path());
    const uint32_t one = 1, two = 2;
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, "Game", "A", REG_DWORD, &one, 4));
    for (int i = 0; i < 3; ++i) {
        qvtest::RunInChild([&] {
            plat::AtomicFileWriter writer(KeyFile(tmp, "Game"));
            writer.Write("half", 4);
            ::_exit(0); // no destructor runs, as with kill -9
            return 0;
        });
    }
    const std::string folder = tmp.File("HKEY_CURRENT_USER/Game");
    // The values file plus the three temporary files.
    EXPECT_EQ(qvtest::FolderNames(folder).size(), 4u);
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, "Game", "B", REG_DWORD, &two, 4));
    EXPECT_EQ(qvtest::FolderNames(folder), std::vector<std::string>{"@values"});
}

// A value written again as it is stored writes nothing, so a full disk refuses only a change:
// under a file-size limit of 0 the same value is kept (true) and another one is refused.
TEST(RegistryStoreTest, AValueStoredAlreadyIsNotWrittenAgain)
{
    // The child writes under a file-size limit of 0, given as RunInChild's second argument.
    // Writing the stored value again under "a" succeeds, and a new value or a new type is refused.
    // The file's bytes must stay exactly as before.
    qvtest::TempDir tmp;
    RegistryStore reg(tmp.Path());
    const uint32_t one = 1, two = 2;
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, "Game", "A", REG_DWORD, &one, 4));
    const std::string before = tmp.Read("HKEY_CURRENT_USER/Game/@values");
    const int status = qvtest::RunInChild(
        [&] {
            RegistryStore full(tmp.Path());
            const bool same = full.WriteValue(HKEY_CURRENT_USER, "Game", "a", REG_DWORD, &one, 4);
            const bool changed = full.WriteValue(HKEY_CURRENT_USER, "Game", "A", REG_DWORD, &two, 4);
            const bool retyped = full.WriteValue(HKEY_CURRENT_USER, "Game", "A", REG_BINARY, &one, 4);
            return same && !changed && !retyped ? 0 : 1;
        },
        0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tmp.Read("HKEY_CURRENT_USER/Game/@values"), before);
}

// A key whose write fails half way (a name the file system refuses, a full disk) leaves none of
// the folders it made; keys that were there stay as they were.
TEST(RegistryStoreTest, AKeyThatCannotBeWrittenLeavesNoFolderBehind)
{
    // Each case below must fail. Afterwards the only folder under the hive is "Existing", and that
    // folder holds only its values file, so no folder made part-way is left.
    qvtest::TempDir tmp;
    RegistryStore reg(tmp.Path());
    const uint32_t v = 7;
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, "Existing", "V", REG_DWORD, &v, 4));
    // A 300-character key name, which the file system refuses.
    const std::string tooLong(300, 'n');
    const std::string big(100, 'b');
    struct Case {
        const char* what;
        std::function<bool()> act;
    };
    const Case cases[] = {
        {"value below a name too long",
         [&] { return reg.WriteValue(HKEY_CURRENT_USER, "New\\Deeper\\" + tooLong, "V", REG_DWORD, &v, 4); }},
        {"key through a name too long",
         [&] { return reg.CreateKey(HKEY_CURRENT_USER, "New\\" + tooLong + "\\Below"); }},
        {"below an existing key",
         [&] { return reg.WriteValue(HKEY_CURRENT_USER, "Existing\\New\\" + tooLong, "V", REG_DWORD, &v, 4); }},
        {"disk full",
         [&] {
             // The child returns 1 only if the 100-byte write succeeded under a limit of 16, so
             // act is true only when the write got through.
             return qvtest::RunInChild(
                        [&] {
                            return reg.WriteValue(HKEY_CURRENT_USER, "New\\Deeper\\Deepest", "V", REG_BINARY,
                                                  big.data(), uint32_t(big.size()))
                                ? 1
                                : 0;
                        },
                        16) != 0;
         }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.act()) << c.what;
        EXPECT_EQ(qvtest::FolderNames(tmp.File("HKEY_CURRENT_USER")), std::vector<std::string>{"Existing"}) << c.what;
        EXPECT_EQ(qvtest::FolderNames(tmp.File("HKEY_CURRENT_USER/Existing")), std::vector<std::string>{"@values"})
            << c.what;
    }
    // The key that was there before still reads back its value.
    uint32_t type = 0, size = 4, back = 0;
    EXPECT_TRUE(reg.ReadValue(HKEY_CURRENT_USER, "Existing", "V", type, &back, size));
    EXPECT_EQ(back, 7u);
}

// The settings folder is checked as the per-user data folder is. Someone else's folder, or one
// reached through a link that is not the player's own to a private folder of theirs, is refused:
// settings are neither read from it nor written to it. One of the player's own that others may
// write is made private and used.
TEST(RegistryStoreTest, SettingsFolderOfAnotherUserOrThroughAnyOtherLinkIsRefused)
{
    // needsRoot marks cases that give a folder or link to another user. namesTarget means the
    // reported path is followed by " (a link to <other scratch folder>)".
    struct Case {
        const char* what;
        std::function<void(const qvtest::TempDir&, const qvtest::TempDir&)> plant;
        PrivateFolder check;
        const char* refused; // what the check names, in the scratch folder
        bool needsRoot;
        bool namesTarget = false; // the check names the link's target too (the other scratch folder)
    } cases[] = {
        {"another user's folder",
         [](const qvtest::TempDir& d, const qvtest::TempDir&) {
             ::mkdir(d.File("quorvanta").c_str(), 0700);
             qvtest::GiveToAnotherUser(d.File("quorvanta"));
         },
         PrivateFolder::NotOwned, "quorvanta", true},
        {"another user's link at registry",
         [](const qvtest::TempDir& d, const qvtest::TempDir& e) {
             ::mkdir(d.File("quorvanta").c_str(), 0700);
             ::symlink(e.File("registry").c_str(), d.File("quorvanta/registry").c_str());
             qvtest::GiveToAnotherUser(d.File("quorvanta/registry"));
         },
         PrivateFolder::NotOwned, "quorvanta/registry", true},
        {"a link at registry",
         [](const qvtest::TempDir& d, const qvtest::TempDir& e) {
             ::mkdir(d.File("quorvanta").c_str(), 0700);
             ::symlink(e.File("registry").c_str(), d.File("quorvanta/registry").c_str());
         },
         PrivateFolder::Linked, "quorvanta/registry", false},
        {"another user's link at the folder itself",
         [](const qvtest::TempDir& d, const qvtest::TempDir& e) {
             ::symlink(e.Path().c_str(), d.File("quorvanta").c_str());
             qvtest::GiveToAnotherUser(d.File("quorvanta"));
         },
         PrivateFolder::LinkNotOwned, "quorvanta", true},
        {"a link to a folder open to others",
         [](const qvtest::TempDir& d, const qvtest::TempDir& e) {
             ::chmod(e.Path().c_str(), 0755);
             ::symlink(e.Path().c_str(), d.File("quorvanta").c_str());
         },
         PrivateFolder::OpenToOthers, "quorvanta", false, true},
        {"a link to another user's folder",
         [](const qvtest::TempDir& d, const qvtest::TempDir& e) {
             qvtest::GiveToAnotherUser(e.Path());
             ::symlink(e.Path().c_str(), d.File("quorvanta").c_str());
         },
         PrivateFolder::NotOwned, "quorvanta", true, true},
        {"a link to a link to a private folder",
         [](const qvtest::TempDir& d, const qvtest::TempDir& e) {
             ::symlink(e.Path().c_str(), d.File("chain").c_str());
             ::symlink(d.File("chain").c_str(), d.File("quorvanta").c_str());
         },
         PrivateFolder::LinkLeadsNowhere, "quorvanta", false},
        {"the player's own, open to all",
         [](const qvtest::TempDir& d, const qvtest::TempDir&) {
             ::mkdir(d.File("quorvanta").c_str(), 0700);
             ::chmod(d.File("quorvanta").c_str(), 0777);
         },
         PrivateFolder::MadePrivate, nullptr, false},
    };
    // Written through the store under test (mine) and planted ahead of it in the other scratch
    // folder (theirs).
    const uint32_t mine = 1, theirs = 2;
    std::string notRun;
    for (const Case& c : cases) {
        // Cases that need root are skipped but listed in notRun, and reported by one skip once the
        // other cases have run.
        if (c.needsRoot && ::geteuid() != 0) {
            notRun += std::string(" ") + c.what;
            continue;
        }
        qvtest::TempDir tmp, elsewhere;
        {
            // Settings planted where the links lead.
            RegistryStore planted(elsewhere.File("registry"), elsewhere.Path());
            ASSERT_TRUE(planted.WriteValue(HKEY_CURRENT_USER, "Game", "Planted", REG_DWORD, &theirs, 4));
        }
        const std::string plantedKey = "registry/HKEY_CURRENT_USER/Game/@values";
        const std::string plantedBytes = elsewhere.Read(plantedKey);
        c.plant(tmp, elsewhere);
        // The settings folder is tmp/quorvanta and the registry lies in its "registry" folder; the
        // plant step decides what those paths are.
        RegistryStore reg(tmp.File("quorvanta/registry"), tmp.File("quorvanta"));
        const bool wrote = reg.WriteValue(HKEY_CURRENT_USER, "Game", "Mine", REG_DWORD, &mine, 4);
        uint32_t type = 0, value = 0, size = 4;
        // "Planted" is never readable: refused folders are not read at all, and the one accepted
        // case has a folder of its own.
        EXPECT_FALSE(reg.ReadValue(HKEY_CURRENT_USER, "Game", "Planted", type, &value, size)) << c.what;
        std::string problem = "unset";
        // problem starts as "unset", so an accepted folder must actively set it to the empty
        // string.
        EXPECT_EQ(reg.FolderCheck(&problem), c.check) << c.what;
        const std::string target = c.namesTarget ? " (a link to " + elsewhere.Path() + ")" : "";
        EXPECT_EQ(problem, c.refused ? tmp.File(c.refused) + target : "") << c.what;
        // Writes succeed only in the accepted case, the one whose refused path is null.
        EXPECT_EQ(wrote, c.refused == nullptr) << c.what;
        EXPECT_EQ(elsewhere.Read(plantedKey), plantedBytes) << c.what;
        // The accepted folder open to all is made 0700, and the value written to it reads back.
        if (!c.refused) {
            EXPECT_EQ(qvtest::ModeOf(tmp.File("quorvanta")), 0700u) << c.what;
            size = 4;
            EXPECT_TRUE(reg.ReadValue(HKEY_CURRENT_USER, "Game", "Mine", type, &value, size)) << c.what;
        }
    }
    if (!notRun.empty())
        GTEST_SKIP() << "only root can give a folder to another user; not run:" << notRun;
}

namespace {

// Writes the same number as "Kept" in Game and in Game\Deeper, using the layout the tests below
// expect.
void WriteSettings(const std::string& folder, uint32_t value)
{
    RegistryStore reg(folder + "/registry", folder);
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, "Game", "Kept", REG_DWORD, &value, 4));
    ASSERT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, "Game\\Deeper", "Kept", REG_DWORD, &value, 4));
}

// Returns 0 on a failed read as well, so the tests store only non-zero values.
uint32_t ReadSetting(const RegistryStore& reg, const std::string& key, const std::string& name)
{
    uint32_t type = 0, value = 0, size = 4;
    return reg.ReadValue(HKEY_CURRENT_USER, key, name, type, &value, size) ? value : 0;
}

} // namespace

// Settings an older build or another umask left readable by others are made private at the first
// use (folders 0700, key files 0600) and kept.
TEST(RegistryStoreTest, SettingsFolderIsMadePrivate)
{
    // Seven entries are open to others: quorvanta, registry, HKEY_CURRENT_USER, Game,
    // Game/@values, Deeper and Deeper/@values. The first check must close all of them and keep
    // every value.
    qvtest::TempDir tmp;
    WriteSettings(tmp.File("quorvanta"), 5);
    qvtest::OpenToOthers(tmp.File("quorvanta"));
    ASSERT_EQ(qvtest::EntriesOpenToOthers(tmp.File("quorvanta")).size(), 7u);
    RegistryStore reg(tmp.File("quorvanta/registry"), tmp.File("quorvanta"));
    EXPECT_EQ(reg.FolderCheck(), PrivateFolder::MadePrivate);
    EXPECT_EQ(qvtest::EntriesOpenToOthers(tmp.File("quorvanta")), std::vector<std::string>{});
    EXPECT_EQ(qvtest::ModeOf(tmp.File("quorvanta/registry/HKEY_CURRENT_USER/Game/@values")), 0600u);
    EXPECT_EQ(ReadSetting(reg, "Game", "Kept"), 5u);
    EXPECT_EQ(ReadSetting(reg, "Game\\Deeper", "Kept"), 5u);
}

// The player's own link to a private folder of theirs (as a dotfile manager makes it) is used as
// the settings folder: resolved once, then held. What they keep there beside the settings (the
// link may lead to their home) keeps its mode: the folder being closed hides it already.
TEST(RegistryStoreTest, SettingsFolderMayBeThePlayersOwnLinkToAPrivateFolder)
{
    // The settings folder is a link from tmp to a private folder in dotfiles. The check reports
    // Ready rather than MadePrivate, and the player's other files in that folder keep their modes
    // 0644 and 0755.
    qvtest::TempDir tmp, dotfiles;
    ASSERT_EQ(::mkdir(dotfiles.File("quorvanta").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dotfiles.File("other").c_str(), 0700), 0);
    WriteSettings(dotfiles.File("quorvanta"), 7);
    dotfiles.Write("quorvanta/public.txt", "the player's");
    ASSERT_EQ(::chmod(dotfiles.File("quorvanta/public.txt").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(dotfiles.File("quorvanta/shared").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dotfiles.File("quorvanta/shared").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(dotfiles.File("quorvanta").c_str(), tmp.File("quorvanta").c_str()), 0);
    RegistryStore reg(tmp.File("quorvanta/registry"), tmp.File("quorvanta"));
    std::string problem = "unset";
    EXPECT_EQ(reg.FolderCheck(&problem), PrivateFolder::Ready);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(qvtest::ModeOf(dotfiles.File("quorvanta/public.txt")), 0644u);
    EXPECT_EQ(qvtest::ModeOf(dotfiles.File("quorvanta/shared")), 0755u);
    EXPECT_EQ(ReadSetting(reg, "Game", "Kept"), 7u);
    // The link now leads elsewhere: the store keeps to the folder it found.
    ASSERT_EQ(::unlink(tmp.File("quorvanta").c_str()), 0);
    ASSERT_EQ(::symlink(dotfiles.File("other").c_str(), tmp.File("quorvanta").c_str()), 0);
    const uint32_t mine = 9;
    EXPECT_TRUE(reg.WriteValue(HKEY_CURRENT_USER, "Game", "Mine", REG_DWORD, &mine, 4));
    EXPECT_EQ(ReadSetting(reg, "Game", "Mine"), 9u);
    EXPECT_EQ(qvtest::FolderNames(dotfiles.File("other")), std::vector<std::string>{});
    // A new store opened on the real path finds the value written after the link was changed.
    RegistryStore later(dotfiles.File("quorvanta/registry"), dotfiles.File("quorvanta"));
    EXPECT_EQ(ReadSetting(later, "Game", "Mine"), 9u);
}
