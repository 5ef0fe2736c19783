/*
 * Builds the start's messages from the game's looked-up words with built-in defaults, the reasons
 * in the code page and the full messages in UTF-8. Each full message is a looked-up opening, the
 * folder path and a looked-up ending, joined by Join so that only the looked-up words are
 * converted; the unfinished-saves text is built from fixed words and paths alone.
 */
#include "engine/app/StartWords.h"

#include "engine/core/Paths.h"
#include "platform/text/CodePage.h"

#include <utility>

namespace Kivo {

std::string StartWords::Join(const std::string& before, const std::string& path, const std::string& after)
{
    return plat::CodePageToUtf8(before) + path + plat::CodePageToUtf8(after);
}

std::string StartWords::Caption(const std::string& name, const std::string& defaultText) const
{
    return mWords(name, defaultText);
}

std::string StartWords::FolderRefusedBecause(plat::PrivateFolder check) const
{
    switch (check) {
    case plat::PrivateFolder::NotOwned: return mWords("DATA_FOLDER_NOT_OWNED", " belongs to another user.");
    case plat::PrivateFolder::Linked:
        return mWords("DATA_FOLDER_LINKED", " is a link to a folder, which is never followed there.");
    case plat::PrivateFolder::LinkNotOwned:
        return mWords("DATA_FOLDER_LINK_NOT_OWNED", " is a link that another user owns.");
    case plat::PrivateFolder::LinkLeadsNowhere:
        return mWords("DATA_FOLDER_LINK_LEADS_NOWHERE", " is a link that does not lead straight to a folder.");
    case plat::PrivateFolder::OpenToOthers: return mWords("DATA_FOLDER_OPEN_TO_OTHERS", " is open to other users.");
    case plat::PrivateFolder::NotAFolder:
        return mWords("DATA_FOLDER_NOT_A_FOLDER", " is a file, where a folder is needed.");
    // Any check value without its own case falls back to the general refusal.
    default: return mWords("DATA_FOLDER_NOT_PRIVATE", " cannot be made or kept private.");
    }
}

std::string StartWords::FolderNotLocked(const std::string& problem) const
{
    // The looked-up opening is followed by the problem and a closing period, e.g. " cannot be
    // locked: " + "busy" + ".".
    return mWords("DATA_FOLDER_NOT_LOCKED", " cannot be locked: ") + problem + ".";
}

std::string StartWords::DataFolderRefused(const std::string& folder, const std::string& reason) const
{
    // The reason is joined to the ending before conversion, so it must be in the code page like
    // the words: the result is the opening, the path, then the reason and the closing sentence.
    return Join(mWords("DATA_FOLDER_REFUSED", "The folder for your saved data cannot be used: "), folder,
                reason + mWords("DATA_FOLDER_NOTHING_SAVED", " Nothing is saved there in this run."));
}

std::string StartWords::SettingsFolderRefused(const std::string& folder, plat::PrivateFolder check) const
{
    return Join(mWords("SETTINGS_FOLDER_REFUSED", "The folder for your settings cannot be used: "), folder,
                FolderRefusedBecause(check) +
                    mWords("SETTINGS_FOLDER_NOTHING_KEPT", " Settings are neither read from it nor kept in this run."));
}

std::string StartWords::UnfinishedSaves(const std::vector<plat::UnfinishedSave>& unfinished) const
{
    // Nothing is lost: until then the files are read where they wait.
    std::string refusedByDisk, text;
    for (const plat::UnfinishedSave& save : unfinished) {
        // A save with no folder in the way was refused by the disk; these are gathered into one
        // comma-separated list, while each blocked save gets a sentence of its own.
        if (save.folderInTheWay.empty())
            refusedByDisk += (refusedByDisk.empty() ? "" : ", ") + save.folder;
        else
            text += (text.empty() ? "" : " ") +
                ("What was saved last to " + save.folder + " could not be put in place: a folder stands at " +
                 save.folderInTheWay +
                 ". It is read as it was saved, and put in place at the first start after that folder is gone.");
    }
    // The disk's sentence goes first: saves A and B refused and C blocked by D give "What was
    // saved last to A, B could not be put in place: the disk refuses changes. ..." followed by the
    // sentence about C and D.
    if (!refusedByDisk.empty())
        text = "What was saved last to " + refusedByDisk +
            " could not be put in place: the disk refuses changes. It is read as it was saved, and put in place at "
            "a later start." +
            (text.empty() ? "" : " " + text);
    return text;
}

std::string StartWords::DataFolderInUse(const std::string& folder) const
{
    // The trailing slash is removed so the folder reads as a name before " are in use".
    return Join(
        mWords("DATA_FOLDER_IN_USE", "The saved data in "), WithoutTrailingSlash(folder),
        mWords("DATA_FOLDER_IN_USE_NOTHING_KEPT", " are in use by a running game: nothing is kept there in this run."));
}

std::string StartWords::AlreadyRunning(const std::string& folder) const
{
    return Join(mWords("ALREADY_RUNNING", "The game is already running with your saved data in "),
                WithoutTrailingSlash(folder),
                mWords("ALREADY_RUNNING_ONE_AT_A_TIME",
                       ". Only one game at a time may use them: switch to the one "
                       "running, or end it before starting another."));
}

} // namespace Kivo
