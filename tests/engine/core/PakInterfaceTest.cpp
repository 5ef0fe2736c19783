/*
 * Tests the archive reader against archives laid out byte by byte, and the writer against the same
 * bytes. Names are normalized to upper case with backslashes before lookup, so an entry is found
 * under any spelling, and reads, seeks and line reads stay inside the entry's range. Loose files
 * on disk serve names the archive lacks and take every write mode. A malformed archive is refused
 * whole, and one cut short while open gives read errors. A last test goes through the process-wide
 * instance used by the PakF functions.
 */
#include "engine/core/PakInterface.h"
#include "engine/resources/PakWriter.h"

#include "common/HostileFiles.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Writes the low bytes of v, least significant first, so every integer in the archive is
// little-endian.
void Put(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

struct Rec {
    std::string name;
    std::string data;
    uint64_t time = 0;
};

// Archive bytes laid out by hand, so the reader is checked against the format, not the writer.
std::string ArchiveBytes(const std::vector<Rec>& recs, uint32_t magic = kPakMagic, uint32_t version = 0,
                         char recordFlags = 0x01)
{
    // The layout is a 4-byte magic and a 4-byte version, then per entry a flag byte, a one-byte
    // name length, the name, a 4-byte size and an 8-byte time. A 0x80 byte ends the directory, and
    // the entry data follow in directory order. Every byte, header included, is then XORed with
    // PakArchiveKey().
    std::string out;
    Put(out, magic, 4);
    Put(out, version, 4);
    for (const Rec& r : recs) {
        out += recordFlags; // flag bits other than bit 7 mean nothing
        out += char(r.name.size());
        out += r.name;
        Put(out, r.data.size(), 4);
        Put(out, r.time, 8);
    }
    // The end of the directory is a flag byte with bit 7 set.
    out += char(0x80);
    for (const Rec& r : recs)
        out += r.data;
    for (char& c : out)
        c = char(uint8_t(c) ^ PakArchiveKey());
    return out;
}

std::string ReadAll(PakInterface& pak, PakFileHandle* h)
{
    std::string s;
    // A 7-byte buffer makes most entries take several reads, so reads that stop partway and resume
    // are covered.
    char buf[7];
    size_t n;
    while ((n = pak.Read(buf, 1, sizeof buf, h)) > 0)
        s.append(buf, n);
    return s;
}

struct PakFixture : ::testing::Test {
    qvtest::TempDir dir;
    PakInterface pak;

    // Writes the file into the temporary folder and returns its full path, ready for AddArchive or
    // Open.
    std::string Add(const std::string& file, const std::string& bytes)
    {
        dir.Write(file, bytes);
        return dir.File(file);
    }
};

} // namespace

TEST(PakNormalize, FoldsSeparatorsCaseAndParentFolders)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"images/Foo.png", "IMAGES\\FOO.PNG"},
        {"IMAGES\\FOO.PNG", "IMAGES\\FOO.PNG"},
        {"images//foo.png", "IMAGES\\FOO.PNG"},
        {"images\\\\/foo.png", "IMAGES\\FOO.PNG"},
        {"a\\b\\..\\f.txt", "A\\F.TXT"},
        {"a\\..\\f.txt", "F.TXT"},
        {"\\a\\..\\f.txt", "\\F.TXT"},
        {"a\\.\\f", "A\\.\\F"},
        {"..\\f", "..\\F"},
        {"dir\\", "DIR\\"},
        {"\xe9t\xe9.txt", "\xe9T\xe9.TXT"}, // only ASCII letters change case
    };
    // A "." piece is kept, a ".." removes the piece before it, a leading ".." stays, and a
    // trailing separator survives.
    for (auto& c : cases)
        EXPECT_EQ(PakInterface::NormalizeName(c.in), c.out) << c.in;
}

TEST(PakNormalize, AbsoluteNameUnderWorkingFolderBecomesRelative)
{
    char cwd[PATH_MAX];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    // A name under the working folder loses that prefix, with or without a drive letter in front,
    // while any other absolute name keeps its leading backslash.
    EXPECT_EQ(PakInterface::NormalizeName(std::string(cwd) + "/Images/a.png"), "IMAGES\\A.PNG");
    EXPECT_EQ(PakInterface::NormalizeName(std::string("C:") + cwd + "\\x.txt"), "X.TXT");
    EXPECT_EQ(PakInterface::NormalizeName("/elsewhere/x.txt"), "\\ELSEWHERE\\X.TXT");
}

