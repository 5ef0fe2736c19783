#pragma once
// The one reader of the game's catalogues (strings, constants, settings, shapes, stripes,
// bonuses, amulets, worlds): tables declared up front, read from a data file, the rows taken in
// by the catalogue; an error of either meets the catalogue's own policy.
#include "framework/gui/CXmlTables.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zr {
namespace gui {

// One table: the element that makes its rows, and its columns with the value an absent
// attribute takes.
struct CatalogueTable {
    std::string name;
    std::vector<std::pair<std::string, std::string>> columns;
};

// What becomes of an error met while a catalogue is read: which errors stop the game and which
// are only told.
class CatalogueErrorPolicy {
public:
    using Report = std::function<void(const std::string& message)>;

    // The catalogue keeps what it held and nobody is told.
    static CatalogueErrorPolicy KeepQuiet();
    // The prefix and the message go to report; the game goes on.
    static CatalogueErrorPolicy Tell(Report report, std::string prefix = std::string());
    // A DataFileError of the prefix and the message ends the read for its caller (a script that
    // asked gets it as its error).
    static CatalogueErrorPolicy Stop(std::string prefix = std::string());

    // Does with the message what the policy says (throws for Stop).
    void Meet(const std::string& message) const;

private:
    enum class Action { kKeepQuiet, kTell, kStop };
    CatalogueErrorPolicy(Action action, Report report, std::string prefix);

    Action mAction;
    Report mReport;
    std::string mPrefix;
};

// Declares the tables, reads the file and hands the tables to take, which reads the rows. A
// std::exception of the reading or of take (DataFileError for a file that is not a table) meets
// the policy; true when none did.
bool ReadCatalogue(const std::string& path, const std::vector<CatalogueTable>& tables,
                   const CatalogueErrorPolicy& policy, const std::function<void(const CXmlTables&)>& take);

} // namespace gui
} // namespace zr
