#pragma once
// Every user-visible text, numbered, from "properties/strings.xml". Texts refer to strings by
// number with a dollar sign ("$12"); "$$" is a dollar sign.
#include "framework/gui/CFileChangesMonitor.h"

#include <map>
#include <set>
#include <string>

namespace zr {
namespace gui {

class CLocalString;

class CStringTable {
public:
    // Created on first use, destroyed at exit; use after that raises std::logic_error
    // "Dead Reference Detected".
    static CStringTable& Instance();
    // The table when it is alive, else null; never creates it.
    static CStringTable* Existing();

    // Reads the file and watches it; a reader error is shown in an "Error" box and the strings
    // read before stay.
    void Load(const std::string& fileName);
    // The text of the string; for an id the table lacks, an error text naming it.
    const std::string GetString(int id) const;
    bool HasString(int id) const { return mStrings.count(id) != 0; }
    std::string FormatByStringsID(const std::string& text) const;
    // Reloads a changed strings file and re-expands every local string.
    void CheckChanges();

    void Register(CLocalString* s) { mLocalStrings.insert(s); }
    void Unregister(CLocalString* s) { mLocalStrings.erase(s); }

    CStringTable(const CStringTable&) = delete;
    CStringTable& operator=(const CStringTable&) = delete;

private:
    CStringTable();
    ~CStringTable();
    static void Destroy();

    std::map<int, std::string> mStrings;
    std::set<CLocalString*> mLocalStrings;
    CFileChangesMonitor mMonitor;
};

} // namespace gui
} // namespace zr
