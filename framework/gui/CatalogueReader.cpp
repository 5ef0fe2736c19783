/*
 * Declares the given tables and their column defaults on a local CXmlTables, loads the file and
 * hands the reader to a callback, and sends any std::exception from those steps through a
 * CatalogueErrorPolicy. The policy is a value made by one of three factories; Meet drops the
 * message, reports it with a prefix, or throws it as a DataFileError.
 */
#include "framework/gui/CatalogueReader.h"

namespace zr {
namespace gui {

CatalogueErrorPolicy::CatalogueErrorPolicy(Action action, Report report, std::string prefix)
    : mAction(action), mReport(std::move(report)), mPrefix(std::move(prefix))
{
}

CatalogueErrorPolicy CatalogueErrorPolicy::KeepQuiet()
{
    return {Action::kKeepQuiet, nullptr, std::string()};
}

CatalogueErrorPolicy CatalogueErrorPolicy::Tell(Report report, std::string prefix)
{
    return {Action::kTell, std::move(report), std::move(prefix)};
}

CatalogueErrorPolicy CatalogueErrorPolicy::Stop(std::string prefix)
{
    return {Action::kStop, nullptr, std::move(prefix)};
}

void CatalogueErrorPolicy::Meet(const std::string& message) const
{
    switch (mAction) {
    case Action::kKeepQuiet: return;
    case Action::kTell:
        // A Tell policy made with an empty report drops the message, as KeepQuiet does.
        if (mReport)
            mReport(mPrefix + message);
        return;
    case Action::kStop: throw DataFileError(mPrefix + message);
    }
}

bool ReadCatalogue(const std::string& path, const std::vector<CatalogueTable>& tables,
                   const CatalogueErrorPolicy& policy, const std::function<void(const CXmlTables&)>& take)
{
    std::string error;
    try {
        // The reader lives only inside this block, so take must copy out whatever rows it keeps.
        CXmlTables reader;
        for (const CatalogueTable& table : tables) {
            reader.AddTable(table.name);
            for (const auto& [column, defaultValue] : table.columns)
                reader.AddColumn(table.name, column, defaultValue);
        }
        reader.Load(path);
        if (take)
            take(reader);
        // Reached only when Load and take both returned without throwing.
        return true;
    } catch (const std::exception& e) {
        // Only the text is kept, so a Tell or Stop policy sees the same message for a load error
        // and for an error thrown by take.
        error = e.what();
    }
    // Met outside the handler: a Stop policy throws its own error.
    policy.Meet(error);
    return false;
}

} // namespace gui
} // namespace zr
