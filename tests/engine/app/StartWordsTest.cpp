// The start's words: the game's own words (its text properties, in the code page) joined with
// paths in UTF-8, the words converted once and the paths kept in their own letters.
#include "engine/app/StartWords.h"

#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The game's words where it has them (in the code page), the defaults elsewhere.
Kivo::StartWords WordsOf(const std::map<std::string, std::string>& game)
{
    return Kivo::StartWords([game](const std::string& name, const std::string& defaultText) {
        const auto it = game.find(name);
        return it != game.end() ? it->second : defaultText;
    });
}

TEST(StartWords, TheGamesWordsAreConvertedAndPathsKeptInTheirOwnLetters)
{
    const std::string path = "/home/\xC3\x84nnchen/.local/share/Q/"; // "Ännchen", in UTF-8
    const std::string own = "/home/\xC3\x84nnchen/.local/share/Q";
    const std::string word = "\xC9t\xE9 "; // "Été ", in the code page
    const std::string said = plat::CodePageToUtf8(word);
    ASSERT_NE(said, word) << "the code page's letters are not converted";

    const Kivo::StartWords defaults = WordsOf({});
    EXPECT_EQ(defaults.AlreadyRunning(path),
              "The game is already running with your saved data in " + own +
                  ". Only one game at a time may use them: switch to the one running, or end it before starting "
                  "another.");
    EXPECT_EQ(defaults.DataFolderInUse(path),
              "The saved data in " + own + " are in use by a running game: nothing is kept there in this run.");

    const Kivo::StartWords game = WordsOf({{"ALREADY_RUNNING", word},
                                           {"ALREADY_RUNNING_ONE_AT_A_TIME", word},
                                           {"DATA_FOLDER_REFUSED", word},
                                           {"DATA_FOLDER_NOT_OWNED", word},
                                           {"DATA_FOLDER_NOTHING_SAVED", word},
                                           {"SETTINGS_FOLDER_REFUSED", word},
                                           {"SETTINGS_FOLDER_NOTHING_KEPT", word}});
    EXPECT_EQ(game.AlreadyRunning(path), said + own + said);
    EXPECT_EQ(game.DataFolderRefused(path, game.FolderRefusedBecause(plat::PrivateFolder::NotOwned)),
              said + path + said + said);
    EXPECT_EQ(game.SettingsFolderRefused(path, plat::PrivateFolder::NotOwned), said + path + said + said);
    EXPECT_EQ(Kivo::StartWords::Join(word, path, word), said + path + said);
}

} // namespace
