/*
 * Tests the player record: its starting values, the bookkeeping of coins, gifts and bought
 * amulets, and the exact bytes Save writes under the user folder. It also covers how Load refuses
 * bad names, damaged files and out-of-range values while leaving the record as it was. The
 * expected files are assembled with ArchiveBytes field by field in save order, so they must follow
 * any change to the record's layout.
 */
#include "game/progression/CPlayer.h"

#include "common/ArchiveBytes.h"
#include "game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Collects the bought amulets in the order EnumAmulets and GetAmulet report them.
std::vector<int32_t> Amulets(const kx::CPlayer& p)
{
    std::vector<int32_t> a;
    for (unsigned i = 0; i < p.EnumAmulets(); ++i)
        a.push_back(p.GetAmulet(i));
    return a;
}

TEST(Player, NewPlayer)
{
    kx::CPlayer p;
    EXPECT_EQ(p.GetLives(), 3);
    EXPECT_EQ(p.GetLevel(), 1);
    EXPECT_EQ(p.GetCoins(), 0);
    EXPECT_EQ(p.GetGiftCount(kx::CPlayer::gift_lotus), 2);
    EXPECT_EQ(p.GetGiftCount(kx::CPlayer::gift_food), 1);
    EXPECT_EQ(p.GetGiftCount(kx::CPlayer::gift_aroma), 0);
    // A new player owns amulets 0, 1 and 2. Reading past the end gives -1, and no amulet has been
    // added yet, so the last added is -1.
    EXPECT_EQ(Amulets(p), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(p.GetAmulet(3), -1);
    EXPECT_EQ(p.LastAddedAmulet(), -1);
}

TEST(Player, CoinsGiftsAndAmulets)
{
    kx::CPlayer p;
    // AddCoins may take the balance below zero. The overall total grows only by positive
    // additions: -5 is ignored and +10 counted, and SetCoins never touches it.
    p.SetCoins(3);
    p.AddCoins(-5);
    EXPECT_EQ(p.GetCoins(), -2);
    EXPECT_EQ(p.GetOverallCoins(), 0);
    p.AddCoins(10);
    EXPECT_EQ(p.GetCoins(), 8);
    EXPECT_EQ(p.GetOverallCoins(), 10);
    p.SetCoins(100);
    EXPECT_EQ(p.GetOverallCoins(), 10);

    // Indexes past the three gifts, including the unsigned wrap of -1, read as 0. Setting one must
    // not throw.
    EXPECT_EQ(p.GetGiftCount(3), 0);
    EXPECT_EQ(p.GetGiftCount(static_cast<unsigned>(-1)), 0);
    p.SetGiftCount(3, 5);
    p.SetGiftCount(kx::CPlayer::gift_aroma, 7);
    EXPECT_EQ(p.GetGiftCount(kx::CPlayer::gift_aroma), 7);

    // Bought amulets stay sorted without duplicates, so 9, 4, 9 gives 0, 1, 2, 4, 9. A repeated
    // add still becomes the last added.
    p.AddAmulet(9);
    p.AddAmulet(4);
    p.AddAmulet(9);
    EXPECT_EQ(Amulets(p), (std::vector<int32_t>{0, 1, 2, 4, 9}));
    EXPECT_EQ(p.LastAddedAmulet(), 9);
    EXPECT_TRUE(p.IsBoughtAmulet(4));
    // Adding -1 adds nothing to the list but resets the last added to -1.
    p.AddAmulet(-1);
    EXPECT_EQ(p.EnumAmulets(), 5u);
    EXPECT_EQ(p.LastAddedAmulet(), -1);
    EXPECT_FALSE(p.IsBoughtAmulet(-1));

    // Satisfaction from each level is summed.
    p.AddLevelSatisfaction(1.5f);
    p.AddLevelSatisfaction(2.25f);
    EXPECT_EQ(p.GetOverallSatisfaction(), 3.75f);
}

TEST(Player, FileHoldsTheRecordInTheSaveFormat)
{
    qvtest::GameFolders folders;
    kx::CPlayer p;
    p.SetLives(2);
    p.SetLevel(7);
    p.SetGlobalScore(12345);
    p.AddCoins(40);
    p.AddCoins(-15);
    p.SetGiftCount(kx::CPlayer::gift_food, 6);
    p.AddAmulet(5);
    p.AddLevelSatisfaction(0.5f);
    // The name is taken relative to the per-user folder, which the test folders map to user/.
    p.Save("player1.dat");

    qvtest::ArchiveBytes expect = qvtest::ArchiveBytes::Header();
    // Coins are 40 - 15 = 25, while the overall total is 40 because only the positive addition
    // counts.
    expect.cls(true).i32(0);                   // the player: class info, object id 0
    expect.i32(2).i32(7).i32(12345).i32(25);   // lives, level, score, coins
    // The gift counts are 2 for lotus, the 6 set for food, and 0 for aroma.
    expect.i32(3).i32(2).i32(6).i32(0);        // gift counts: count 3 and the values
    expect.i32(4).i32(0).i32(1).i32(2).i32(5); // bought amulets: count and values
    expect.i32(5).f32(0.5f).i32(40);           // last added, satisfaction, overall coins
    EXPECT_EQ(folders.Read("user/player1.dat"), expect.s);

    kx::CPlayer back;
    back.Load("player1.dat");
    EXPECT_EQ(back.GetCoins(), 25);
    EXPECT_EQ(back.GetOverallCoins(), 40);
    EXPECT_EQ(Amulets(back), (std::vector<int32_t>{0, 1, 2, 5}));
    EXPECT_EQ(back.LastAddedAmulet(), 5);
    EXPECT_EQ(back.GetGiftCount(kx::CPlayer::gift_food), 6);
}

TEST(Player, RefusedNamesAndDamagedFilesLeaveTheRecord)
{
    qvtest::GameFolders folders;
    kx::CPlayer p;
    // Names that climb out, are absolute, or are empty throw on both save and load, before any
    // file is touched.
    for (const char* name : {"../outside", "/tmp/p", "saves\\..\\..\\p", ""}) {
        EXPECT_THROW(p.Save(name), std::runtime_error) << name;
        EXPECT_THROW(p.Load(name), std::runtime_error) << name;
    }
    EXPECT_FALSE(folders.Exists("outside"));

    kx::CPlayer other;
    other.SetLevel(9);
    other.Save("p.dat");
    std::string bytes = folders.Read("user/p.dat");
    folders.Write("user/cut.dat", bytes.substr(0, bytes.size() - 3));
    // This count claims nine gift values where three stand, so the reader takes the later fields
    // as gifts. Either way the load must throw.
    bytes[35 + 2 + 4 + 16] = 9; // the gift array's count, after header, class info, id and four ints
    folders.Write("user/array.dat", bytes);

    // The level is set to 4 so each failed load can be seen to leave the record as it was.
    p.SetLevel(4);
    for (const char* name : {"cut.dat", "array.dat"}) {
        EXPECT_THROW(p.Load(name), std::exception) << name;
        EXPECT_EQ(p.GetLevel(), 4) << name;
    }
    // A missing file is not an error and leaves the record alone.
    p.Load("missing.dat"); // nothing to read: nothing happens
    EXPECT_EQ(p.GetLevel(), 4);
}

// A player record from a file may hold only what a game can reach: a level from 1, no negative
// count. Anything else refuses the file with the value named, and the record stays as it was.
TEST(Player, ValuesOutOfRangeRefuseTheFile)
{
    qvtest::GameFolders folders;
    struct Fields {
        // These defaults form a record that loads, so each case below breaks exactly one field.
        int32_t lives = 3, level = 1, score = 0, coins = 0, gift = 0, amulet = 0, last = -1;
        float satisfaction = 0;
        int32_t overall = 0;
    };
    auto file = [](const Fields& f) {
        qvtest::ArchiveBytes b = qvtest::ArchiveBytes::Header();
        b.cls(true).i32(0).i32(f.lives).i32(f.level).i32(f.score).i32(f.coins);
        // The gift array is always three long with only the first value varied, followed by one
        // bought amulet.
        b.i32(3).i32(f.gift).i32(0).i32(0);
        b.i32(1).i32(f.amulet);
        b.i32(f.last).f32(f.satisfaction).i32(f.overall);
        return b.s;
    };
    struct Case {
        const char* what;
        Fields fields;
    } refused[] = {
        {"level",
         [] {
             Fields f;
             f.level = 0;
             return f;
         }()},
        {"level",
         [] {
             Fields f;
             f.level = INT32_MIN;
             return f;
         }()},
        {"level",
         [] {
             Fields f;
             f.level = kx::CPlayer::kMaxLevel + 1;
             return f;
         }()},
        {"lives",
         [] {
             Fields f;
             f.lives = -1;
             return f;
         }()},
        {"lives",
         [] {
             Fields f;
             f.lives = INT32_MAX;
             return f;
         }()},
        {"score",
         [] {
             Fields f;
             f.score = -1;
             return f;
         }()},
        {"coins",
         [] {
             Fields f;
             f.coins = -1;
             return f;
         }()},
        {"gift count",
         [] {
             Fields f;
             f.gift = -1;
             return f;
         }()},
        {"amulet",
         [] {
             Fields f;
             f.amulet = -3;
             return f;
         }()},
        {"last amulet",
         [] {
             Fields f;
             f.last = -2;
             return f;
         }()},
        {"overall coins",
         [] {
             Fields f;
             f.overall = -1;
             return f;
         }()},
        {"satisfaction",
         [] {
             Fields f;
             f.satisfaction = std::numeric_limits<float>::quiet_NaN();
             return f;
         }()},
    };
    kx::CPlayer p;
    p.SetLevel(4);
    // Each file must fail with a std::runtime_error whose text names the bad field, and the level
    // stays 4. The whole file is checked before anything is assigned.
    for (const Case& c : refused) {
        folders.Write("user/bad.dat", file(c.fields));
        try {
            p.Load("bad.dat");
            ADD_FAILURE() << c.what << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
        EXPECT_EQ(p.GetLevel(), 4) << c.what;
    }
    // The limits themselves are accepted: the highest level, no lives left, and the largest coin
    // count.
    Fields edge;
    edge.level = kx::CPlayer::kMaxLevel;
    edge.lives = 0;
    edge.coins = INT32_MAX;
    folders.Write("user/edge.dat", file(edge));
    p.Load("edge.dat");
    EXPECT_EQ(p.GetLevel(), kx::CPlayer::kMaxLevel);
    EXPECT_EQ(p.GetLives(), 0);
}

} // namespace
