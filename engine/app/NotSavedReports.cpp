#include "engine/app/NotSavedReports.h"

#include <cerrno>

namespace Kivo {

void NotSavedReports::Refused(const Refusal& refusal)
{
    // Told already, and nothing written there since: the player knows.
    if (!mTold.insert(refusal.where).second)
        return;
    mWaiting.push_back(refusal);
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

std::string NotSavedReports::Reason(const Refusal& refusal)
{
    const plat::WriteError& why = refusal.why;
    switch (why.kind) {
    case plat::WriteError::Kind::None:
    case plat::WriteError::Kind::Unknown: return {};
    case plat::WriteError::Kind::Busy: return "another save was being put in place there";
    case plat::WriteError::Kind::InTheWay: {
        std::string said = !why.folder ? "something that is none of the game's stands at " + why.at
            : why.at.empty()           ? "a folder stands in the way"
            : why.at == refusal.where  ? "a folder stands in its place"
                                       : "a folder stands at " + why.at;
        return why.saveWaits ? said + ", and an earlier save waits behind it" : said;
    }
    case plat::WriteError::Kind::Disk: break;
    }
    switch (why.number) {
    case ENOSPC:
    case EDQUOT: return "the disk is full";
    case EROFS: return "the disk is read-only";
    case EACCES:
    case EPERM: return "the game may not write there";
    case EISDIR: return "a folder stands in the way";
    case ENOTDIR: return "a file stands where its folder goes";
    default: return "the disk reported an error";
    }
}

namespace {

// Every name in the list: "the A", "the A and the B", "the A, the B and the C".
std::string Listed(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + std::string("the ") + names[i];
    return text;
}

} // namespace

std::string NotSavedReports::Text(const std::vector<Refusal>& refusals)
{
    if (refusals.empty())
        return {};
    // One reason for all is said once, at the end; different ones go beside their files.
    const std::string shared = Reason(refusals[0]);
    bool oneReason = true;
    for (const Refusal& r : refusals)
        oneReason = oneReason && Reason(r) == shared;
    std::string text;
    std::vector<std::string> kept;
    for (size_t i = 0; i < refusals.size(); ++i) {
        const Refusal& r = refusals[i];
        if (i == 0)
            text = "The " + r.what + " could not be saved to " + r.where;
        else
            text += (i + 1 == refusals.size() ? " and the " : ", the ") + r.what + " to " + r.where;
        if (const std::string why = Reason(r); !oneReason && !why.empty())
            text += " (" + why + ")";
        if (r.lastKept)
            kept.push_back(r.what);
    }
    if (oneReason && !shared.empty())
        text += ": " + shared;
    text += ".";
    // A first save refused had nothing to keep: nothing is said of it.
    if (refusals.size() == 1 && !kept.empty())
        text += " The last save is kept.";
    else if (kept.size() == 1)
        text += " The last save of the " + kept[0] + " is kept.";
    else if (!kept.empty())
        text += " The last saves of " + Listed(kept) + " are kept.";
    return text;
}

} // namespace Kivo