TEST_F(PakFixture, ReadsEntriesByAnySpellingOfTheirName)
{
    std::string pakPath =
        Add("main.pak", ArchiveBytes({{"images\\Foo.txt", "hello"}, {"B.bin", std::string("\0\x01\xff", 3), 42}}));
    ASSERT_TRUE(pak.AddArchive(pakPath));
    // Mixed case, forward slashes, doubled separators and an "x\.." detour all reach the same
    // entry.
    for (const char* name : {"images/foo.TXT", "IMAGES\\FOO.TXT", "images//Foo.txt", "x\\..\\images\\foo.txt"}) {
        PakFileHandle* h = pak.Open(name, "rb");
        ASSERT_NE(h, nullptr) << name;
        EXPECT_EQ(ReadAll(pak, h), "hello");
        pak.Close(h);
    }
    // Mode letters are read without regard to case.
    PakFileHandle* h = pak.Open("b.bin", "RT");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ReadAll(pak, h), std::string("\0\x01\xff", 3));
    pak.Close(h);
    // The entry map is keyed by the normalized name, and the time field comes through as stored.
    EXPECT_EQ(pak.GetEntries().at("B.BIN").mFileTime, 42u);
    // The archive itself is readable as a file, descrambled.
    h = pak.Open(pakPath.c_str(), "rb");
    ASSERT_NE(h, nullptr);
    uint32_t magic = 0;
    EXPECT_EQ(pak.Read(&magic, 4, 1, h), 1u);
    EXPECT_EQ(magic, kPakMagic);
    pak.Close(h);
}

TEST_F(PakFixture, LaterRecordWinsWithinAndAcrossArchives)
{
    // The second record for x.txt replaces the first, and Y.txt in b.pak later replaces a.pak's
    // y.txt.
    ASSERT_TRUE(pak.AddArchive(Add("a.pak", ArchiveBytes({{"x.txt", "first"}, {"X.TXT", "second"}, {"y.txt", "y1"}}))));
    PakFileHandle* h = pak.Open("x.txt", "r");
    EXPECT_EQ(ReadAll(pak, h), "second");
    pak.Close(h);
    ASSERT_TRUE(pak.AddArchive(Add("b.pak", ArchiveBytes({{"Y.txt", "y2"}}))));
    h = pak.Open("y.txt", "r");
    EXPECT_EQ(ReadAll(pak, h), "y2");
    pak.Close(h);
}

TEST_F(PakFixture, LooseFilesServeWhatTheArchiveLacksAndEveryWriteMode)
{
    ASSERT_TRUE(pak.AddArchive(Add("main.pak", ArchiveBytes({{"cfg.txt", "archived"}}))));
    dir.Write("cfg.txt", "loose");
    dir.Write("Only.Txt", "on disk");
    // Relative loose names resolve against the working folder, hence the chdir here and the one
    // back to "/" at the end.
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    PakFileHandle* h = pak.Open("ONLY.TXT", "rb"); // case-insensitive loose fallback
    ASSERT_NE(h, nullptr);
    // A null mEntry marks a handle served from disk, not from an archive.
    EXPECT_EQ(h->mEntry, nullptr);
    EXPECT_EQ(ReadAll(pak, h), "on disk");
    pak.Close(h);
    // For reading, an archive entry wins over a loose file of the same name.
    h = pak.Open((dir.Path() + "/cfg.txt").c_str(), "rb"); // absolute under the working folder
    EXPECT_EQ(ReadAll(pak, h), "archived");
    pak.Close(h);
    // Append and update modes go to the loose file even when the archive holds the name.
    for (const char* mode : {"ab", "r+"}) {
        h = pak.Open("cfg.txt", mode);
        ASSERT_NE(h, nullptr) << mode;
        EXPECT_EQ(h->mEntry, nullptr) << mode;
        pak.Close(h);
    }
    EXPECT_EQ(pak.Open("missing.txt", "rb"), nullptr);
    ASSERT_EQ(::chdir("/"), 0);
}

// A FIFO at a loose file's name (no one at the other end) is refused in every mode, at once.
TEST_F(PakFixture, LooseFifoIsRefusedWithoutWaiting)
{
    qvtest::MakeFifo(dir.File("fifo"));
    // The lambda returns 7 only if no mode opened the FIFO and 1 if one did, so an open that
    // blocks shows as the timeout value instead.
    const int refused = qvtest::RunWithin(10, [&] {
        for (const char* mode : {"rb", "r+", "ab", "w"}) {
            if (PakFileHandle* h = pak.Open(dir.File("fifo").c_str(), mode)) {
                pak.Close(h);
                return 1;
            }
        }
        return 7;
    });
    EXPECT_EQ(refused, 7) << "-1: an open waited for the other end";
}

