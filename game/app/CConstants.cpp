/*
 * Holds tuning values from an XML table of constant rows (group, name, text value), stored as text
 * by group and name. Each Load hands every registered callback its group's values once all rows
 * are in. The getters read a value as text, as a number or as a colour.
 */
#include "game/app/CConstants.h"

#include "framework/gui/CXmlTables.h"
#include "framework/gui/SingletonHolder.h"

#include <cstdlib>
#include <sstream>

namespace kx {

CConstants& CConstants::Instance() { return zr::gui::SingletonHolder<CConstants>::Instance(); }

CConstants* CConstants::CreateInstance() { return new CConstants; }

void CConstants::RegisterGroupCallback(const std::string& group, GroupCallback callback)
{
    mCallbacks.insert({group, callback});
}

void CConstants::Load(const std::string& path)
{
    zr::gui::CXmlTables tables;
    tables.AddTable("constant");
    tables.AddColumn("constant", "group", "");
    tables.AddColumn("constant", "name", "");
    tables.AddColumn("constant", "value", "");
    try {
        tables.Load(path);
    } catch (const char*) {
        // A failed load also calls no callback.
        return; // the game runs on the values it has
    }
    const int rows = tables.RowCount("constant");
    for (int i = 0; i < rows; ++i) {
        std::string group, name, value;
        tables.GetRow("constant", i, group, name, value);
        // A later row with the same group and name replaces the earlier value.
        mValues[group][name] = value;
    }
    // Runs only after the whole table is stored, so a callback sees every row of its group; it
    // also runs for a group with no rows.
    for (auto& [group, callback] : mCallbacks)
        callback(mValues[group]);
}

std::string CConstants::GetString(const std::string& group, const std::string& name)
{
    return mValues[group][name];
}

float CConstants::GetNumber(const std::string& group, const std::string& name)
{
    // atof gives 0 for text that is no number: "12.5" reads 12.5, "abc" reads 0.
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
    std::istringstream in(text);
    // The order is alpha, red, green, blue. "255 10 20 30" sets all four; "255 10" sets alpha and
    // red, and green and blue keep what they had.
    int32_t* channels[4] = {&color.mAlpha, &color.mRed, &color.mGreen, &color.mBlue};
    for (int32_t* channel : channels) {
        int32_t v = 0;
        if (!(in >> v))
            return; // a failed read would write 0; the channel keeps its value instead
        *channel = v;
    }
}

} // namespace kx
