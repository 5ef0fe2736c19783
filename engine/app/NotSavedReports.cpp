#include "engine/app/NotSavedReports.h"

namespace Kivo {

void NotSavedReports::Refused(const std::string& what, const std::string& where)
{
    // Told already, and nothing written there since: the player knows.
    if (!mTold.insert(where).second)
        return;
    mWaiting.emplace_back(what, where);
    if (mGathering == 0) {
        BeginGathering();
        EndGathering();
    }
}

void NotSavedReports::Kept(const std::string& where)
{
    mTold.erase(where);
}

void NotSavedReports::BeginGathering()
{
    ++mGathering;
}

void NotSavedReports::EndGathering()
{
    if (mGathering > 0 && --mGathering > 0)
        return;
    if (mWaiting.empty())
        return;
    // Taken first: telling may run a message loop that gathers again.
    const std::vector<Refusal> refusals = std::move(mWaiting);
    mWaiting.clear();
    mTell(Text(refusals));
}

std::string NotSavedReports::Text(const std::vector<Refusal>& refusals)
{
    std::string text;
    for (size_t i = 0; i < refusals.size(); ++i) {
        const auto& [what, where] = refusals[i];
        if (i == 0)
            text = "The " + what + " could not be saved to " + where;
        else
            text += (i + 1 == refusals.size() ? " and the " : ", the ") + what + " to " + where;
    }
    return text + ".";
}

} // namespace Kivo