TEST_F(PakFixture, SeekTellAndReadStayInsideTheEntry)
{
    ASSERT_TRUE(pak.AddArchive(Add("main.pak", ArchiveBytes({{"d", "0123456789ABCDEFGHIJ"}, {"e", "next"}}))));
    PakFileHandle* h = pak.Open("d", "rb");
    // Seeks work in entry offsets: SEEK_END lands on 20, a negative target clamps to 0, and one
    // past the end clamps to 20.
    EXPECT_EQ(pak.Seek(h, 0, SEEK_END), 0);
    EXPECT_EQ(pak.Tell(h), 20);
    EXPECT_NE(pak.AtEnd(h), 0);
    pak.Seek(h, -5, SEEK_SET);
    EXPECT_EQ(pak.Tell(h), 0);
    pak.Seek(h, 100, SEEK_CUR);
    EXPECT_EQ(pak.Tell(h), 20);
    pak.Seek(h, 11, SEEK_SET);
    char buf[40] = {};
    EXPECT_EQ(pak.Read(buf, 4, 10, h), 2u); // 9 bytes left: copied, two whole elements
    EXPECT_STREQ(buf, "BCDEFGHIJ");
    EXPECT_EQ(pak.GetChar(h), -1);
    pak.Seek(h, 3, SEEK_SET);
    // An element size of zero reads nothing.
    EXPECT_EQ(pak.Read(buf, 0, 10, h), 0u);
    // From offset 3, the 17 bytes left hold one 10-byte element and the read moves to 20. The
    // unget therefore steps back to 19, and the next character is the entry's own 'J', not the 'z'
    // passed in.
    EXPECT_EQ(pak.Read(buf, 10, SIZE_MAX, h), 1u); // no overflow in size x count
    EXPECT_EQ(pak.UngetChar('z', h), 'z');
    EXPECT_EQ(pak.Tell(h), 19);
    EXPECT_EQ(pak.GetChar(h), 'J');
    pak.Close(h);
}

TEST_F(PakFixture, CarriageReturnsAreDroppedByCharacterAndLineReads)
{
    ASSERT_TRUE(pak.AddArchive(Add("main.pak", ArchiveBytes({{"c", "\r\nA"}, {"l", "ab\r\ncd"}}))));
    PakFileHandle* h = pak.Open("c", "rb");
    // Carriage returns in an archive entry are skipped even in binary mode, so "\r\nA" reads as
    // 10, then 65, then end.
    EXPECT_EQ(pak.GetChar(h), 10);
    EXPECT_EQ(pak.GetChar(h), 65);
    EXPECT_EQ(pak.GetChar(h), -1);
    pak.Close(h);
    h = pak.Open("l", "r");
    char line[16];
    ASSERT_NE(pak.GetLine(line, sizeof line, h), nullptr);
    EXPECT_STREQ(line, "ab\n");
    ASSERT_NE(pak.GetLine(line, sizeof line, h), nullptr);
    EXPECT_STREQ(line, "cd");
    // The last line has no newline to keep, and once nothing is left GetLine returns null.
    EXPECT_EQ(pak.GetLine(line, sizeof line, h), nullptr);
    pak.Close(h);
    // A loose file opened in text mode reads like the archived one; in binary mode it is raw.
    std::string loose = Add("l.txt", "ab\r\ncd");
    h = pak.Open(loose.c_str(), "r");
    ASSERT_NE(pak.GetLine(line, sizeof line, h), nullptr);
    EXPECT_STREQ(line, "ab\n");
    pak.Close(h);
    h = pak.Open(loose.c_str(), "rb");
    EXPECT_EQ(pak.GetChar(h), 'a');
    EXPECT_EQ(pak.GetChar(h), 'b');
    EXPECT_EQ(pak.GetChar(h), '\r');
    pak.Close(h);
}

