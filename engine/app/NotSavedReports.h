#pragma once
// What the disk refused to keep, told in few words: the same refusal of the same file once, until
// a write of that file succeeds, and what one action (a pass of the main loop, the steps of
// leaving the game) could not keep in one box that names every file.
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Kivo {

class NotSavedReports {
public:
    using Refusal = std::pair<std::string, std::string>; // what, where

    // tell shows the text to the player.
    explicit NotSavedReports(std::function<void(const std::string&)> tell) : mTell(std::move(tell)) { }

    // The WHAT (the game, the profiles and scores, ...) could not be saved to WHERE.
    void Refused(const std::string& what, const std::string& where);
    // A write to WHERE succeeded: its next refusal is told again.
    void Kept(const std::string& where);
    // While a gathering is open the refusals wait; the last one to close tells them in one box.
    void BeginGathering();
    void EndGathering();

    // "The game could not be saved to A, the profiles and scores to B and the settings to C."
    static std::string Text(const std::vector<Refusal>& refusals);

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
