/*
 * Keeps one process-wide shape catalogue: four maps from shape id to resource name, filled by
 * ShapeLoader_LoadShapesFrom and read by the four getters through Lookup. A load must come before
 * any lookup. Until then each getter reports the missing load and returns an empty name.
 * ShapeLoader_Reset swaps in a fresh Catalogue, which empties the maps and clears the loaded flag.
 */
#include "game/board/ShapeLoader.h"

#include "game/board/BoardServices.h"

#include "framework/gui/CatalogueReader.h"

#include <exception>
#include <map>

namespace kx {
namespace {

struct Catalogue {
    std::map<int, std::string> image, hole, border, mask;
    bool loaded = false;
};

Catalogue& TheCatalogue()
{
    static Catalogue catalogue;
    return catalogue;
}

// which points to one of the four maps, so the getters share the loaded check and the lookup. An
// id missing from the chosen map gives an empty string.
std::string Lookup(const std::map<int, std::string> Catalogue::*which, int id)
{
    const Catalogue& c = TheCatalogue();
    if (!c.loaded) {
        ShowGameMessage("Call ShapeLoader_LoadShapes first!");
        return std::string();
    }
    auto it = (c.*which).find(id);
    return it == (c.*which).end() ? std::string() : it->second;
}

} // namespace

void ShapeLoader_LoadShapes()
{
    ShapeLoader_LoadShapesFrom("properties\\shapes.xml");
}

void ShapeLoader_LoadShapesFrom(const std::string& fileName)
{
    Catalogue& c = TheCatalogue();
    // Set first: the getters never complain afterwards, even when the file fails.
    c.loaded = true;
    bool duplicates = false;
    const zr::gui::CatalogueTable shapes{"shape",
                                         {{"id", ""}, {"image", ""}, {"hole", ""}, {"border", ""}, {"mask", ""}}};
    const auto policy = TellInMessageBox();
    // The lambda receives the rows the reader took. The duplicate flag is only set inside it and
    // is reported once, after every row.
    zr::gui::ReadCatalogue(fileName, {shapes}, policy, [&](const zr::gui::CXmlTables& tables) {
        const int rows = tables.RowCount("shape");
        for (int i = 0; i < rows; ++i) {
            int id = 0;
            std::string image, hole, border, mask;
            tables.GetRow("shape", i, id, image, hole, border, mask);
            if (id == -1)
                continue;
            // Each map takes the row only when the one before did.
            const bool inserted = c.image.emplace(id, image).second && c.hole.emplace(id, hole).second &&
                c.border.emplace(id, border).second && c.mask.emplace(id, mask).second;
            // Because && stops at the first failed emplace, a repeated id leaves the first row's
            // names in every map.
            if (!inserted)
                duplicates = true;
        }
    });
    if (duplicates)
        ShowGameMessage("Duplicate shapes in shapes.xml!");
}

std::string ShapeLoader_GetImage(int id)
{
    return Lookup(&Catalogue::image, id);
}

std::string ShapeLoader_GetHole(int id)
{
    return Lookup(&Catalogue::hole, id);
}

std::string ShapeLoader_GetBorder(int id)
{
    return Lookup(&Catalogue::border, id);
}

std::string ShapeLoader_GetMask(int id)
{
    return Lookup(&Catalogue::mask, id);
}

void ShapeLoader_Reset()
{
    TheCatalogue() = Catalogue();
}

} // namespace kx