TEST_F(PakFixture, RefusesBadHeadersAndDirectoriesThatDoNotFit)
{
    std::string good = ArchiveBytes({{"f.txt", "abcdef"}});
    std::string badLen = good;
    // Offset 15 is the first byte of f.txt's size field (8 header bytes, 1 flag, 1 length, 5
    // name). XOR on the scrambled byte flips the same bit in the plain value, so 6 becomes 22
    // while only 6 data bytes exist.
    badLen[8 + 1 + 1 + 5] ^= 0x10; // size field claims more than the file holds
    // "no end record" keeps 27 bytes, one complete directory record with no 0x80 after it, and
    // "name cut" stops three letters into the name.
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"magic", ArchiveBytes({{"f.txt", "x"}}, 0xBAC04AC1)},
        {"version", ArchiveBytes({{"f.txt", "x"}}, kPakMagic, 1)},
        {"no end record", good.substr(0, 8 + 1 + 1 + 5 + 12)},
        {"name cut", good.substr(0, 8 + 1 + 1 + 3)},
        {"data cut", good.substr(0, good.size() - 1)},
        {"size past end", badLen},
        {"empty", ""},
        {"short header", good.substr(0, 6)},
        // A NUL would cut the name where C strings end, other control bytes mislead a listing.
        {"NUL in a name", ArchiveBytes({{"ok.txt", "1"}, {std::string("secret.txt\0", 11), "x"}})},
        {"line feed in a name", ArchiveBytes({{"a\nb", "x"}})},
        {"escape in a name", ArchiveBytes({{"\x1B[2J", "x"}})},
        {"DEL in a name", ArchiveBytes({{"a\x7F", "x"}})},
    };
    for (auto& c : cases) {
        PakInterface p;
        dir.Write("bad.pak", c.bytes);
        // A bad archive adds no entries at all, not even ok.txt, which comes before the bad name.
        EXPECT_FALSE(p.AddArchive(dir.File("bad.pak"))) << c.what;
        EXPECT_TRUE(p.GetEntries().empty()) << c.what;
    }
    EXPECT_FALSE(pak.AddArchive(dir.File("none.pak")));
    dir.Write("good.pak", good);
    EXPECT_TRUE(pak.AddArchive(dir.File("good.pak")));
    dir.Write("accents.pak", ArchiveBytes({{"caf\xE9 \x80.txt", "x"}})); // code-page letters are names
    EXPECT_TRUE(pak.AddArchive(dir.File("accents.pak")));
}

// The archive shortened under a running game: what lies past the new end is a read error, what
// lies before it still reads; never a signal.
TEST_F(PakFixture, ArchiveCutShortWhileOpenGivesReadErrors)
{
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += char('a' + i % 26);
    const std::string bytes = ArchiveBytes({{"first.txt", "first entry"}, {"big.bin", big}});
    ASSERT_TRUE(pak.AddArchive(Add("main.pak", bytes)));
    PakFileHandle* open = pak.Open("big.bin", "rb");
    char head[5];
    ASSERT_EQ(pak.Read(head, 1, sizeof head, open), sizeof head);
    EXPECT_EQ(std::string(head, 5), "abcde");
    EXPECT_EQ(pak.GetChar(open), 'f');

    // Cut inside big.bin, past its first 100 bytes.
    const size_t keep = bytes.size() - big.size() + 100;
    // The entry data come last in the file, so keep holds the header, the directory, the first
    // entry and exactly the first 100 bytes of big.bin.
    ASSERT_EQ(::truncate(dir.File("main.pak").c_str(), off_t(keep)), 0);
    std::vector<char> rest(big.size());
    // Six bytes were already read, so 94 of the 100 left before the cut come back, and the next
    // read gives 0.
    EXPECT_EQ(pak.Read(rest.data(), 1, rest.size(), open), 100u - 6u);
    EXPECT_EQ(pak.Read(rest.data(), 1, rest.size(), open), 0u);
    pak.Seek(open, 5000, SEEK_SET);
    EXPECT_EQ(pak.GetChar(open), -1);
    char line[64];
    EXPECT_EQ(pak.GetLine(line, sizeof line, open), nullptr);
    pak.Close(open);

    PakFileHandle* again = pak.Open("big.bin", "rb");
    // A fresh handle starts at offset 0 and gets all 100 surviving bytes.
    EXPECT_EQ(pak.Read(rest.data(), 1, rest.size(), again), 100u);
    pak.Close(again);
    PakFileHandle* first = pak.Open("FIRST.TXT", "rb");
    EXPECT_EQ(ReadAll(pak, first), "first entry");
    pak.Close(first);
    // Everything gone: even the directory's own bytes.
    ASSERT_EQ(::truncate(dir.File("main.pak").c_str(), 0), 0);
    first = pak.Open("first.txt", "rb");
    EXPECT_EQ(pak.GetChar(first), -1);
    EXPECT_EQ(ReadAll(pak, first), "");
    pak.Close(first);
}

