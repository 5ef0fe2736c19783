#include "game/progression/CSceneLoader.h"

#include "game/progression/ProgressionServices.h"

#include "framework/gui/CXmlTables.h"
#include "framework/gui/SingletonHolder.h"

#include "engine/app/KivoAppBase.h"

#include <memory>
#include <stdexcept>

namespace kx {
namespace {

// Splits at every blank: neighbouring blanks give empty names, an empty text one empty name.
std::vector<std::string> SplitAtBlanks(const std::string& text)
{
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
    if (Kivo::gApp)
        Kivo::gApp->ShowMessageBox(text, u"image_setting error", 0);
    else
        ShowProgressionMessage("The number of floor images is not divisible by 2!", "image_setting error");
}

} // namespace

CSceneLoader& CSceneLoader::Instance()
{
    return zr::gui::SingletonHolder<CSceneLoader>::Instance();
}

CSceneLoader* CSceneLoader::CreateInstance()
{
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
    zr::gui::CXmlTables tables;
    tables.AddTable("image_setting");
    tables.AddColumn("image_setting", "id", "");
    tables.AddColumn("image_setting", "floors", "");
    tables.AddColumn("image_setting", "god", "");
    try {
        tables.Load(path);
    } catch (const char* error) {
        throw std::runtime_error("Cannot read the world settings " + path + ": " + error);
    }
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
}

} // namespace kx
