#pragma once
// Files that scripts name (game saves, player files, the state file) live in the per-user
// folder. A name is taken relative to it and may not leave it.
#include <string>

namespace kx {

// The per-user folder followed by the name. False for an empty or absolute name, a name with a
// ".." component, or when there is no per-user folder.
bool UserFilePath(const std::string& name, std::string& fullPath);

} // namespace kx
