#pragma once
// One player's progress through a game: lives, level, score, coins, gift stock, bought amulets
// and the satisfaction gathered over the levels. The program only keeps and stores the record;
// every rule about the values lives in the scripts. It travels inside the game save and can be
// written to a file of its own.
#include "framework/serialization/ExportKeys.h"

#include <boost/serialization/tracking.hpp>

#include <cstdint>
#include <set>
#include <string>

namespace kx {

class CPlayer {
public:
    enum GiftKind : int32_t { gift_lotus = 0, gift_food = 1, gift_aroma = 2 };
    static constexpr unsigned kGiftKinds = 3;

    // Three lives, level 1, gifts 2, 1, 0, amulets 0, 1 and 2 owned, no amulet "last added".
    CPlayer();

    int32_t GetLives() const { return mLives; }
    void SetLives(int32_t lives) { mLives = lives; }
    int32_t GetLevel() const { return mLevel; }
    void SetLevel(int32_t level) { mLevel = level; }
    int32_t GetGlobalScore() const { return mGlobalScore; }
    void SetGlobalScore(int32_t score) { mGlobalScore = score; }
    int32_t GetCoins() const { return mCoins; }
    // Overall coins are left alone.
    void SetCoins(int32_t coins) { mCoins = coins; }
    // Either sign; only a positive amount also counts toward the overall coins.
    void AddCoins(int32_t amount);

    // 0 for a kind of 3 or more (a negative kind from a script arrives as a large one).
    int32_t GetGiftCount(unsigned kind) const;
    void SetGiftCount(unsigned kind, int32_t count);

    unsigned EnumAmulets() const { return static_cast<unsigned>(mBoughtAmulets.size()); }
    // The amulet number at that position in ascending order; -1 past the end.
    int32_t GetAmulet(unsigned index) const;
    int32_t LastAddedAmulet() const { return mLastAddedAmulet; }
    // Always becomes the last added amulet; only a number of 0 or more is bought.
    void AddAmulet(int32_t amulet);
    bool IsBoughtAmulet(int32_t amulet) const { return mBoughtAmulets.count(amulet) != 0; }

    void AddLevelSatisfaction(float value) { mOverallSatisfaction += value; }
    float GetOverallSatisfaction() const { return mOverallSatisfaction; }
    int32_t GetOverallCoins() const { return mOverallCoins; }

    // What a record read from a file may hold; anything else refuses the file (the level starts
    // at 1, and no count is negative).
    static constexpr int32_t kMaxLevel = 9999;
    static constexpr int32_t kMaxLives = 9999;
    static constexpr int32_t kMaxGifts = 9999;

    // The record as the only item of a file named relative to the per-user folder. Refused
    // names, write failures and values out of range throw std::runtime_error; archive errors
    // propagate. A failed Load leaves the record as it was.
    void Save(const std::string& fileName) const;
    void Load(const std::string& fileName);

    template <class Archive> void serialize(Archive& ar, unsigned version);

private:
    // Throws std::runtime_error naming the first value out of range.
    void CheckRead() const;

    int32_t mLives = 3;
    int32_t mLevel = 1;
    int32_t mGlobalScore = 0;
    int32_t mCoins = 0;
    float mOverallSatisfaction = 0.0f;
    int32_t mOverallCoins = 0;
    int32_t mGiftCounts[kGiftKinds] = {2, 1, 0};
    std::set<int32_t> mBoughtAmulets;
    int32_t mLastAddedAmulet = -1;
};

} // namespace kx

// Player records carry object ids in save files wherever they appear.
BOOST_CLASS_TRACKING(kx::CPlayer, boost::serialization::track_always)
ZR_SERIALIZATION_EXPORT_KEY(kx::CPlayer, "kx::CPlayer")
