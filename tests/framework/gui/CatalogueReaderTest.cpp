// The catalogue reader: the rows a catalogue takes in, and what each error policy does with a
// file that cannot be read or a row that cannot be taken.
#include "framework/gui/CatalogueReader.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using zr::gui::CatalogueErrorPolicy;
using zr::gui::CatalogueTable;
using zr::gui::CXmlTables;
using zr::gui::DataFileError;
using zr::gui::ReadCatalogue;

namespace {

const CatalogueTable kItems{"item", {{"name", "none"}, {"count", "1"}}};

} // namespace

TEST(CatalogueReader, TakesTheDeclaredRowsWithTheirDefaults)
{
    qvtest::TempDir dir;
    dir.Write("items.xml", "<data><item name='a' count='3'/><other/><item/></data>");
    std::vector<std::string> seen;
    std::vector<std::string> told;
    const auto policy = CatalogueErrorPolicy::Tell([&](const std::string& m) { told.push_back(m); });
    EXPECT_TRUE(ReadCatalogue(dir.File("items.xml"), {kItems, {"other", {}}}, policy, [&](const CXmlTables& t) {
        for (int i = 0; i < t.RowCount("item"); ++i) {
            std::string name;
            int count = 0;
            t.GetRow("item", i, name, count);
            seen.push_back(name + "=" + std::to_string(count));
        }
        seen.push_back("other:" + std::to_string(t.RowCount("other")));
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"a=3", "none=1", "other:1"}));
    EXPECT_TRUE(told.empty());
}

// Each policy over each kind of failure: a missing file, a file without its "data" element, and
// a row the catalogue refuses while taking it in.
TEST(CatalogueReader, EachPolicyMeetsEachFailure)
{
    qvtest::TempDir dir;
    dir.Write("wrong.xml", "<Data><item/></Data>");
    dir.Write("good.xml", "<data><item/></data>");
    const std::string kLoad = "Unable to load XML document into the parser";
    const std::string kData = "Unable to locate 'data' XML node";
    struct Failure {
        std::string file;
        bool refuseRow;
        std::string message;
    } failures[] = {
        {dir.File("missing.xml"), false, kLoad},
        {dir.File("wrong.xml"), false, kData},
        {dir.File("good.xml"), true, "bad row"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.message);
        const auto take = [&](const CXmlTables&) {
            if (f.refuseRow)
                throw std::invalid_argument("bad row");
        };
        std::vector<std::string> told;
        EXPECT_FALSE(ReadCatalogue(f.file, {kItems}, CatalogueErrorPolicy::KeepQuiet(), take));

        const auto tell = CatalogueErrorPolicy::Tell([&](const std::string& m) { told.push_back(m); }, "In items: ");
        EXPECT_FALSE(ReadCatalogue(f.file, {kItems}, tell, take));
        EXPECT_EQ(told, std::vector<std::string>{"In items: " + f.message});

        try {
            ReadCatalogue(f.file, {kItems}, CatalogueErrorPolicy::Stop("Cannot read items: "), take);
            ADD_FAILURE() << "no error";
        } catch (const DataFileError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot read items: " + f.message);
        }
    }
}
