/*
 * Keeps the amulet catalogue in a function-local static map and builds CAmulet values from it.
 * LoadAmuletsFrom stores each "amulet" row under its row position, so numbers follow the file's
 * order rather than any attribute. The number constructor copies an entry out by that number.
 * serialize writes the amulet's own fields, so a loaded amulet does not consult the catalogue.
 */
#include "game/progression/CAmulet.h"

#include "game/progression/ProgressionServices.h"

#include "framework/gui/CatalogueReader.h"
#include "framework/serialization/ArchiveExport.h"

#include <stdexcept>

namespace kx {
namespace {

CAmulet::Catalogue& TheCatalogue()
{
    static CAmulet::Catalogue catalogue;
    return catalogue;
}

} // namespace

CAmulet::CAmulet(int32_t number)
{
    const Catalogue& catalogue = TheCatalogue();
    const auto it = catalogue.find(number);
    if (it == catalogue.end()) {
        // The map is ordered, so begin and rbegin give the smallest and largest numbers. With rows
        // 0 to 11 loaded, number 12 yields "amulet 12 is not in the catalogue (known numbers are 0
        // to 11)".
        const std::string range = catalogue.empty() ? std::string("the catalogue is empty")
                                                    : "known numbers are " + std::to_string(catalogue.begin()->first) +
                " to " + std::to_string(catalogue.rbegin()->first);
        throw std::out_of_range("amulet " + std::to_string(number) + " is not in the catalogue (" + range + ")");
    }
    *this = it->second;
}

CAmulet::CAmulet(int32_t price, int32_t scoreValue, int32_t coinsValue, const std::string& name,
                 const std::string& image)
    : mPrice(price), mScoreValue(scoreValue), mCoinsValue(coinsValue), mName(name), mImage(image)
{
}

void CAmulet::LoadAmulets()
{
    LoadAmuletsFrom("properties/amulets.xml");
}

void CAmulet::LoadAmuletsFrom(const std::string& path)
{
    // Attributes a row lacks take these defaults: the name "amulet", zero price and values, and no
    // picture.
    const zr::gui::CatalogueTable amulets{
        "amulet", {{"name", "amulet"}, {"price", "0"}, {"score_value", "0"}, {"coins_value", "0"}, {"image", ""}}};
    const auto policy = TellInMessageBox();
    Catalogue& catalogue = TheCatalogue();
    bool duplicate = false;
    zr::gui::ReadCatalogue(path, {amulets}, policy, [&](const zr::gui::CXmlTables& tables) {
        for (int i = 0, rows = tables.RowCount("amulet"); i < rows; ++i) {
            std::string name, image;
            int32_t price = 0, scoreValue = 0, coinsValue = 0;
            tables.GetRow("amulet", i, name, price, scoreValue, coinsValue, image);
            // emplace keeps an existing entry. So a second load of 12 rows after 10 only adds
            // numbers 10 and 11 and sets the duplicate flag.
            if (!catalogue.emplace(i, CAmulet(price, scoreValue, coinsValue, name, image)).second)
                duplicate = true;
        }
    });
    if (duplicate)
        ShowGameMessage("Duplicates in amulets.xml!");
}

const CAmulet::Catalogue& CAmulet::GetCatalogue()
{
    return TheCatalogue();
}

void CAmulet::ResetCatalogue()
{
    TheCatalogue().clear();
}

template <class Archive> void CAmulet::serialize(Archive& ar, unsigned)
{
    ar& mPrice& mScoreValue& mCoinsValue& mName& mImage;
}

template void CAmulet::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CAmulet::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CAmulet)
