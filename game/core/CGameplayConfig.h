#pragma once
// Level and balance tables, edited as spreadsheets and saved in the XML spreadsheet format
// (Workbook, Worksheet, Table, Row, Cell, Data): the first worksheet becomes rows of text cells
// for the scripts, which give the columns their meaning.
#include <memory>
#include <string>
#include <vector>

class TiXmlDocument;

namespace kx {

class CGameplayConfig {
public:
    // One row: exactly as many cells as the configuration has columns.
    class CConfig {
    public:
        explicit CConfig(int columns) : mCells(static_cast<size_t>(columns)) { }
        // Throws std::out_of_range for a column outside the row.
        const std::string& GetParameter(unsigned column) const;
        // A column outside the row is ignored.
        void SetParameter(int column, const std::string& text);
        int Columns() const { return static_cast<int>(mCells.size()); }

    private:
        std::vector<std::string> mCells;
    };

    // A negative count is taken as 0.
    explicit CGameplayConfig(int columns);

    // Replaces all rows with those of the file: the first "Row" is a header and is skipped, a
    // cell's "ss:Index" sets its column (counted from 1), and an empty cell repeats the nearest
    // non-empty cell above it. Errors are thrown as zr::gui::DataFileError; when the file cannot be
    // parsed or lacks a Workbook, Worksheet or Table, the rows held stay.
    void LoadConfig(const std::string& fileName);
    // The same over a document already in memory.
    void LoadConfigText(const std::string& text);

    // Rows are shared with the scripts that hold them, so a row a script keeps stays valid after
    // a reload. An index past the end throws std::out_of_range (no row is made for it).
    std::shared_ptr<CConfig> GetConfig(unsigned index);
    unsigned EnumConfigs() const { return static_cast<unsigned>(mRows.size()); }

private:
    void Read(const TiXmlDocument& doc);

    std::vector<std::shared_ptr<CConfig>> mRows;
    int mColumns;
};

} // namespace kx
