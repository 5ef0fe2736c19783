#pragma once
// Files that scripts name (game saves, player files, the state file) live in the per-user
// folder. A name is taken relative to it and may not leave it.
#include <string>
#include <vector>

namespace plat {
class AtomicWriteGroup;
}

namespace kx {

// The per-user folder followed by the name. False for an empty or absolute name, a name with a
// ".." component, or when there is no per-user folder.
bool UserFilePath(const std::string& name, std::string& fullPath);
// Whether this run has a per-user folder: none when the one there was refused at the start
// (the player was told then, and nothing is saved in this run).
bool HasUserFolder();
// While a game save is written, the files its scripts write beside it (in lua_save: their own
// file, the player's file) go into place with it, or none of them: the save hands its group here
// for that time. A file the scripts write elsewhere is written by itself.
class SaveFilesJoin {
public:
    SaveFilesJoin(plat::AtomicWriteGroup& group, const std::string& savePath);
    ~SaveFilesJoin();
    SaveFilesJoin(const SaveFilesJoin&) = delete;
    SaveFilesJoin& operator=(const SaveFilesJoin&) = delete;

private:
    // A save written while another is (from its scripts) joins its own group; the other's comes back.
    plat::AtomicWriteGroup* mPreviousGroup;
    std::string mPreviousFolder;
};
// The group a script's write of the per-user file at fullPath joins; null: it is written by itself.
plat::AtomicWriteGroup* SaveGroupFor(const std::string& fullPath);

} // namespace kx
