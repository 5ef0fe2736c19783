/*
 * Implements the player record's own changes, its range check on reading and its file storage.
 * Save and Load first turn the file name into a per-user path through PlayerFilePath, then write
 * or read the record as the archive's only item. Every read runs through serialize, which calls
 * CheckRead once all fields are in, so a value out of range throws before the record is used. Load
 * reads into a separate default record and copies it over only on success.
 */
#include "game/progression/CPlayer.h"

#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/ArchiveFile.h"
#include "game/core/UserFiles.h"

#include <boost/serialization/set.hpp>

#include <cmath>
#include <iterator>
#include <stdexcept>

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CPlayer)

namespace kx {
namespace {

// Throws as soon as UserFilePath refuses the name, so neither Save nor Load goes on with it.
std::string PlayerFilePath(const std::string& fileName)
{
    std::string path;
    if (!UserFilePath(fileName, path))
        throw std::runtime_error("Player file name refused: \"" + fileName + "\"");
    return path;
}

} // namespace

// AddAmulet marks each amulet as the last added, so the loop leaves 2 there; resetting to -1
// afterwards gives a new record no last added amulet.
CPlayer::CPlayer()
{
    for (int32_t amulet : {0, 1, 2})
        AddAmulet(amulet);
    mLastAddedAmulet = -1;
}

void CPlayer::AddCoins(int32_t amount)
{
    // Wrapping as the 32-bit counts of the save format do, never overflowing.
    mCoins = static_cast<int32_t>(static_cast<uint32_t>(mCoins) + static_cast<uint32_t>(amount));
    // Spending lowers only mCoins: with 5 coins, AddCoins(-3) leaves 2 coins and the overall coins
    // unchanged.
    if (amount > 0)
        mOverallCoins = static_cast<int32_t>(static_cast<uint32_t>(mOverallCoins) + static_cast<uint32_t>(amount));
}

int32_t CPlayer::GetGiftCount(unsigned kind) const
{
    return kind < kGiftKinds ? mGiftCounts[kind] : 0;
}

void CPlayer::SetGiftCount(unsigned kind, int32_t count)
{
    if (kind < kGiftKinds)
        mGiftCounts[kind] = count;
}

int32_t CPlayer::GetAmulet(unsigned index) const
{
    if (index >= mBoughtAmulets.size())
        return -1;
    // A std::set iterates in ascending order, so this walks index steps; with amulets {0, 1, 2,
    // 5}, index 3 gives 5.
    return *std::next(mBoughtAmulets.begin(), index);
}

void CPlayer::AddAmulet(int32_t amulet)
{
    // Recorded before the sign test, so AddAmulet(-1) clears the last added amulet without buying
    // anything.
    mLastAddedAmulet = amulet;
    if (amulet >= 0)
        mBoughtAmulets.insert(amulet);
}

template <class Archive> void CPlayer::serialize(Archive& ar, unsigned)
{
    // The archive reads fields back in the order they were written, so this order is the stored
    // layout.
    ar& mLives& mLevel& mGlobalScore& mCoins;
    ar& mGiftCounts;
    ar& mBoughtAmulets;
    ar& mLastAddedAmulet& mOverallSatisfaction& mOverallCoins;
    // Runs on every load, including a record read inside a larger save, so one bad value refuses
    // the whole read.
    if constexpr (Archive::is_loading::value)
        CheckRead();
}

void CPlayer::CheckRead() const
{
    auto check = [](bool good, const char* what, int64_t value) {
        if (!good)
            throw std::runtime_error(std::string("the player's ") + what + " (" + std::to_string(value) +
                                     ") is out of range");
    };
    check(mLevel >= 1 && mLevel <= kMaxLevel, "level", mLevel);
    check(mLives >= 0 && mLives <= kMaxLives, "lives", mLives);
    check(mGlobalScore >= 0, "score", mGlobalScore);
    check(mCoins >= 0, "coins", mCoins);
    check(mOverallCoins >= 0, "overall coins", mOverallCoins);
    for (int32_t gifts : mGiftCounts)
        check(gifts >= 0 && gifts <= kMaxGifts, "gift count", gifts);
    // The set is ascending, so checking its first element covers every amulet.
    if (!mBoughtAmulets.empty())
        check(*mBoughtAmulets.begin() >= 0, "amulet", *mBoughtAmulets.begin());
    check(mLastAddedAmulet >= -1, "last amulet", mLastAddedAmulet);
    // Both NaN and infinity are refused.
    if (!std::isfinite(mOverallSatisfaction))
        throw std::runtime_error("the player's overall satisfaction is not a number");
}

// Instantiated here for the two save archive types because the template body lives only in this
// file.
template void CPlayer::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CPlayer::serialize(zr::serialization::CSaveIArchive&, unsigned);

void CPlayer::Save(const std::string& fileName) const
{
    const std::string path = PlayerFilePath(fileName);
    if (!zr::serialization::WriteArchiveFile(
            path, [this](zr::serialization::CSaveOArchive& ar) { ar << *this; }, SaveGroupFor(path)))
        throw std::runtime_error("Cannot write the player file \"" + fileName + "\"");
}

void CPlayer::Load(const std::string& fileName)
{
    const std::string path = PlayerFilePath(fileName);
    CPlayer loaded;
    // Assigning only after a successful read keeps *this unchanged when ReadArchiveFile reports
    // failure or CheckRead throws.
    if (zr::serialization::ReadArchiveFile(path, [&loaded](zr::serialization::CSaveIArchive& ar) { ar >> loaded; }))
        *this = loaded;
}

} // namespace kx
