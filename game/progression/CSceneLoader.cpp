/*
 * Loads the "image_setting" rows of a world file into definitions keyed by id. Each row's floors
 * text is split at blanks into floor image names, and rows with an odd number of names are
 * reported and skipped. The single instance reads kDefaultFile when it is first used. GetScene
 * returns the stored definition, or null for an unknown id.
 */
#include "game/progression/CSceneLoader.h"

#include "game/progression/ProgressionServices.h"

#include "framework/gui/CatalogueReader.h"
#include "framework/gui/SingletonHolder.h"

#include "engine/app/KivoAppBase.h"

#include <memory>

namespace kx {
namespace {

// Splits at every blank: neighbouring blanks give empty names, an empty text one empty name.
std::vector<std::string> SplitAtBlanks(const std::string& text)
{
    // Starting with one empty name gives "a b" → a, b; "a  b" → a, "", b; and "" → one empty name,
    // which counts as odd.
    std::vector<std::string> names(1);
    for (char c : text) {
        if (c == ' ')
            names.emplace_back();
        else
            names.back() += c;
    }
    return names;
}

void ReportOddFloors()
{
    const std::u16string text = u"Кол-во изображений для этажей не делится на 2!";
    // Without an app there is no message box, so the message goes through ShowGameMessage.
    if (Kivo::gApp)
        Kivo::gApp->ShowMessageBox(text, u"image_setting error", 0);
    else
        ShowGameMessage("The number of floor images is not divisible by 2!", "image_setting error");
}

} // namespace

CSceneLoader& CSceneLoader::Instance()
{
    return zr::gui::SingletonHolder<CSceneLoader>::Instance();
}

CSceneLoader* CSceneLoader::CreateInstance()
{
    // If LoadScenes exits by an exception, the unique_ptr frees the loader.
    auto loader = std::make_unique<CSceneLoader>();
    loader->LoadScenes(kDefaultFile);
    return loader.release();
}

CSceneDefinition* CSceneLoader::GetScene(const std::string& id)
{
    const auto it = mScenes.find(id);
    return it == mScenes.end() ? nullptr : &it->second;
}

void CSceneLoader::LoadScenes(const std::string& path)
{
    // A world file that cannot be read is the script's error: the world cannot be shown.
    const zr::gui::CatalogueTable settings{"image_setting", {{"id", ""}, {"floors", ""}, {"god", ""}}};
    const auto policy = zr::gui::CatalogueErrorPolicy::Stop("Cannot read the world settings " + path + ": ");
    zr::gui::ReadCatalogue(path, {settings}, policy, [&](const zr::gui::CXmlTables& tables) {
        for (int i = 0, rows = tables.RowCount("image_setting"); i < rows; ++i) {
            std::string id, floors, god;
            tables.GetRow("image_setting", i, id, floors, god);
            std::vector<std::string> names = SplitAtBlanks(floors);
            if (names.size() % 2 != 0) {
                ReportOddFloors();
                continue;
            }
            // In place: life scenes hold pointers to the definitions.
            CSceneDefinition& definition = mScenes[id];
            definition.id = id;
            definition.god_image = god;
            definition.floors = std::move(names);
        }
    });
}

} // namespace kx
