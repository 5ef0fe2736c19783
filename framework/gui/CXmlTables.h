#pragma once
// Reader of the game's XML data files: a root "data" element whose children are rows of tables
// declared in advance, the row's fields being attributes; absent fields take the declared
// defaults, and a "crypted" marker means every present value is scrambled.
#include "framework/gui/DataFileError.h"

#include <cstdlib>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class TiXmlElement;

namespace zr {
namespace gui {

class CXmlTables {
public:
    CXmlTables();
    ~CXmlTables();

    void AddTable(const std::string& name);
    void AddColumn(const std::string& table, const std::string& column, const std::string& defaultValue);
    bool Clear();
    // Reads the file. Errors are thrown as DataFileError: "Unable to load XML document into the
    // parser" and "Unable to locate 'data' XML node"; no rows stay after one.
    void Load(const std::string& fileName);
    // The same from bytes already in memory.
    void LoadFromMemory(const std::string& xml);
    bool IsLoaded() const { return mLoaded; }

    int RowCount(const std::string& table) const;
    // Copies the row's values in column order into the outputs (int: C atoi, unsigned: the
    // absolute value of that, floating point: C atof, string: the text) and returns how many
    // were filled; 0 when not loaded or out of range.
    template <class... Outs> int GetRow(const std::string& table, int index, Outs&... outs) const
    {
        const std::vector<std::string>* values = Row(table, index);
        if (!values)
            return 0;
        int filled = 0;
        (Assign(*values, filled, outs), ...);
        return filled;
    }
    std::string GetRowText(const std::string& table, int index) const;

private:
    struct Definition {
        std::string element; // empty until AddTable names it
        std::vector<std::pair<std::string, std::string>> columns;
    };
    struct RowData {
        std::string text;
        std::vector<std::string> values;
    };

    void Read(const TiXmlElement* data);
    const std::vector<std::string>* Row(const std::string& table, int index) const;

    template <class T> static void Assign(const std::vector<std::string>& values, int& filled, T& out)
    {
        if (filled >= static_cast<int>(values.size()))
            return;
        const std::string& v = values[filled++];
        if constexpr (std::is_same_v<T, std::string>)
            out = v;
        else if constexpr (std::is_same_v<T, bool>)
            out = std::atoi(v.c_str()) != 0;
        else if constexpr (std::is_floating_point_v<T>)
            out = static_cast<T>(std::atof(v.c_str()));
        else if constexpr (std::is_unsigned_v<T>)
            out = static_cast<T>(std::labs(std::atol(v.c_str())));
        else
            out = static_cast<T>(std::atoi(v.c_str()));
    }

    std::map<std::string, Definition> mTables;
    std::vector<RowData> mRows;
    std::map<std::string, std::pair<int, int>> mRowIndex;
    bool mLoaded = false;
};

} // namespace gui
} // namespace zr
