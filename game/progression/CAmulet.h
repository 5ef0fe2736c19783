#pragma once
// One entry of the amulet catalogue ("properties/amulets.xml"): what it costs in the shop, the
// score that charges it fully, what it is worth in coins, its name and picture. The catalogue
// maps amulet numbers (row positions, from 0) to entries; it is filled by LoadAmulets and lives
// for the whole run. The player records bought amulets by number (CPlayer).
#include "framework/serialization/ExportKeys.h"

#include <cstdint>
#include <map>
#include <string>

namespace kx {

class CAmulet {
public:
    using Catalogue = std::map<int32_t, CAmulet>;

    // The empty amulet: price, values 0 and no name or picture.
    CAmulet() = default;
    // A copy of the catalogue entry; a number that is not in the catalogue raises
    // std::out_of_range naming the number and the catalogue's range.
    explicit CAmulet(int32_t number);
    CAmulet(int32_t price, int32_t scoreValue, int32_t coinsValue, const std::string& name, const std::string& image);

    int32_t GetPrice() const { return mPrice; }
    int32_t GetScoreValue() const { return mScoreValue; }
    int32_t GetCoinsValue() const { return mCoinsValue; }
    const std::string& GetAmuletName() const { return mName; }
    const std::string& GetImage() const { return mImage; }

    // Reads "properties/amulets.xml" into the catalogue. Rows already numbered stay as they are
    // ("Duplicates in amulets.xml!" is shown once); a file that cannot be read is reported in a
    // box and changes nothing.
    static void LoadAmulets();
    static void LoadAmuletsFrom(const std::string& path);
    static const Catalogue& GetCatalogue();
    // Tests start from an empty catalogue.
    static void ResetCatalogue();

    bool operator==(const CAmulet& o) const
    {
        return mPrice == o.mPrice && mScoreValue == o.mScoreValue && mCoinsValue == o.mCoinsValue && mName == o.mName &&
            mImage == o.mImage;
    }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    int32_t mPrice = 0;
    int32_t mScoreValue = 0;
    int32_t mCoinsValue = 0;
    std::string mName;
    std::string mImage;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CAmulet, "kx::CAmulet")
