/*
 * Keeps one process-wide table of numbered texts, created lazily by Instance and destroyed through
 * an atexit handler, after which Instance refuses to build it again. Load fills the id-to-text map
 * from a catalogue file and hands that file to the change monitor. CheckChanges reloads whatever
 * the monitor reports and then asks every registered local string to refresh itself.
 * FormatByStringsID expands "$number" references against the same map.
 */
#include "framework/gui/CStringTable.h"

#include "framework/gui/CLocalString.h"
#include "framework/gui/CatalogueReader.h"
#include "framework/gui/DataText.h"
#include "platform/ui/MessageSink.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace zr {
namespace gui {
namespace {

CStringTable* gTable = nullptr;
// Set once the table is destroyed, so a call to Instance after exit-time destruction throws
// instead of building a second table.
bool gDead = false;

} // namespace

CStringTable& CStringTable::Instance()
{
    if (!gTable) {
        if (gDead)
            throw std::logic_error("Dead Reference Detected");
        gTable = new CStringTable;
        std::atexit(&CStringTable::Destroy);
    }
    return *gTable;
}

CStringTable* CStringTable::Existing()
{
    return gTable;
}

void CStringTable::Destroy()
{
    delete gTable;
    gTable = nullptr;
    gDead = true;
}

CStringTable::CStringTable()
{
    // Registered before loading so that a failing load still leaves a usable table.
    gTable = this;
    Load("properties/strings.xml");
}

CStringTable::~CStringTable() = default;

void CStringTable::Load(const std::string& fileName)
{
    // "base64" and "UTF8" are markers: present, they say how every text is written.
    const std::vector<CatalogueTable> tables{{"base64", {}}, {"UTF8", {}}, {"string", {{"id", ""}, {"text", ""}}}};
    const auto policy =
        CatalogueErrorPolicy::Tell([](const std::string& m) { plat::ShowMessage("Error", m, plat::kMbOk); });
    // Each string row is decoded in a fixed order: with UTF8 present, the element's own text
    // replaces the attribute text, and base64 decoding comes before the UTF-8 to ANSI conversion.
    const auto take = [&](const CXmlTables& t) {
        const bool base64 = t.RowCount("base64") > 0;
        const bool utf8 = t.RowCount("UTF8") > 0;
        for (int i = 0, n = t.RowCount("string"); i < n; ++i) {
            std::string id, text;
            t.GetRow("string", i, id, text);
            if (utf8)
                text = t.GetRowText("string", i);
            if (base64)
                text = Base64Decode(text);
            if (utf8)
                text = Utf8ToAnsi(text);
            // A later row with the same number replaces the earlier text, a non-numeric id becomes
            // number 0 through atoi, and texts from earlier loads that this file lacks stay.
            mStrings[std::atoi(id.c_str())] = text;
        }
    };
    // Only a file that was read successfully is watched for changes.
    if (ReadCatalogue(fileName, tables, policy, take))
        mMonitor.AddFile(fileName);
}

const std::string CStringTable::GetString(int id) const
{
    auto it = mStrings.find(id);
    if (it != mStrings.end())
        return it->second;
    return "String \"$" + std::to_string(id) + "\" has not found!";
}

// Copies the text, replacing "$" plus digits by that string: with string 12 = "ten", "Cost $12."
// becomes "Cost ten." and "$$5" becomes "$5". A number the table lacks expands to nothing, unlike
// GetString.
std::string CStringTable::FormatByStringsID(const std::string& text) const
{
    std::string out;
    out.reserve(text.size());
    bool inRef = false;
    bool tooLong = false; // a number past any string number expands to nothing
    long long number = 0;
    auto expand = [&]() {
        if (!tooLong) {
            auto it = mStrings.find(static_cast<int>(number));
            if (it != mStrings.end())
                out += it->second;
        }
        inRef = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inRef) {
            if (c >= '0' && c <= '9') {
                number = number * 10 + (c - '0');
                // Past the largest int the reference is marked too long and its remaining digits
                // are still consumed, so "$99999999999" yields nothing rather than some wrapped
                // number.
                if (number > 0x7FFFFFFF) {
                    tooLong = true;
                    number = 0;
                }
                continue;
            }
            // The first non-digit ends the reference and is then copied as it is.
            expand();
            out.push_back(c);
            continue;
        }
        if (c != '$') {
            out.push_back(c);
        } else if (i + 1 < text.size() && text[i + 1] == '$') {
            out.push_back('$');
            ++i;
        } else {
            inRef = true;
            tooLong = false;
            number = 0;
        }
    }
    // A reference at the very end of the text is expanded here.
    if (inRef)
        expand();
    return out;
}

void CStringTable::CheckChanges()
{
    if (!mMonitor.HasChanges())
        return;
    std::vector<std::string> files = mMonitor.GetChangedFiles();
    mMonitor.ClearChanges();
    for (const std::string& f : files)
        Load(f);
    // Local strings refresh only after every changed file has been loaded, so each one sees all
    // the new texts.
    for (CLocalString* s : mLocalStrings)
        s->Refresh();
}

} // namespace gui
} // namespace zr
