/*
 * Builds a NotSavedReports refusal from a failed write, using one look at the disk to decide
 * whether an earlier save exists.
 */
#include "game/app/RefusedUserFiles.h"

#include "platform/fs/FileSystem.h"
#include "platform/fs/PathMap.h"

namespace kx {

Kivo::NotSavedReports::Refusal RefusedUserFiles(const std::string& what, const std::string& fullPath,
                                                const plat::WriteError& why)
{
    plat::FileStatus status;
    // The look does not follow links, so a link at fullPath counts as no save; an absent or
    // unknown answer also counts as no save.
    const bool saveThere = plat::LookFor(fullPath, &status, plat::Links::DoNotFollow, plat::Waiting::LeaveAsItIs) ==
            plat::Presence::Present &&
        status.kind == plat::EntryKind::File;
    return {what, plat::MapPath(fullPath), why, saveThere};
}

} // namespace kx
