/*
 * Reads declared tables out of an XML document whose root element is "data": each table names a
 * child element and its columns with defaults, and every matching element becomes a row of
 * attribute values plus its leading text. All rows sit in one vector, and an index keeps each
 * table's first row and count for the accessors.
 */
#include "framework/gui/CXmlTables.h"

#include "framework/gui/DataText.h"
#include "framework/gui/XmlDocument.h"

#include <tinyxml.h>

namespace zr {
namespace gui {
namespace {

const char kLoadError[] = "Unable to load XML document into the parser";
const char kDataError[] = "Unable to locate 'data' XML node";

} // namespace

CXmlTables::CXmlTables() = default;
CXmlTables::~CXmlTables() = default;

void CXmlTables::AddTable(const std::string& name)
{
    // A table created only through AddColumn has an empty element name and reads no rows.
    mTables[name].element = name;
}

void CXmlTables::AddColumn(const std::string& table, const std::string& column, const std::string& defaultValue)
{
    mTables[table].columns.emplace_back(column, defaultValue);
}

bool CXmlTables::Clear()
{
    mRows.clear();
    mRowIndex.clear();
    mLoaded = false;
    return true;
}

void CXmlTables::Load(const std::string& fileName)
{
    // Old rows are dropped first, so a load that then fails leaves every table empty.
    if (mLoaded)
        Clear();
    TiXmlDocument doc;
    if (!LoadXmlFile(doc, fileName))
        throw DataFileError(kLoadError);
    Read(doc.RootElement());
}

void CXmlTables::LoadFromMemory(const std::string& xml)
{
    if (mLoaded)
        Clear();
    TiXmlDocument doc;
    if (!ParseXmlText(doc, xml))
        throw DataFileError(kLoadError);
    Read(doc.RootElement());
}

void CXmlTables::Read(const TiXmlElement* data)
{
    if (!data || data->ValueStr() != "data")
        throw DataFileError(kDataError);
    // A "crypted" element directly under data marks every attribute value in the document for
    // ScrambleBuffer.
    const bool scrambled = data->FirstChildElement("crypted") != nullptr;
    std::vector<RowData> rows;
    std::map<std::string, std::pair<int, int>> index;
    // Tables are laid out in name order: with "a" holding 2 rows and "b" 3, the index is a {0, 2}
    // and b {2, 3}.
    for (const auto& [name, def] : mTables) {
        const int first = static_cast<int>(rows.size());
        if (!def.element.empty()) {
            for (const TiXmlElement* e = data->FirstChildElement(def.element); e;
                 e = e->NextSiblingElement(def.element)) {
                RowData row;
                const TiXmlNode* child = e->FirstChild();
                // Only a text node that is the element's first child becomes the row text.
                if (child && child->ToText())
                    row.text = child->Value();
                row.values.reserve(def.columns.size());
                for (const auto& [column, defaultValue] : def.columns) {
                    const std::string* value = e->Attribute(column);
                    if (!value) {
                        // Defaults are stored as given and never pass through ScrambleBuffer.
                        row.values.push_back(defaultValue);
                        continue;
                    }
                    std::string v = *value;
                    if (scrambled) {
                        ScrambleBuffer(v);
                        // The unscrambled value is cut at its first zero byte.
                        size_t zero = v.find('\0');
                        if (zero != std::string::npos)
                            v.resize(zero);
                    }
                    row.values.push_back(std::move(v));
                }
                rows.push_back(std::move(row));
            }
        }
        index[name] = {first, static_cast<int>(rows.size()) - first};
    }
    // Rows and index are built locally and stored only after the whole document has been read.
    mRows = std::move(rows);
    mRowIndex = std::move(index);
    mLoaded = true;
}

int CXmlTables::RowCount(const std::string& table) const
{
    if (!mLoaded)
        return 0;
    auto it = mRowIndex.find(table);
    return it == mRowIndex.end() ? 0 : it->second.second;
}

const std::vector<std::string>* CXmlTables::Row(const std::string& table, int index) const
{
    // Unknown tables and out-of-range rows give null; RowCount also answers 0 before any load.
    if (!mLoaded || index < 0 || index >= RowCount(table))
        return nullptr;
    return &mRows[mRowIndex.at(table).first + index].values;
}

std::string CXmlTables::GetRowText(const std::string& table, int index) const
{
    if (!mLoaded || index < 0 || index >= RowCount(table))
        return std::string();
    return mRows[mRowIndex.at(table).first + index].text;
}

} // namespace gui
} // namespace zr
