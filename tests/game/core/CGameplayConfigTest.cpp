/*
 * Tests CGameplayConfig, which reads the table of a spreadsheet XML workbook's first worksheet
 * into rows of a column count fixed at construction. The header row is skipped, empty cells copy
 * the cell above, and ss:Index jumps to a column. Malformed documents throw DataFileError with a
 * message naming the missing node, and the rows held before stay. Rows taken with GetConfig stay
 * readable after a reload, and GetConfig and GetParameter throw out_of_range past their ends.
 */
#include "game/core/CGameplayConfig.h"

#include "framework/gui/DataFileError.h"
#include "game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A sheet of the spreadsheet format around the given rows (the first is the header).
std::string Sheet(const std::string& rows)
{
    // The second worksheet's "other" cell must never show up in a result, which shows only the
    // first worksheet is read.
    return R"(<?xml version="1.0"?><Workbook xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">)"
           R"(<Worksheet ss:Name="levels"><Table>)" +
        rows +
        "</Table></Worksheet><Worksheet><Table><Row/><Row><Cell><Data>other</Data></Cell></Row></Table></Worksheet></"
        "Workbook>";
}

std::string Row(const std::string& cells)
{
    return "<Row>" + cells + "</Row>";
}
std::string Cell(const std::string& text)
{
    return "<Cell><Data ss:Type=\"String\">" + text + "</Data></Cell>";
}
std::string CellAt(int index, const std::string& text)
{
    // ss:Index counts columns from 1, so CellAt(4, "m") lands in the fourth, last column of a
    // 4-column config.
    return "<Cell ss:Index=\"" + std::to_string(index) + "\"><Data>" + text + "</Data></Cell>";
}

// Copies every row into plain strings so cases compare by value.
Rows Read(kx::CGameplayConfig& config)
{
    Rows rows;
    for (unsigned i = 0; i < config.EnumConfigs(); ++i) {
        auto row = config.GetConfig(i);
        rows.emplace_back();
        for (int c = 0; c < row->Columns(); ++c)
            rows.back().push_back(row->GetParameter(static_cast<unsigned>(c)));
    }
    return rows;
}

TEST(GameplayConfig, ReadsTheFirstSheetBelowItsHeader)
{
    // With condensing off, TinyXML keeps the trailing space of "a b " that a case expects.
    TiXmlBase::SetCondenseWhiteSpace(false); // as the game runs
    const std::string header = Row(Cell("level") + Cell("speed") + Cell("shapes") + Cell("name"));
    // Fill-down trace for the empty-cell case: row 1 is {1, "", 4, ""}, and row 2 writes "2" and
    // an empty cell, so it copies "", 4 and "" from above. Row 3's empty first cell copies "2",
    // "9" fills column 2, and the rest copy 4 and "".
    struct Case {
        const char* what;
        std::string rows;
        Rows expected;
    } cases[] = {
        {"header only", header, {}},
        {"no rows", "", {}},
        {"plain rows keep their spaces",
         header + Row(Cell("1") + Cell("a b ") + Cell("4") + Cell("x")),
         {{"1", "a b ", "4", "x"}}},
        {"empty cells repeat the row above; the first row stays empty",
         header + Row(Cell("1") + "<Cell/>" + Cell("4")) + Row(Cell("2") + "<Cell><Data></Data></Cell>") +
             Row("<Cell/>" + Cell("9")),
         {{"1", "", "4", ""}, {"2", "", "4", ""}, {"2", "9", "4", ""}}},
        {"ss:Index skips columns, which fill down",
         header + Row(Cell("1") + Cell("s") + Cell("3") + Cell("n")) + Row(Cell("2") + CellAt(4, "m")),
         {{"1", "s", "3", "n"}, {"2", "s", "3", "m"}}},
        {"an index past the columns ends the row",
         header + Row(Cell("1") + CellAt(9, "lost") + Cell("after")),
         {{"1", "", "", ""}}},
        {"cells past the last column are not read",
         header + Row(Cell("1") + Cell("2") + Cell("3") + Cell("4") + Cell("5")),
         {{"1", "2", "3", "4"}}},
        {"an index of 0 or text names no column; the next cell takes the first",
         header + Row(CellAt(0, "gone") + Cell("b")) + Row("<Cell ss:Index=\"abc\"><Data>c</Data></Cell>" + Cell("d")),
         {{"b", "", "", ""}, {"d", "", "", ""}}},
    };
    for (const Case& c : cases) {
        // A fresh 4-column config per case, so no rows carry over between cases.
        kx::CGameplayConfig config(4);
        config.LoadConfigText(Sheet(c.rows));
        EXPECT_EQ(Read(config), c.expected) << c.what;
    }
}

TEST(GameplayConfig, FailuresKeepTheRowsHeld)
{
    qvtest::GameFolders folders;
    folders.Write("levels.xml", Sheet(Row(Cell("h")) + Row(Cell("kept"))));
    kx::CGameplayConfig config(1);
    config.LoadConfig("levels.xml");
    // Held across the failed loads and the final reload to show it outlives them.
    auto held = config.GetConfig(0);
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"<Workbook><Worksheet", "Unable to load XML document into the parser"},
        {"<Book/>", "Unable to locate 'Workbook' XML node"},
        {"<Workbook><Sheet/></Workbook>", "Unable to locate 'Worksheet' XML node"},
        {"<Workbook><Worksheet><Rows/></Worksheet></Workbook>", "Unable to locate 'Table' XML node"},
    };
    for (const Case& c : cases) {
        try {
            // Each text fails at a different level: the parse itself, then the Workbook, Worksheet
            // or Table node.
            config.LoadConfigText(c.text);
            ADD_FAILURE() << c.error;
        } catch (const zr::gui::DataFileError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        // A failed load leaves the earlier "kept" row in place.
        EXPECT_EQ(Read(config), Rows{{"kept"}});
    }
    try {
        config.LoadConfig("missing.xml");
        ADD_FAILURE();
    } catch (const zr::gui::DataFileError& e) {
        EXPECT_STREQ(e.what(), "Unable to load XML document into the parser");
    }

    // A successful reload replaces the rows; a row a script still holds stays readable.
    folders.Write("levels.xml", Sheet(Row(Cell("h"))));
    config.LoadConfig("levels.xml");
    EXPECT_EQ(config.EnumConfigs(), 0u);
    EXPECT_EQ(held->GetParameter(0), "kept");
}

// Asking for a row makes none: level 0 from a save asks for row 4,294,967,295.
TEST(GameplayConfig, RowsPastTheEndAreRefusedAndColumnsAreChecked)
{
    qvtest::GameFolders folders;
    folders.Write("levels.xml", Sheet(Row(Cell("h")) + Row(Cell("a") + Cell("b"))));
    kx::CGameplayConfig config(2);
    config.LoadConfig("levels.xml");
    auto row = config.GetConfig(0);
    EXPECT_EQ(row->GetParameter(1), "b");
    EXPECT_THROW(row->GetParameter(2), std::out_of_range);
    // 4294967295 is the largest unsigned value; asking for it must throw and not add rows, so the
    // count stays 1.
    for (unsigned index : {1u, 2u, 4294967295u}) {
        EXPECT_THROW(config.GetConfig(index), std::out_of_range) << index;
        EXPECT_EQ(config.EnumConfigs(), 1u) << index;
    }
    // With a negative column count nothing is loaded, so even row 0 is out of range.
    EXPECT_THROW(kx::CGameplayConfig(-5).GetConfig(0), std::out_of_range);
}

} // namespace
