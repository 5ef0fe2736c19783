#pragma once
// What a refused save of a per-user file tells the player.
#include "engine/app/NotSavedReports.h"

#include <string>

namespace kx {

// What to tell (Kivo::NotSavedReports) when the WHAT could not be written to the per-user file at
// fullPath and the files beside it written together with it (a refusal changes none of them);
// why is what the refused write gave. The last save is kept only when there is one: a regular
// file of the game's at fullPath as a reader finds it (where it waits, while a save waits to be
// put in place), not a link, a folder or anything else. The look changes nothing on the disk.
Kivo::NotSavedReports::Refusal RefusedUserFiles(const std::string& what, const std::string& fullPath,
                                                const plat::WriteError& why);

} // namespace kx
