#include "engine/app/NotSavedReports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A refusal of a file already told and not written since says nothing; what one gathering (or
// nested ones) collects is told in one box when the outermost ends, naming every file once.
TEST(NotSavedReports, EachRefusalIsToldOnceAndOneActionInOneBox)
{
    std::vector<std::string> told;
    Kivo::NotSavedReports reports([&](const std::string& text) { told.push_back(text); });

    reports.Refused("game", "/d/saves/1");
    reports.Refused("game", "/d/saves/1");
    EXPECT_EQ(told, std::vector<std::string>{"The game could not be saved to /d/saves/1."});

    told.clear();
    reports.BeginGathering();
    reports.Refused("game", "/d/saves/1"); // told before, not written since
    reports.Refused("profiles and scores", "/d/saves/state");
    {
        Kivo::NotSavedGathering inner(reports);
        reports.Refused("settings", "/c/registry");
        reports.Refused("profiles and scores", "/d/saves/state");
    }
    EXPECT_TRUE(told.empty());
    reports.EndGathering();
    EXPECT_EQ(told,
              std::vector<std::string>{
                  "The profiles and scores could not be saved to /d/saves/state and the settings to /c/registry."});

    // A write that succeeded there: the next refusal is told again.
    told.clear();
    reports.Kept("/d/saves/1");
    {
        Kivo::NotSavedGathering pass(reports);
        reports.Refused("game", "/d/saves/1");
        reports.Refused("profiles and scores", "/d/saves/state");
    }
    EXPECT_EQ(told, std::vector<std::string>{"The game could not be saved to /d/saves/1."});
    EXPECT_EQ(Kivo::NotSavedReports::Text({{"a", "1"}, {"b", "2"}, {"c", "3"}}),
              "The a could not be saved to 1, the b to 2 and the c to 3.");
}

} // namespace
