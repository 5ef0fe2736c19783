/*
 * Turns the first worksheet of an XML spreadsheet into rows of text cells, each row a CConfig of
 * fixed width mColumns held by shared_ptr. LoadConfig and LoadConfigText only parse the XML. Read
 * then walks Workbook, Worksheet and Table, skips the header row and places each cell by its
 * position or its ss:Index. Afterwards it fills empty cells downward. GetConfig hands out rows by
 * index with a range check.
 */
#include "game/core/CGameplayConfig.h"

#include "framework/gui/DataFileError.h"
#include "framework/gui/XmlDocument.h"

#include <tinyxml.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace kx {
namespace {

const char kLoadError[] = "Unable to load XML document into the parser";

// The spreadsheet's 1-based column number, saturated so that a huge value is only out of range.
int ColumnFromIndex(const char* text)
{
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX / 2)
        v = INT_MAX / 2;
    if (v < INT_MIN / 2)
        v = INT_MIN / 2;
    // Turns the 1-based index into a 0-based column: "3" gives 2. Text that strtol cannot read
    // gives 0 and so -1, which SetParameter ignores.
    return static_cast<int>(v) - 1;
}

} // namespace

const std::string& CGameplayConfig::CConfig::GetParameter(unsigned column) const
{
    if (column >= mCells.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return mCells[column];
}

void CGameplayConfig::CConfig::SetParameter(int column, const std::string& text)
{
    if (column >= 0 && column < Columns())
        mCells[static_cast<size_t>(column)] = text;
}

CGameplayConfig::CGameplayConfig(int columns) : mColumns(columns < 0 ? 0 : columns) { }

void CGameplayConfig::LoadConfig(const std::string& fileName)
{
    TiXmlDocument doc;
    if (!zr::gui::LoadXmlFile(doc, fileName))
        throw zr::gui::DataFileError(kLoadError);
    Read(doc);
}

void CGameplayConfig::LoadConfigText(const std::string& text)
{
    TiXmlDocument doc;
    if (!zr::gui::ParseXmlText(doc, text))
        throw zr::gui::DataFileError(kLoadError);
    Read(doc);
}

void CGameplayConfig::Read(const TiXmlDocument& doc)
{
    const TiXmlElement* workbook = doc.FirstChildElement("Workbook");
    if (!workbook)
        throw zr::gui::DataFileError("Unable to locate 'Workbook' XML node");
    const TiXmlElement* sheet = workbook->FirstChildElement("Worksheet");
    if (!sheet)
        throw zr::gui::DataFileError("Unable to locate 'Worksheet' XML node");
    const TiXmlElement* table = sheet->FirstChildElement("Table");
    if (!table)
        throw zr::gui::DataFileError("Unable to locate 'Table' XML node");

    mRows.clear();
    // When there is no Row at all, or only the header, the table ends with no rows.
    const TiXmlElement* header = table->FirstChildElement("Row");
    for (const TiXmlElement* row = header ? header->NextSiblingElement("Row") : nullptr; row;
         row = row->NextSiblingElement("Row")) {
        auto cells = std::make_shared<CConfig>(mColumns);
        int column = 0;
        for (const TiXmlElement* cell = row->FirstChildElement("Cell"); cell && column < mColumns;
             cell = cell->NextSiblingElement("Cell"), ++column) {
            // ss:Index moves the column, and the loop's ++column counts on from there, so cells
            // without an index follow it. Example: A, then B with ss:Index 4, then C land in
            // columns 0, 3 and 4.
            if (const char* index = cell->Attribute("ss:Index"))
                column = ColumnFromIndex(index);
            const TiXmlElement* data = cell->FirstChildElement("Data");
            const TiXmlNode* text = data ? data->FirstChild() : nullptr;
            // Only the Data element's first child is read. An empty value leaves the cell empty,
            // so the fill-down below can supply it.
            if (text && *text->Value())
                cells->SetParameter(column, text->Value());
        }
        mRows.push_back(std::move(cells));
    }

    // An empty cell repeats the nearest value above it; the first row has nothing above.
    for (size_t r = 1; r < mRows.size(); ++r)
        for (int c = 0; c < mColumns; ++c)
            if (mRows[r]->GetParameter(static_cast<unsigned>(c)).empty())
                mRows[r]->SetParameter(c, mRows[r - 1]->GetParameter(static_cast<unsigned>(c)));
}

std::shared_ptr<CGameplayConfig::CConfig> CGameplayConfig::GetConfig(unsigned index)
{
    // Never grown to the index: a level of 0 from a save would ask for row 4,294,967,295.
    if (index >= mRows.size())
        throw std::out_of_range("There is no row " + std::to_string(index) + " in a table of " +
                                std::to_string(mRows.size()) + " rows");
    return mRows[index];
}

} // namespace kx
