#pragma once
// What the disk refused to keep, told in few words: the same refusal of the same file once, until
// a write of that file succeeds, and what one action (a pass of the main loop, the steps of
// leaving the game) could not keep in one box that names every file, why the disk refused it,
// and whether what was saved there last is still there.
#include "platform/fs/FileSystem.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Kivo {

class NotSavedReports {
public:
    struct Refusal {
        std::string what;  // "game", "profiles and scores", "settings"
        std::string where; // the file's real path
        // Why, as the refused call gave it; None: not known.
        plat::WriteError why = {};
        // The refusal left the file as it was, and there was one: the last save is kept.
        bool lastKept = false;
    };

    // tell shows the text to the player.
    explicit NotSavedReports(std::function<void(const std::string&)> tell) : mTell(std::move(tell)) { }

    // The WHAT (the game, the profiles and scores, ...) could not be saved to WHERE.
    void Refused(const Refusal& refusal);
    void Refused(const std::string& what, const std::string& where) { Refused(Refusal{what, where}); }
    // A write to WHERE succeeded: its next refusal is told again.
    void Kept(const std::string& where);
    // While a gathering is open the refusals wait; the last one to close tells them in one box.
    void BeginGathering();
    void EndGathering();

    // "The game could not be saved to A: the disk is full. The last save is kept."; several:
    // "The game could not be saved to A, the profiles and scores to B and the settings to C", the
    // reason said once when they share it, beside each file otherwise. In UTF-8, as the paths are.
    static std::string Text(const std::vector<Refusal>& refusals);
    // The reason in a few words ("the disk is full", "a folder stands in its place"); empty when
    // none is known.
    static std::string Reason(const Refusal& refusal);

private:
    std::function<void(const std::string&)> mTell;
    int mGathering = 0;
    std::vector<Refusal> mWaiting;
    std::set<std::string> mTold;
};

// One gathering for the scope's life.
class NotSavedGathering {
public:
    explicit NotSavedGathering(NotSavedReports& reports) : mReports(reports) { mReports.BeginGathering(); }
    ~NotSavedGathering() { mReports.EndGathering(); }
    NotSavedGathering(const NotSavedGathering&) = delete;
    NotSavedGathering& operator=(const NotSavedGathering&) = delete;

private:
    NotSavedReports& mReports;
};

} // namespace Kivo