TEST_F(PakFixture, WriterProducesTheSameBytes)
{
    PakWriter w;
    ASSERT_TRUE(w.Add("images\\Foo.txt", "hello", 7));
    ASSERT_TRUE(w.Add("b", "xy"));
    // The name length is one byte, so a 256-character name cannot be stored. NUL and tab are
    // refused like the control bytes the reader rejects.
    EXPECT_FALSE(w.Add(std::string(256, 'n'), "x"));
    EXPECT_FALSE(w.Add(std::string("a\0b", 3), "x"));
    EXPECT_FALSE(w.Add("tab\there", "x"));
    // The writer sets no flag bits, so the expected bytes use 0 as the flag.
    std::string expect = ArchiveBytes({{"images\\Foo.txt", "hello", 7}, {"b", "xy"}}, kPakMagic, 0, 0);
    EXPECT_EQ(w.Build(), expect);
    ASSERT_TRUE(w.Write(dir.File("w.pak")));
    EXPECT_EQ(dir.Read("w.pak"), expect);
}

TEST_F(PakFixture, FindListsMatchingArchiveEntriesThenDiskFiles)
{
    ASSERT_TRUE(pak.AddArchive(
        Add("main.pak", ArchiveBytes({{"img\\a.png", "1"}, {"img\\b.jpg", "22"}, {"img\\c.png", "333"}}))));
    PakFindData fd;
    // The pattern is normalized like a name. Matches give only the last piece, in upper case and
    // in entry order, with the entry's size.
    PakFindHandle* fh = pak.FindFirst("img/*.png", &fd);
    ASSERT_NE(fh, nullptr);
    EXPECT_STREQ(fd.mFileName, "A.PNG");
    ASSERT_EQ(pak.FindNext(fh, &fd), 1);
    EXPECT_STREQ(fd.mFileName, "C.PNG");
    EXPECT_EQ(fd.mSize, 3u);
    // FindNext gives 0 once nothing is left, and FindEnd gives 1.
    EXPECT_EQ(pak.FindNext(fh, &fd), 0);
    EXPECT_EQ(pak.FindEnd(fh), 1);

    dir.Write("Disk.PNG", "x");
    fh = pak.FindFirst((dir.Path() + "/*.png").c_str(), &fd);
    ASSERT_NE(fh, nullptr);
    // Files found on disk keep the spelling they have there.
    EXPECT_STREQ(fd.mFileName, "Disk.PNG");
    pak.FindEnd(fh);
    EXPECT_EQ(pak.FindFirst("nothing\\*.zzz", &fd), nullptr);
}

TEST(PakFile, ProcessFunctionsGoThroughThePublishedInstance)
{
    qvtest::TempDir dir;
    ASSERT_NE(GetSharedPakInterface(), nullptr);
    EXPECT_EQ(GetSharedPakInterface(), gPakInterface);
    dir.Write("g.pak", ArchiveBytes({{"pakfile-test\\g.txt", "global\r\n"}}));
    ASSERT_TRUE(gPakInterface->AddArchive(dir.File("g.pak")));
    // The PakF functions go to gPakInterface, so the archive added to it above is found.
    PakFileHandle* h = PakFOpen("PAKFILE-TEST/G.TXT", "r");
    ASSERT_NE(h, nullptr);
    char b[3] = {};
    EXPECT_EQ(PakFRead(b, 1, 2, h), 2u);
    EXPECT_EQ(PakFGetc(h), 'o');
    EXPECT_EQ(PakUngetc('o', h), 'o');
    // The unget puts back the 'o' just read, leaving offset 2.
    EXPECT_EQ(PakFTell(h), 2);
    EXPECT_EQ(PakFSeek(h, 0, SEEK_END), 0);
    // The length is 8 because the size counts "\r\n" as stored, even though character reads skip
    // the carriage return.
    EXPECT_EQ(PakFTell(h), 8);
    EXPECT_NE(PakFEof(h), 0);
    EXPECT_EQ(PakFClose(h), 0);
    // A second instance does not replace the published one.
    PakInterface other;
    EXPECT_EQ(GetSharedPakInterface(), gPakInterface);
}
