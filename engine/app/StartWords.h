#pragma once
// The words of the start's boxes and lines: a per-user or settings folder refused, saves a start
// could not put in place, a game already running on the same saved data. Made here only. The
// game's own words come from its text properties, in the code page; paths are in UTF-8, in their
// own letters: Join is the one way the two meet, the words converted once.
#include "platform/fs/FileSystem.h"

#include <functional>
#include <string>
#include <vector>

namespace Kivo {

class StartWords {
public:
    // The game's text of the name, or defaultText when it has none; in the code page.
    using Lookup = std::function<std::string(const std::string& name, const std::string& defaultText)>;

    explicit StartWords(Lookup words) : mWords(std::move(words)) { }

    // before + path + after in UTF-8: the game's words converted from the code page, the path as
    // it is.
    static std::string Join(const std::string& before, const std::string& path, const std::string& after);

    // In the code page: a box's caption, and why a folder was refused (" belongs to another
    // user.").
    std::string Caption(const std::string& name, const std::string& defaultText) const;
    std::string FolderRefusedBecause(plat::PrivateFolder check) const;
    std::string FolderNotLocked(const std::string& problem) const;

    // In UTF-8. The per-user folder refused (folder: what was refused), for reason (in the code
    // page).
    std::string DataFolderRefused(const std::string& folder, const std::string& reason) const;
    std::string SettingsFolderRefused(const std::string& folder, plat::PrivateFolder check) const;
    // The saves a start found committed and could not put in place; empty when none.
    std::string UnfinishedSaves(const std::vector<plat::UnfinishedSave>& unfinished) const;
    // A screensaver beside the game that holds the saved data in folder.
    std::string DataFolderInUse(const std::string& folder) const;
    // A second game on the saved data in folder.
    std::string AlreadyRunning(const std::string& folder) const;

private:
    Lookup mWords;
};

} // namespace Kivo
