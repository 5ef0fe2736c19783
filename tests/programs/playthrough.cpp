// The headless playthrough: the real game (the same run as the program's entry) on the built
// data folder, with SDL's dummy drivers and scratch configuration and per-user folders, driven
// by real mouse and key messages posted to its window and read by the engine's message path.
// Click targets are computed from the live widgets at every update by a helper chunk
// (tests/playthrough/targets.lua) run in the game's own Lua machine. Any message box the game
// shows fails the run, unless the steps file expects it.
//
//     playthrough [--real-clock] [--home DIR] --data DIR RUN...
//
// The game runs on game time (see GameTime below) unless --real-clock keeps the wall clock.
// --home plays in the given scratch home (its config and data folders may be small file systems
// of the caller's), which is kept afterwards.
// Each RUN is tests/playthrough/RUN.steps, played as a fresh game process, in the order given,
// all runs sharing one scratch home (so a later run sees what an earlier one saved). The steps
// language is described in tests/playthrough/README.md. The exit status is 0 when every run
// ended as its file expects.
#include "common/HostileFiles.h"
#include "common/TestPictures.h"
#include "engine/core/Paths.h"
#include "engine/net/HTTPTransfer.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/lua/CLua.h"
#include "game/app/CApplication.h"
#include "game/app/GameEntry.h"
#include "game/progression/CGodPlace.h"
#include "game/progression/CSatisfactionView.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileCalls.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/RegistryStore.h"
#include "platform/sys/Process.h"
#include "platform/time/Clock.h"
#include "platform/ui/MessageSink.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Steps files

struct Step {
    int line = 0;
    std::string verb;
    std::string arg;
};

struct Edit {
    std::string file, from, to;
};

// A file of the per-user folder cut to a length, with one bit turned over, or with every text of
// a save (a 32-bit length and its bytes) that reads FROM made TO.
struct Damage {
    std::string file;
    enum { Truncate, Flip, Rename } how = Truncate;
    long at = 0;
    std::string from, to;
};

struct Script {
    std::string name;
    std::vector<Edit> edits;
    std::vector<std::string> removals;
    std::vector<Damage> damages;
    int expectExit = 0;
    std::vector<plat::MessageRecord> expectBoxes;
    // Boxes the run may show or not (they are not counted).
    std::vector<plat::MessageRecord> allowBoxes;
    // How many of the expected boxes the run shows in all; -1: any number.
    int expectBoxCount = -1;
    bool expectNoWindow = false;
    // The game's disk refuses every change from its start (read-only).
    bool readOnlyDisk = false;
    std::vector<Step> steps;
    // Demo runs: the game's command line ("{scratch}" is the scratch folder), the run's own home
    // (a copy of the shared one taken when first named), and per-user files that must end equal
    // to those of another home.
    std::vector<std::string> args;
    std::string home;
    std::vector<std::pair<std::string, std::string>> sameFiles;
    // Numbers put into the game's settings before it starts.
    std::vector<std::pair<std::string, int32_t>> settings;
    // The home's folders whose small file systems are filled before it starts (KB left free).
    std::vector<std::pair<std::string, long>> fills;
    // Paths in the home where a plain file stands before the game starts (where it wants a folder).
    std::vector<std::string> filesAt;
};

const char* const kVerbs[] = {"wait",           "gone",      "click",       "type",       "key",        "until",
                              "expect",         "file",      "no-file",     "appdata",    "updates",    "play-until",
                              "focus",          "read-only", "writable",    "remember",   "unchanged",  "shot",
                              "same-shot",      "pace",      "kill",        "close",      "exit",       "fill-now",
                              "unfill",         "signal",    "keep",        "whole",      "base",       "restore",
                              "no-box",         "refold",    "fault-start", "fault-stop", "case-begin", "case-end",
                              "refuse-changes", "changed"};

// FILE truncate N | FILE flip OFFSET
bool ReadDamage(const std::string& arg, Damage& d)
{
    std::istringstream words(arg);
    std::string how;
    if (!(words >> d.file >> how))
        return false;
    if (how == "rename") {
        d.how = Damage::Rename;
        return bool(words >> d.from >> d.to);
    }
    d.how = how == "truncate" ? Damage::Truncate : Damage::Flip;
    return (how == "truncate" || how == "flip") && words >> d.at && d.at >= 0;
}

// What a damage needs of its file, for the message when the file does not have it.
std::string DamageWants(const Damage& d)
{
    if (d.how == Damage::Rename)
        return "no " + d.file + " holding the text \"" + d.from + "\"";
    return "no " + d.file + " of more than " + std::to_string(d.at) + " bytes";
}

// Cuts the file, turns over the lowest bit of one byte or renames a text; false when it has no
// byte there or no such text.
bool ApplyDamage(const std::string& path, const Damage& d)
{
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes))
        return false;
    if (d.how == Damage::Rename)
        return qvtest::RenameSavedText(bytes, d.from, d.to) && plat::WriteFileAtomically(path, bytes);
    if (size_t(d.at) >= bytes.size())
        return false;
    if (d.how == Damage::Truncate)
        bytes.resize(size_t(d.at));
    else
        bytes[size_t(d.at)] = char(bytes[size_t(d.at)] ^ 0x01);
    return plat::WriteFileAtomically(path, bytes);
}

// The small file system (a tmpfs of 16 MB at most, never another) that the folder lies on is
// filled by one file so that exactly kb KB stay free; kb < 0 removes that file.
bool Fill(const std::string& folder, long kb, std::string& why)
{
    const std::string filler = folder + "/.playthrough-filler";
    struct statfs fs;
    if (::statfs(folder.c_str(), &fs) != 0 || fs.f_type != TMPFS_MAGIC ||
        uint64_t(fs.f_blocks) * uint64_t(fs.f_bsize) > (16u << 20))
        return why = folder + " is not on a small tmpfs of the test's own", false;
    ::unlink(filler.c_str());
    if (kb < 0)
        return true;
    auto freeBytes = [&] {
        struct statvfs v;
        return ::statvfs(folder.c_str(), &v) == 0 ? uint64_t(v.f_bavail) * uint64_t(v.f_frsize) : 0;
    };
    const uint64_t left = uint64_t(kb) * 1024, before = freeBytes();
    if (before < left)
        return why = "only " + std::to_string(before / 1024) + " KB free in " + folder, false;
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool made = fd >= 0 && (before == left || ::fallocate(fd, 0, 0, off_t(before - left)) == 0);
    if (fd >= 0)
        ::close(fd);
    if (!made || freeBytes() != left)
        return why = "cannot leave exactly " + std::to_string(kb) + " KB free in " + folder, false;
    return true;
}

