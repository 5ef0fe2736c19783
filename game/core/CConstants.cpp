/*
 * Holds each group's name-to-value text in mValues and one function per group in mCallbacks. Load
 * merges a file's "constant" rows into mValues, then hands each registered group's values to its
 * callback. The getters index mValues with operator[], so looking up a missing group or name
 * inserts an empty entry. GetColor parses a value's text through ReadConstantColor.
 */
#include "game/core/CConstants.h"

#include "framework/gui/CatalogueReader.h"
#include "framework/gui/SingletonHolder.h"

#include <cstdlib>
#include <sstream>

namespace kx {

CConstants& CConstants::Instance()
{
    return zr::gui::SingletonHolder<CConstants>::Instance();
}

CConstants* CConstants::CreateInstance()
{
    return new CConstants;
}

void CConstants::RegisterGroupCallback(const std::string& group, GroupCallback callback)
{
    mCallbacks.insert({group, callback});
}

void CConstants::Load(const std::string& path)
{
    // A file that cannot be read leaves the game on the values it has.
    const zr::gui::CatalogueTable constants{"constant", {{"group", ""}, {"name", ""}, {"value", ""}}};
    const auto take = [&](const zr::gui::CXmlTables& tables) {
        for (int i = 0, rows = tables.RowCount("constant"); i < rows; ++i) {
            std::string group, name, value;
            tables.GetRow("constant", i, group, name, value);
            // A later row with the same group and name overwrites the earlier value, whether it
            // comes from this file or from an earlier load.
            mValues[group][name] = value;
        }
    };
    if (!zr::gui::ReadCatalogue(path, {constants}, zr::gui::CatalogueErrorPolicy::KeepQuiet(), take))
        return;
    // A registered group that no row named is created empty by operator[], and its callback still
    // runs with that empty group.
    for (auto& [group, callback] : mCallbacks)
        callback(mValues[group]);
}

std::string CConstants::GetString(const std::string& group, const std::string& name)
{
    return mValues[group][name];
}

float CConstants::GetNumber(const std::string& group, const std::string& name)
{
    return static_cast<float>(std::atof(mValues[group][name].c_str()));
}

Kivo::Color CConstants::GetColor(const std::string& group, const std::string& name)
{
    Kivo::Color color;
    ReadConstantColor(mValues[group][name], color);
    return color;
}

void RegisterConstantsCallback(const std::string& group, CConstants::GroupCallback callback)
{
    CConstants::Instance().RegisterGroupCallback(group, callback);
}

void ReadConstantColor(const std::string& text, Kivo::Color& color)
{
    // Example: the text "255 10 20" sets alpha 255, red 10 and green 20; the fourth read fails, so
    // blue keeps its value.
    std::istringstream in(text);
    int32_t* channels[4] = {&color.mAlpha, &color.mRed, &color.mGreen, &color.mBlue};
    for (int32_t* channel : channels) {
        int32_t v = 0;
        if (!(in >> v))
            return; // a failed read would write 0; the channel keeps its value instead
        *channel = v;
    }
}

} // namespace kx