// The home's folder that "fill" names: "data" or "config"; empty for any other word.
std::string FillFolder(const std::string& home, const std::string& which)
{
    return which == "data" || which == "config" ? home + "/" + which : std::string();
}

// CAPTION|TEXT, the text optional.
plat::MessageRecord BoxOf(const std::string& arg)
{
    const size_t bar = arg.find('|');
    return {arg.substr(0, bar), bar == std::string::npos ? "" : arg.substr(bar + 1), 0};
}

bool ReadScript(const std::string& path, Script& script, std::string& error)
{
    std::string text;
    if (!plat::ReadWholeFile(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        line = line.substr(start);
        const size_t space = line.find_first_of(" \t");
        const std::string verb = line.substr(0, space);
        std::string arg =
            space == std::string::npos ? std::string() : line.substr(line.find_first_not_of(" \t", space));
        if (verb == "edit") {
            // edit FILE FROM TO: three words
            std::istringstream words(arg);
            Edit e;
            if (!(words >> e.file >> e.from >> e.to)) {
                error = path + ":" + std::to_string(n) + ": edit FILE FROM TO";
                return false;
            }
            script.edits.push_back(e);
        } else if (verb == "remove") {
            script.removals.push_back(arg);
        } else if (verb == "damage" || verb == "damage-now") {
            Damage d;
            if (!ReadDamage(arg, d)) {
                error = path + ":" + std::to_string(n) + ": " + verb + " FILE truncate N|flip OFFSET|rename FROM TO";
                return false;
            }
            if (verb == "damage")
                script.damages.push_back(d);
            else
                script.steps.push_back({n, verb, arg});
        } else if (verb == "expect-exit") {
            script.expectExit = std::atoi(arg.c_str());
        } else if (verb == "expect-box") {
            script.expectBoxes.push_back(BoxOf(arg));
        } else if (verb == "fill") {
            std::istringstream words(arg);
            std::pair<std::string, long> fill;
            if (!(words >> fill.first >> fill.second) || fill.second < 0) {
                error = path + ":" + std::to_string(n) + ": fill data|config KB";
                return false;
            }
            script.fills.push_back(fill);
        } else if (verb == "allow-box") {
            script.allowBoxes.push_back(BoxOf(arg));
        } else if (verb == "expect-boxes") {
            script.expectBoxCount = std::atoi(arg.c_str());
        } else if (verb == "expect-no-window") {
            script.expectNoWindow = true;
        } else if (verb == "read-only-disk") {
            script.readOnlyDisk = true;
        } else if (verb == "file-at") {
            if (arg.empty() || arg.find("..") != std::string::npos) {
                error = path + ":" + std::to_string(n) + ": file-at PATH (below the home)";
                return false;
            }
            script.filesAt.push_back(arg);
        } else if (verb == "args") {
            std::istringstream words(arg);
            for (std::string word; words >> word;)
                script.args.push_back(word);
        } else if (verb == "setting") {
            // setting NAME NUMBER
            std::istringstream words(arg);
            std::pair<std::string, int32_t> setting;
            if (!(words >> setting.first >> setting.second)) {
                error = path + ":" + std::to_string(n) + ": setting NAME NUMBER";
                return false;
            }
            script.settings.push_back(setting);
        } else if (verb == "home") {
            script.home = arg;
        } else if (verb == "same-file") {
            // same-file FILE HOME
            std::istringstream words(arg);
            std::string file, home;
            if (!(words >> file >> home)) {
                error = path + ":" + std::to_string(n) + ": same-file FILE HOME";
                return false;
            }
            script.sameFiles.emplace_back(file, home);
        } else {
            bool known = false;
            for (const char* v : kVerbs)
                known = known || verb == v;
            if (!known) {
                error = path + ":" + std::to_string(n) + ": unknown step \"" + verb + "\"";
                return false;
            }
            script.steps.push_back({n, verb, arg});
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Faults of the file layer: QV_PLAYTHROUGH_FAULTS lists the calls to refuse, one for each case
// (AT WAY ERRNO, separated by ';'; WAY once, on or kill), counted from "fault-start";
// QV_PLAYTHROUGH_FAULT_RECORD names a file that receives the calls instead (one a line).

struct FaultPlan {
    size_t at = 0;
    plat::FileCallTrace::Way way = plat::FileCallTrace::Way::None;
    int error = 0;
};

std::vector<FaultPlan> FaultPlans()
{
    std::vector<FaultPlan> plans;
    const char* list = std::getenv("QV_PLAYTHROUGH_FAULTS");
    std::istringstream cases(list ? list : "");
    for (std::string one; std::getline(cases, one, ';');) {
        std::istringstream words(one);
        FaultPlan plan;
        std::string way;
        if (!(words >> plan.at >> way >> plan.error))
            continue;
        using Way = plat::FileCallTrace::Way;
        plan.way = way == "once" ? Way::Once
            : way == "on"        ? Way::FromThenOn
            : way == "kill"      ? Way::EndProcess
                                 : Way::None;
        plans.push_back(plan);
    }
    return plans;
}

// A disk gone read-only: every change this thread makes to it is refused (EROFS) from now on,
// reading still works.
std::unique_ptr<plat::FileCallTrace> ReadOnlyDisk()
{
    auto trace = std::make_unique<plat::FileCallTrace>(0, plat::FileCallTrace::Way::FromThenOn, EROFS, true);
    trace->Start();
    return trace;
}

bool PlansAKill()
{
    for (const FaultPlan& plan : FaultPlans())
        if (plan.way == plat::FileCallTrace::Way::EndProcess)
            return true;
    return false;
}

// Where "keep" and "base" put a file of the per-user folder: the scratch folder outlives the run.
std::string KeptPath(const std::string& kind, const std::string& file)
{
    const char* scratch = std::getenv("QV_PLAYTHROUGH_SCRATCH");
    std::string name = file;
    std::replace(name.begin(), name.end(), '/', '_');
    return std::string(scratch ? scratch : ".") + "/" + kind + "-" + name;
}

// ---------------------------------------------------------------------------------------------
// Game time

// The main loop's clock counts only what its own waits let pass, and those waits do not sleep:
// game time advances by the game's steps, a level plays as fast as the processor allows, and a
// slow or loaded machine plays the same updates. Drawing the frame in software under the
// sanitizers costs far more than an update, so the game is drawn once a second of game time: the
// loop's speed is set to ten (a step takes a tenth of the clock's time, which nothing else sees)
// and each wait lets at least a hundred steps pass, so the loop runs the hundred updates its
// catch-up limit allows at that speed before it draws. Refreshes pace nothing on the dummy display,
// so pacing by them, which draws after every update, is off from the start. Work that runs on the
// wall clock in threads of its own (the loading thread, HTTP transfers) still needs real time:
// while any of it runs a wait passes for real and lets only what it asked for pass, so the loading
// screen does not race through its updates (and the steps' time limits) while the pictures are
// decoded, and the loop leaves the processor to that work. Frames that the steps compare are
// drawn afresh when they are taken.
class GameTime {
public:
    static constexpr double kSpeed = 10.0;
    static constexpr uint32_t kLeastWaitMs = 100;

    void Drive(kx::CApplication& app)
    {
        mNow = app.Clock().Now();
        app.Clock().SetUpdateMultiplier(kSpeed);
        app.Clock().SetVSyncBroken();
        app.Clock().SetClock([this] { return mNow.load(); });
        app.Clock().SetSleep([this, &app](uint32_t ms) {
            if (WallClockWorkRuns(app)) {
                plat::SleepMs(ms);
                mNow += ms;
            } else {
                std::this_thread::yield(); // a wait for another thread's flag still lets it run
                mNow += std::max(ms, kLeastWaitMs);
            }
        });
    }

private:
    static bool WallClockWorkRuns(const kx::CApplication& app)
    {
        return app.LoadingThreadWorks() || Kivo::HTTPTransfer::WorkersRunning() > 0;
    }

    // Read by the cursor thread too.
    std::atomic<uint32_t> mNow{0};
};

// ---------------------------------------------------------------------------------------------
// One run: the game in this process, driven at each update

// A wait gives up after this many updates (a minute of game time).
constexpr int kWaitUpdates = 6000;
// A played level may take five minutes of game time; a click every half second at most.
constexpr int kPlayUpdates = 30000;
constexpr int kPlayGap = 50;

// __pt_satisfaction(widget): the satisfaction the gauge or the god's panel shows now and the one
// it moves toward; nothing for any other widget. Conditions read the widgets' look through it.
int SatisfactionShown(lua_State* L)
{
    const luabind::object widget(luabind::from_stack(L, 1));
    zr::gui::CBaseWidget* w = luabind::object_cast_nothrow<zr::gui::CBaseWidget*>(widget).get_value_or(nullptr);
    if (auto* gauge = dynamic_cast<kx::CSatisfactionView*>(w)) {
        lua_pushnumber(L, gauge->GetDisplayed());
        lua_pushnumber(L, gauge->GetTarget());
        return 2;
    }
    if (auto* god = dynamic_cast<kx::CGodPlace*>(w)) {
        lua_pushnumber(L, god->GetDisplayedSatisfaction());
        lua_pushnumber(L, god->GetTargetSatisfaction());
        return 2;
    }
    return 0;
}

class Driver {
public:
    Driver(const Script& script, const std::string& helperChunk) : mScript(script), mHelper(helperChunk) { }

    void Update(kx::CApplication& app)
    {
        ++mUpdates;
        if (mFailed)
            return;
        // Past its last step the game must end by itself (a replayed demo cannot be steered).
        if (Done()) {
            if (++mWaited > kWaitUpdates)
                Fail(app, "the game did not end after the last step");
            return;
        }
        if (!mHelperLoaded) {
            mHelperLoaded = true;
            if (!app.GetLua().DoString(mHelper))
                return Fail(app, "the helper chunk did not load");
            lua_register(app.GetLua().GetLuaState(), "__pt_satisfaction", SatisfactionShown);
            // A desktop gives a new window the focus; the dummy video driver never does.
            Post(app, plat::WM_ACTIVATEAPP, 1, 0);
        }
        if (UnexpectedBox(app))
            return;
        SetRoot(app);
        const Step& step = mScript.steps[mNext];
        std::string why;
        const int result = Run(app, step, why);
        if (result < 0)
            return Fail(app, why);
        if (result > 0) {
            std::printf("playthrough %s:%d: %s %s\n", mScript.name.c_str(), step.line, step.verb.c_str(),
                        step.arg.c_str());
            ++mNext;
            mWaited = 0;
        } else if (const int limit = step.verb == "play-until" ? kPlayUpdates : kWaitUpdates; ++mWaited > limit) {
            Fail(app, "still waiting after " + std::to_string(limit) + " updates" + (why.empty() ? "" : ": " + why));
        }
    }

    // The run's verdict once the game has ended with the status.
    int Finish(int status, const plat::MessageRecorder& boxes)
    {
        if (mFailed)
            return 3;
        bool ok = BoxesAsExpected(boxes.Records());
        if (mScript.expectNoWindow && (mUpdates > 0 || kx::CApplication::Instance().GetMainWindow())) {
            std::fprintf(stderr, "playthrough %s: the game opened its window\n", mScript.name.c_str());
            ok = false;
        }
        if (!Done()) {
            const Step& step = mScript.steps[mNext];
            std::fprintf(stderr, "playthrough %s:%d: the game ended before \"%s %s\"\n", mScript.name.c_str(),
                         step.line, step.verb.c_str(), step.arg.c_str());
            ok = false;
        }
        if (status != mScript.expectExit) {
            std::fprintf(stderr, "playthrough %s: exit status %d, expected %d\n", mScript.name.c_str(), status,
                         mScript.expectExit);
            ok = false;
        }
        return ok ? 0 : 3;
    }

    // The game ended the process itself (an unplayable demo, a second instance), or the run's
    // "exit" step did, and the exit handlers have torn the application down: its boxes are still
    // checked; nonzero when they are not the expected ones.
    int FinishAtExit() const
    {
        const bool exited = mExitStatus >= 0;
        return BoxesAsExpected(mBoxes.Records()) && (Done() || (exited && mNext + 1 == mScript.steps.size())) &&
                mScript.expectExit == (exited ? mExitStatus : 0)
            ? 0
            : 3;
    }

private:
    bool Done() const { return mNext >= mScript.steps.size(); }

    // Every box shown was expected and every expected box was shown; the others are named.
    bool BoxesAsExpected(const std::vector<plat::MessageRecord>& shown) const
    {
        bool ok = true;
        for (const plat::MessageRecord& record : shown) {
            if (!Expected(record)) {
                std::fprintf(stderr, "playthrough %s: unexpected box [%s] %s\n", mScript.name.c_str(),
                             record.caption.c_str(), record.text.c_str());
                ok = false;
            }
        }
        for (const plat::MessageRecord& expected : mScript.expectBoxes) {
            bool seen = false;
            for (const plat::MessageRecord& record : shown)
                seen = seen || Matches(expected, record);
            if (!seen) {
                std::fprintf(stderr, "playthrough %s: the box [%s] %s was not shown\n", mScript.name.c_str(),
                             expected.caption.c_str(), expected.text.c_str());
                ok = false;
            }
        }
        const size_t count = size_t(std::count_if(shown.begin(), shown.end(), [&](const plat::MessageRecord& r) {
            return Expected(r, mScript.expectBoxes);
        }));
        if (mScript.expectBoxCount >= 0 && count != size_t(mScript.expectBoxCount)) {
            std::fprintf(stderr, "playthrough %s: %zu expected boxes were shown, not %d\n", mScript.name.c_str(), count,
                         mScript.expectBoxCount);
            ok = false;
        }
        return ok;
    }

    bool Expected(const plat::MessageRecord& record) const
    {
        return Expected(record, mScript.expectBoxes) || Expected(record, mScript.allowBoxes);
    }

    static bool Expected(const plat::MessageRecord& record, const std::vector<plat::MessageRecord>& among)
    {
        for (const plat::MessageRecord& e : among)
            if (Matches(e, record))
                return true;
        return false;
    }

    // A "*" in an expected text stands for any text (for boxes that name a path in the scratch
    // home).
    static bool Matches(const plat::MessageRecord& expected, const plat::MessageRecord& record)
    {
        const std::string& e = expected.text;
        if (expected.caption != record.caption)
            return false;
        return Glob(e, 0, record.text, 0);
    }

    // Whether text from t on is pattern from p on, a "*" standing for any run of characters.
    static bool Glob(const std::string& pattern, size_t p, const std::string& text, size_t t)
    {
        for (; p < pattern.size(); ++p, ++t) {
            if (pattern[p] == '*') {
                for (size_t from = t; from <= text.size(); ++from)
                    if (Glob(pattern, p + 1, text, from))
                        return true;
                return false;
            }
            if (t >= text.size() || text[t] != pattern[p])
                return false;
        }
        return t == text.size();
    }

    bool UnexpectedBox(kx::CApplication& app)
    {
        // Every unexpected box is named: a script error comes as two (the exception, then Lua's text).
        std::string boxes;
        for (const plat::MessageRecord& record : mBoxes.Records()) {
            if (!Expected(record))
                boxes += (boxes.empty() ? "" : "; ") + ("[" + record.caption + "] " + record.text);
        }
        if (boxes.empty())
            return false;
        Fail(app, "a message box came up: " + boxes);
        return true;
    }

    void Fail(kx::CApplication& app, const std::string& why)
    {
        mFailed = true;
        const Step* step = Done() ? nullptr : &mScript.steps[mNext];
        std::fprintf(stderr, "playthrough %s:%d: %s %s: FAILED: %s\n", mScript.name.c_str(), step ? step->line : 0,
                     step ? step->verb.c_str() : "", step ? step->arg.c_str() : "", why.c_str());
        app.Shutdown();
    }

    // The helper chunk finds widgets from the root it is given at each update (a loaded save
    // brings a new one).
    void SetRoot(kx::CApplication& app)
    {
        lua_State* L = app.GetLua().GetLuaState();
        if (L)
            luabind::globals(L)["__pt_root"] = app.GetRoot().get();
    }

    // Calls a helper function with one string; its results are left on the stack (nothing after
    // an error, which the reason then holds).
    bool CallHelper(kx::CApplication& app, const char* function, const std::string& arg, int results, std::string& why)
    {
        lua_State* L = app.GetLua().GetLuaState();
        lua_getglobal(L, function);
        lua_pushlstring(L, arg.data(), arg.size());
        if (lua_pcall(L, 1, results, 0) != LUA_OK) {
            why = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
            lua_pop(L, 1);
            return false;
        }
        return true;
    }

    // The widget's centre on the screen, when it is shown.
    bool Target(kx::CApplication& app, const std::string& path, int& x, int& y, std::string& why)
    {
        lua_State* L = app.GetLua().GetLuaState();
        if (!CallHelper(app, "__pt_target", path, 2, why))
            return false;
        const bool shown = lua_isnumber(L, -2) != 0;
        if (shown) {
            x = int(std::floor(lua_tonumber(L, -2)));
            y = int(std::floor(lua_tonumber(L, -1)));
        } else if (lua_isstring(L, -1)) {
            why = lua_tostring(L, -1);
        }
        lua_pop(L, 2);
        return shown;
    }

    // The board's next click, computed from the live widgets (stripes move between updates).
    bool BoardClick(kx::CApplication& app, int& x, int& y, std::string& why)
    {
        lua_State* L = app.GetLua().GetLuaState();
        lua_getglobal(L, "__pt_board_click");
        if (lua_pcall(L, 0, 2, 0) != LUA_OK) {
            why = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
            lua_pop(L, 1);
            return false;
        }
        const bool found = lua_isnumber(L, -2) != 0;
        if (found) {
            x = int(std::floor(lua_tonumber(L, -2)));
            y = int(std::floor(lua_tonumber(L, -1)));
        } else if (lua_isstring(L, -1)) {
            why = lua_tostring(L, -1);
        }
        lua_pop(L, 2);
        return found;
    }

    // A Lua expression's truth in the game's machine (compiled here: the machine itself loads no
    // code from strings); false with the reason after an error.
    bool Holds(kx::CApplication& app, const std::string& expression, std::string& why)
    {
        lua_State* L = app.GetLua().GetLuaState();
        const std::string code = "return " + expression;
        if (luaL_loadbufferx(L, code.data(), code.size(), "=expression", "t") != LUA_OK ||
            lua_pcall(L, 0, 1, 0) != LUA_OK) {
            why = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
            lua_pop(L, 1);
            return false;
        }
        const bool holds = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        if (!holds)
            why = expression;
        return holds;
    }

    // The point of the screen (the game's 800 x 600) as the window's client area has it.
    static intptr_t ClientPoint(kx::CApplication& app, int x, int y)
    {
        const Kivo::Rect& d = app.GetWidgetManager()->displayRect;
        const Kivo::Rect& i = app.GetWidgetManager()->inputRect;
        int cx = x, cy = y;
        if (i.mWidth > 0 && i.mHeight > 0 && d.mWidth > 0 && d.mHeight > 0) {
            cx = int(std::floor(i.mX + (x - d.mX + 0.5) * i.mWidth / d.mWidth));
            cy = int(std::floor(i.mY + (y - d.mY + 0.5) * i.mHeight / d.mHeight));
        }
        return plat::MakeLParam(cx, cy);
    }

    void Post(kx::CApplication& app, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        plat::PostMessage(app.GetMainWindow(), message, wParam, lParam);
    }

    // The whole frame drawn afresh now (the last one shown may be some updates old), opaque.
    static bool Frame(kx::CApplication& app, std::vector<uint32_t>& pixels, int& w, int& h)
    {
        app.GetWidgetManager()->InvalidateAll();
        app.GetWidgetManager()->DrawDirtyWidgets();
        if (!app.ReadFrame(pixels, w, h))
            return false;
        for (uint32_t& p : pixels)
            p |= 0xFF000000u;
        return true;
    }

    // shot NAME writes the frame as scratch/NAME.png; same-shot NAME compares the frame with it,
    // pixel for pixel (both pictures go to the test output folder when they differ).
    static int Shot(kx::CApplication& app, const Step& step, std::string& why)
    {
        const char* scratch = std::getenv("QV_PLAYTHROUGH_SCRATCH");
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (!scratch)
            return why = "no scratch folder", -1;
        if (!Frame(app, pixels, w, h))
            return why = "no frame", -1;
        const std::string file = std::string(scratch) + "/" + step.arg + ".png";
        if (step.verb == "shot")
            return qvtest::WritePng(file, pixels.data(), w, h) ? 1 : (why = "cannot write " + file, -1);
        std::unique_ptr<ImageLib::Image> shot(ImageLib::ReadPNG(file));
        if (!shot)
            return why = "cannot read " + file, -1;
        size_t differ = 0;
        if (shot->mWidth == w && shot->mHeight == h) {
            for (size_t i = 0; i < pixels.size(); ++i)
                differ += (shot->mBits[i] | 0xFF000000u) != pixels[i];
            if (differ == 0)
                return 1;
        }
        qvtest::WriteOutputPicture(step.arg + "-first.png", shot->mBits, shot->mWidth, shot->mHeight, true);
        qvtest::WriteOutputPicture(step.arg + "-again.png", pixels.data(), w, h);
        return why = "the frame differs from " + step.arg + ".png in " + std::to_string(differ) + " pixels (" +
                   std::to_string(w) + "x" + std::to_string(h) + " against " + std::to_string(shot->mWidth) + "x" +
                   std::to_string(shot->mHeight) + ")",
               -1;
    }

    // 1 done, 0 not yet, -1 failed (why says how).
    int Run(kx::CApplication& app, const Step& step, std::string& why)
    {
        int x = 0, y = 0;
        if (step.verb == "wait")
            return Target(app, step.arg, x, y, why) ? 1 : 0;
        if (step.verb == "gone")
            return Target(app, step.arg, x, y, why) ? 0 : 1;
        if (step.verb == "until")
            return Holds(app, step.arg, why) ? 1 : 0;
        if (step.verb == "expect")
            return Holds(app, step.arg, why) ? 1 : (why = "not true: " + why, -1);
        if (step.verb == "click") {
            if (!Target(app, step.arg, x, y, why))
                return why = "not shown: " + why, -1;
            const intptr_t at = ClientPoint(app, x, y);
            Post(app, plat::WM_MOUSEMOVE, 0, at);
            Post(app, plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, at);
            Post(app, plat::WM_LBUTTONUP, 0, at);
            return 1;
        }
        if (step.verb == "type") {
            for (unsigned char c : step.arg)
                Post(app, plat::WM_CHAR, c, 1);
            return 1;
        }
        if (step.verb == "key") {
            const int key = std::atoi(step.arg.c_str());
            Post(app, plat::WM_KEYDOWN, uintptr_t(key), 1);
            Post(app, plat::WM_KEYUP, uintptr_t(key), intptr_t(0xC0000001u));
            return 1;
        }
        if (step.verb == "file" || step.verb == "no-file") {
            std::string bytes;
            const bool there = plat::ReadWholeFile(Kivo::GetAppDataDirectory() + step.arg, bytes) && !bytes.empty();
            if (there == (step.verb == "file"))
                return 1;
            return why = Kivo::GetAppDataDirectory() + step.arg + (there ? " exists" : " is missing or empty"), -1;
        }
        if (step.verb == "appdata") {
            const std::string folder = Kivo::GetAppDataDirectory();
            if (folder.size() >= step.arg.size() &&
                folder.compare(folder.size() - step.arg.size(), step.arg.size(), step.arg) == 0)
                return 1;
            return why = "the per-user folder is " + folder, -1;
        }
        if (step.verb == "fill-now" || step.verb == "unfill") {
            // The home is the one the driver gave the game (XDG_DATA_HOME is its data folder).
            const char* data = std::getenv("XDG_DATA_HOME");
            const std::string home = data ? std::string(data).substr(0, std::string(data).rfind('/')) : "";
            std::istringstream words(step.arg);
            std::string which;
            long kb = -1;
            words >> which;
            const std::string folder = FillFolder(home, which);
            if (folder.empty() || (step.verb == "fill-now" && !(words >> kb && kb >= 0)))
                return why = step.verb + " data|config" + (step.verb == "fill-now" ? " KB" : ""), -1;
            return Fill(folder, kb, why) ? 1 : -1;
        }
        if (step.verb == "read-only" || step.verb == "writable")
            return ReadOnly(Kivo::GetAppDataDirectory() + step.arg, step.verb == "read-only", why) ? 1 : -1;
        if (step.verb == "damage-now") {
            Damage d;
            ReadDamage(step.arg, d);
            if (ApplyDamage(Kivo::GetAppDataDirectory() + d.file, d))
                return 1;
            return why = DamageWants(d), -1;
        }
        if (step.verb == "keep" || step.verb == "base") {
            // The files as they are, for a later run ("whole", "restore").
            std::istringstream words(step.arg);
            for (std::string file; words >> file;) {
                std::string bytes;
                plat::ReadWholeFile(Kivo::GetAppDataDirectory() + file, bytes);
                if (!plat::WriteFileAtomically(KeptPath(step.verb, file), bytes))
                    return why = "cannot keep " + file, -1;
            }
            return 1;
        }
        if (step.verb == "changed") {
            // Every file differs from the one kept.
            std::istringstream words(step.arg);
            for (std::string file; words >> file;) {
                std::string now, then;
                plat::ReadWholeFile(Kivo::GetAppDataDirectory() + file, now);
                if (!plat::ReadWholeFile(KeptPath("keep", file), then) || now == then)
                    return why = file + " is as kept", -1;
            }
            return 1;
        }
        if (step.verb == "whole") {
            // One save, not a mix: every file as kept, or every one of them new.
            std::istringstream words(step.arg);
            std::string same, changed;
            bool kept = false;
            for (std::string file; words >> file;) {
                std::string now, then;
                plat::ReadWholeFile(Kivo::GetAppDataDirectory() + file, now);
                kept = plat::ReadWholeFile(KeptPath("keep", file), then) || kept;
                (now == then ? same : changed) += " " + file;
            }
            if (!kept || same.empty() || changed.empty())
                return 1;
            return why = "a mix of two saves: as kept" + same + ", new" + changed, -1;
        }
        if (step.verb == "restore") {
            std::istringstream words(step.arg);
            for (std::string file; words >> file;) {
                std::string bytes;
                if (!plat::ReadWholeFile(KeptPath("base", file), bytes) ||
                    !plat::WriteFileAtomically(Kivo::GetAppDataDirectory() + file, bytes))
                    return why = "cannot restore " + file, -1;
            }
            return 1;
        }
        if (step.verb == "no-box") {
            const std::vector<plat::MessageRecord> shown = mBoxes.Records();
            if (shown.size() <= mBoxesBefore)
                return 1;
            return why = "a box came up: [" + shown.back().caption + "] " + shown.back().text, -1;
        }
        if (step.verb == "refold") {
            // What a start does to the per-user folder before anything reads it: unfinished
            // saves are finished, what killed writers left is swept.
            const std::string folder = Kivo::GetAppDataDirectory();
            std::vector<plat::UnfinishedSave> unfinished;
            std::string problem;
            if (!plat::IsUsable(plat::HoldPrivateFolder(folder, &problem, &unfinished)))
                return why = "the per-user folder cannot be held again: " + problem, -1;
            plat::ReleasePrivateFolder(folder);
            if (!unfinished.empty())
                return why = "a save is left unfinished in " + unfinished.front().folder, -1;
            return 1;
        }
        if (step.verb == "fault-start") {
            const char* record = std::getenv("QV_PLAYTHROUGH_FAULT_RECORD");
            const std::vector<FaultPlan> plans = FaultPlans();
            if (!record && mCase >= plans.size())
                return why = "no fault planned for case " + std::to_string(mCase), -1;
            const FaultPlan plan = record ? FaultPlan() : plans[mCase];
            mTrace = std::make_unique<plat::FileCallTrace>(plan.at, plan.way, plan.error);
            std::fflush(stdout);
            mTrace->Start();
            return 1;
        }
        if (step.verb == "fault-stop") {
            if (!mTrace)
                return why = "no fault-start before", -1;
            const std::vector<plat::FileCallTrace::Call> calls = mTrace->Calls();
            const bool struck = mTrace->Struck();
            mTrace.reset();
            mBoxesBefore = mBoxes.Records().size();
            if (const char* record = std::getenv("QV_PLAYTHROUGH_FAULT_RECORD")) {
                std::string lines;
                for (const plat::FileCallTrace::Call& call : calls)
                    lines += std::string(plat::FileCallName(call.kind)) + " " + call.name + "\n";
                return plat::WriteFileAtomically(record, lines) ? 1 : (why = "cannot write " + std::string(record), -1);
            }
            if (!struck) {
                why = "the planned call was not reached; the calls:";
                for (const plat::FileCallTrace::Call& call : calls)
                    why += std::string(" ") + plat::FileCallName(call.kind) + " " + call.name + ";";
                return -1;
            }
            return 1;
        }
        if (step.verb == "refuse-changes") {
            // The disk goes read-only for the game from here on: every change is refused (EROFS),
            // reading still works.
            if (mTrace)
                return why = "a fault plan is running", -1;
            mTrace = ReadOnlyDisk();
            return 1;
        }
        if (step.verb == "case-begin") {
            mCaseBegin = mNext;
            return 1;
        }
        if (step.verb == "case-end") {
            // The next planned fault, from the step after "case-begin".
            if (++mCase < FaultPlans().size())
                mNext = mCaseBegin;
            return 1;
        }
        if (step.verb == "remember") {
            mRemembered[step.arg].clear();
            plat::ReadWholeFile(Kivo::GetAppDataDirectory() + step.arg, mRemembered[step.arg]);
            return 1;
        }
        if (step.verb == "unchanged") {
            std::string bytes;
            plat::ReadWholeFile(Kivo::GetAppDataDirectory() + step.arg, bytes);
            const auto it = mRemembered.find(step.arg);
            if (it != mRemembered.end() && it->second == bytes)
                return 1;
            return why = step.arg + (it == mRemembered.end() ? " was not remembered" : " has changed"), -1;
        }
        if (step.verb == "focus") {
            Post(app, plat::WM_ACTIVATEAPP, step.arg == "1" ? 1 : 0, 0);
            return 1;
        }
        if (step.verb == "pace") {
            mPlayGap = std::max(1, std::atoi(step.arg.c_str()) / 10);
            return 1;
        }
        if (step.verb == "close") {
            // As the window's close button does: the game saves what it would on leaving and ends.
            Post(app, plat::WM_CLOSE, 0, 0);
            return 1;
        }
        if (step.verb == "signal") {
            // As the system sends it: the terminal that started the game went away (HUP), or the
            // game is asked to end (TERM, INT). The game saves and ends by itself.
            const std::map<std::string, int> signals = {{"HUP", SIGHUP}, {"TERM", SIGTERM}, {"INT", SIGINT}};
            const auto it = signals.find(step.arg);
            if (it == signals.end())
                return why = "no such signal", -1;
            ::kill(::getpid(), it->second);
            return 1;
        }
        if (step.verb == "exit") {
            // As a library ending the process would, with the game's widgets in place: the
            // application goes with the exit handlers.
            std::printf("playthrough %s:%d: exit %s\n", mScript.name.c_str(), step.line, step.arg.c_str());
            std::fflush(stdout);
            mExitStatus = std::atoi(step.arg.c_str());
            std::exit(mExitStatus);
        }
        if (step.verb == "kill") {
            // As a crash or a power cut would end it: nothing of the game's own runs any more.
            std::printf("playthrough %s:%d: kill\n", mScript.name.c_str(), step.line);
            std::fflush(stdout);
            ::raise(SIGKILL);
        }
        if (step.verb == "play-until") {
            if (Holds(app, step.arg, why))
                return 1;
            // One move at a time: the game answers a click before the next is looked for.
            if (mWaited % mPlayGap == 0 && BoardClick(app, x, y, why)) {
                const intptr_t at = ClientPoint(app, x, y);
                Post(app, plat::WM_MOUSEMOVE, 0, at);
                Post(app, plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, at);
                Post(app, plat::WM_LBUTTONUP, 0, at);
            }
            return 0;
        }
        if (step.verb == "shot" || step.verb == "same-shot")
            return Shot(app, step, why);
        if (step.verb == "updates") {
            if (mWaited + 1 >= std::atoi(step.arg.c_str()))
                return 1;
            return 0;
        }
        return why = "unknown step", -1;
    }

    // The folder refuses new files. A privileged user writes past mode bits, so then every
    // write of this process to a file fails instead, as on a full disk.
    bool ReadOnly(const std::string& folder, bool on, std::string& why)
    {
        if (::chmod(folder.c_str(), on ? 0500 : 0700) != 0)
            return why = "cannot change " + folder, false;
        if (!on) {
            if (mFullDisk) {
                ::setrlimit(RLIMIT_FSIZE, &mFileLimit);
                mFullDisk = false;
            }
            return true;
        }
        const std::string probe = folder + "/.playthrough-probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.c_str());
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &mFileLimit);
        rlimit none = mFileLimit;
        none.rlim_cur = 0;
        if (::setrlimit(RLIMIT_FSIZE, &none) != 0)
            return why = "cannot stop writes to " + folder, false;
        mFullDisk = true;
        return true;
    }

    const Script& mScript;
    std::map<std::string, std::string> mRemembered;
    bool mFullDisk = false;
    rlimit mFileLimit{};
    std::string mHelper;
    bool mHelperLoaded = false;
    // Updates between two clicks of play-until (set by "pace").
    int mPlayGap = kPlayGap;
    size_t mNext = 0;
    int mWaited = 0;
    int mUpdates = 0;
    bool mFailed = false;
    // The status the run's "exit" step ended the process with; -1 before.
    int mExitStatus = -1;
    // Every box of the run, recorded instead of shown; "no-box" looks at those after the first
    // mBoxesBefore (the ones before the last fault-stop).
    plat::MessageRecorder mBoxes;
    size_t mBoxesBefore = 0;
    // The file calls counted from "fault-start" to "fault-stop", and the case of the fault plan.
    std::unique_ptr<plat::FileCallTrace> mTrace;
    size_t mCase = 0;
    size_t mCaseBegin = 0;

public:
    const plat::MessageRecorder& Boxes() const { return mBoxes; }
};

int PlayRun(const std::string& stepsFile, const std::string& dataFolder)
{
    Script script;
    std::string error, helper;
    script.name = Kivo::FileNameOf(stepsFile, true);
    if (!ReadScript(stepsFile, script, error) || !plat::ReadWholeFile(QV_PLAYTHROUGH_DIR "/targets.lua", helper)) {
        std::fprintf(stderr, "playthrough: %s\n", error.empty() ? "cannot read targets.lua" : error.c_str());
        return 2;
    }
    if (!plat::ChangeFolder(dataFolder)) {
        std::fprintf(stderr, "playthrough: no data folder %s\n", dataFolder.c_str());
        return 2;
    }
    Driver driver(script, helper);
    const char* scratch = std::getenv("QV_PLAYTHROUGH_SCRATCH");
    std::vector<std::string> args = script.args;
    for (std::string& arg : args) {
        const size_t at = arg.find("{scratch}");
        if (at != std::string::npos && scratch)
            arg.replace(at, 9, scratch);
        if (const size_t here = arg.find("{steps}"); here != std::string::npos)
            arg.replace(here, 7, QV_PLAYTHROUGH_DIR);
    }
    // The game's settings key, in the registry store of the run's home.
    plat::RegistryStore registry;
    for (const auto& [name, number] : script.settings) {
        if (!registry.WriteValue(plat::HKEY_CURRENT_USER, "SOFTWARE\\Tolmerry Interactive\\Qvt", name, plat::REG_DWORD,
                                 &number, sizeof number)) {
            std::fprintf(stderr, "playthrough: cannot store the setting %s\n", name.c_str());
            return 2;
        }
    }
    static const Driver* ending = nullptr;
    ending = &driver;
    std::atexit([] {
        if (ending)
            std::fflush(stdout), std::_Exit(ending->FinishAtExit());
    });
    std::string appData;
    GameTime gameTime;
    const bool realClock = std::getenv("QV_PLAYTHROUGH_REAL_CLOCK") != nullptr;
    const std::unique_ptr<plat::FileCallTrace> readOnly = script.readOnlyDisk ? ReadOnlyDisk() : nullptr;
    const int status = kx::RunGame(args, [&](kx::CApplication& app) {
        if (!realClock)
            gameTime.Drive(app);
        app.SetUpdateObserver([&driver, &app, &appData] {
            appData = Kivo::GetAppDataDirectory();
            driver.Update(app);
        });
    });
    ending = nullptr;
    int result = driver.Finish(status, driver.Boxes());
    kx::CApplication::DestroyInstance();
    // Files the game writes as it ends, compared with another home's once it has ended.
    const char* ownData = std::getenv("XDG_DATA_HOME");
    for (const auto& [file, home] : script.sameFiles) {
        std::string mine, theirs;
        const std::string other = scratch && ownData && appData.rfind(ownData, 0) == 0
            ? std::string(scratch) + "/homes/" + home + "/data" + appData.substr(std::strlen(ownData))
            : std::string();
        if (!plat::ReadWholeFile(appData + file, mine) || other.empty() || !plat::ReadWholeFile(other + file, theirs) ||
            mine != theirs) {
            std::fprintf(stderr, "playthrough %s: %s%s differs from %s%s\n", script.name.c_str(), appData.c_str(),
                         file.c_str(), other.c_str(), file.c_str());
            result = 3;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// The driver process: one scratch home, one game process per run

bool CopyTree(const std::string& from, const std::string& to)
{
    std::vector<plat::FolderEntry> entries;
    if (!plat::ListFolder(from, entries) || !plat::MakeFolderTree(to))
        return false;
    for (const plat::FolderEntry& entry : entries) {
        std::string bytes;
        if (entry.kind == plat::EntryKind::Folder) {
            if (!CopyTree(from + "/" + entry.name, to + "/" + entry.name))
                return false;
        } else if (!plat::ReadWholeFile(from + "/" + entry.name, bytes) ||
                   !plat::WriteFileAtomically(to + "/" + entry.name, bytes)) {
            return false;
        }
    }
    return true;
}

// A copy of the data folder with the run's edits; empty on failure.
std::string EditedData(const std::string& data, const std::string& scratch, const Script& script)
{
    const std::string copy = scratch + "/data-" + script.name;
    if (!CopyTree(data, copy))
        return std::string();
    for (const Edit& e : script.edits) {
        std::string bytes;
        size_t at;
        if (!plat::ReadWholeFile(copy + "/" + e.file, bytes) || (at = bytes.find(e.from)) == std::string::npos) {
            std::fprintf(stderr, "playthrough %s: no \"%s\" in %s\n", script.name.c_str(), e.from.c_str(),
                         e.file.c_str());
            return std::string();
        }
        bytes.replace(at, e.from.size(), e.to);
        if (!plat::WriteFileAtomically(copy + "/" + e.file, bytes))
            return std::string();
    }
    for (const std::string& file : script.removals) {
        if (!plat::RemoveFile(copy + "/" + file)) {
            std::fprintf(stderr, "playthrough %s: no %s to remove\n", script.name.c_str(), file.c_str());
            return std::string();
        }
    }
    return copy;
}

// The path of relative below folder, a few levels down (the per-user folder's name comes from
// the game's string table); empty when there is none.
std::string FindBelow(const std::string& folder, const std::string& relative, int depth = 3)
{
    if (plat::FileExists(folder + "/" + relative))
        return folder + "/" + relative;
    std::vector<plat::FolderEntry> entries;
    if (depth == 0 || !plat::ListFolder(folder, entries))
        return std::string();
    for (const plat::FolderEntry& entry : entries) {
        if (entry.kind != plat::EntryKind::Folder)
            continue;
        const std::string found = FindBelow(folder + "/" + entry.name, relative, depth - 1);
        if (!found.empty())
            return found;
    }
    return std::string();
}

// A run may end with a folder it made read-only: the next run and the clean-up find it as usual.
void MakeWritable(const std::string& folder)
{
    ::chmod(folder.c_str(), 0700);
    std::vector<plat::FolderEntry> entries;
    if (plat::ListFolder(folder, entries))
        for (const plat::FolderEntry& entry : entries)
            if (entry.kind == plat::EntryKind::Folder)
                MakeWritable(folder + "/" + entry.name);
}

// The run's damage to the files the runs before it saved in the per-user folder.
bool Damaged(const std::string& scratch, const Script& script)
{
    for (const Damage& d : script.damages) {
        const std::string path = FindBelow(scratch + "/data", d.file);
        if (path.empty() || !ApplyDamage(path, d)) {
            std::fprintf(stderr, "playthrough %s: %s to damage\n", script.name.c_str(), DamageWants(d).c_str());
            return false;
        }
    }
    return true;
}

// The plain files the run puts in the home before the game starts.
bool FilesPlaced(const std::string& home, const Script& script)
{
    for (const std::string& at : script.filesAt) {
        const std::string path = home + "/" + at;
        const size_t slash = path.rfind('/');
        if (!plat::MakeFolderTree(path.substr(0, slash), 0700) || !plat::WriteFileAtomically(path, "not a folder")) {
            std::fprintf(stderr, "playthrough %s: cannot put a file at %s\n", script.name.c_str(), at.c_str());
            return false;
        }
    }
    return true;
}

int Drive(const std::string& data, const std::vector<std::string>& runs, bool realClock, const std::string& given)
{
    char pattern[] = "/tmp/qv-playthrough-XXXXXX";
    const char* home = given.empty() ? ::mkdtemp(pattern) : given.c_str();
    if (!home) {
        std::perror("playthrough: scratch folder");
        return 2;
    }
    const std::string scratch = home;
    // The games take the signals that end a program as a terminal's would: none is ignored.
    for (int sig : {SIGHUP, SIGTERM, SIGINT})
        ::signal(sig, SIG_DFL);
    for (const char* sub : {"/config", "/data", "/runtime"})
        plat::MakeFolderTree(scratch + sub, 0700);
    int failures = 0;
    for (const std::string& run : runs) {
        const std::string stepsFile = std::string(QV_PLAYTHROUGH_DIR) + "/" + run + ".steps";
        Script script;
        std::string error;
        script.name = run;
        if (!ReadScript(stepsFile, script, error)) {
            std::fprintf(stderr, "playthrough: %s\n", error.c_str());
            ++failures;
            break;
        }
        const bool copied = !script.edits.empty() || !script.removals.empty();
        const std::string folder = copied ? EditedData(data, scratch, script) : data;
        // A run with a home of its own starts from a copy of the shared one as it stands.
        std::string home = scratch;
        if (!script.home.empty()) {
            home = scratch + "/homes/" + script.home;
            if (!plat::IsFolder(home) &&
                (!CopyTree(scratch + "/config", home + "/config") || !CopyTree(scratch + "/data", home + "/data") ||
                 !plat::MakeFolderTree(home + "/runtime", 0700)))
                home.clear();
        }
        std::vector<std::string> environment = {"QV_PLAYTHROUGH_STEPS=" + stepsFile,
                                                "QV_PLAYTHROUGH_DATA=" + folder,
                                                "QV_PLAYTHROUGH_SCRATCH=" + scratch,
                                                "XDG_CONFIG_HOME=" + home + "/config",
                                                "XDG_DATA_HOME=" + home + "/data",
                                                "XDG_RUNTIME_DIR=" + home + "/runtime",
                                                "SDL_VIDEODRIVER=dummy",
                                                "SDL_AUDIODRIVER=dummy"};
        if (realClock)
            environment.push_back("QV_PLAYTHROUGH_REAL_CLOCK=1");
        bool filled = true;
        for (const auto& fill : script.fills) {
            std::string why;
            const std::string full = FillFolder(home, fill.first);
            if (full.empty() || !Fill(full, fill.second, why)) {
                std::fprintf(stderr, "playthrough %s: fill %s: %s\n", run.c_str(), fill.first.c_str(), why.c_str());
                filled = false;
            }
        }
        const int status =
            folder.empty() || home.empty() || !filled || !Damaged(home, script) || !FilesPlaced(home, script)
            ? -1
            : plat::RunSelfAndWait(environment);
        if (!home.empty())
            MakeWritable(home + "/data");
        // A run that ends in "kill", or whose planned fault ends the process, passes when the game
        // died of it.
        const bool killed =
            ((!script.steps.empty() && script.steps.back().verb == "kill") || PlansAKill()) && status == 128 + SIGKILL;
        std::printf("playthrough %s: %s\n", run.c_str(), status == 0 || killed ? "passed" : "FAILED");
        if (status != 0 && !killed) {
            ++failures;
            break; // later runs build on this one
        }
    }
    if (given.empty())
        plat::RemoveFolderTree(scratch);
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A box the game shows is shown by a process started from this program's file.
    plat::ServeBoxProcess();
    if (const char* steps = std::getenv("QV_PLAYTHROUGH_STEPS")) {
        const char* data = std::getenv("QV_PLAYTHROUGH_DATA");
        return PlayRun(steps, data ? data : ".");
    }
    std::string data, home;
    std::vector<std::string> runs;
    bool realClock = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc)
            data = argv[++i];
        else if (arg == "--real-clock")
            realClock = true;
        else if (arg == "--home" && i + 1 < argc)
            home = argv[++i];
        else
            runs.push_back(arg);
    }
    if (data.empty() || runs.empty()) {
        std::fprintf(stderr, "usage: playthrough [--real-clock] [--home DIR] --data DIR RUN...\n");
        return 2;
    }
    return Drive(data, runs, realClock, home);
}
