// The command line and its options, and the clipboard.
#include "engine/app/KivoAppBase.h"

#include "engine/app/DemoFile.h"
#include "engine/app/DemoSession.h"
#include "engine/core/Paths.h"
#include "engine/core/Text.h"
#include "platform/sys/Process.h"
#include "platform/text/CodePage.h"
#include "platform/window/Clipboard.h"
#include "platform/window/Window.h"

#include <csignal>
#include <cstdlib>

namespace Kivo {

namespace {

// The arguments as one command line: the program name quoted, arguments holding blanks quoted
// whole, so that the command-line splitting rules see each argument as it was given.
std::string JoinCommandLine(const std::vector<std::string>& args)
{
    std::string line = "\"quorvanta\"";
    for (const std::string& arg : args) {
        line += ' ';
        if (arg.find(' ') != std::string::npos)
            line += '"' + arg + '"';
        else
            line += arg;
    }
    return line;
}

int32_t ParseOptionNumber(const std::string& value)
{
    return int32_t(std::strtol(value.c_str(), nullptr, 10));
}

} // namespace

void KivoAppBase::ProcessCommandLine()
{
    std::string line = mCommandLine.empty() ? JoinCommandLine(mCommandLineArgs) : mCommandLine;
    size_t start = 0;
    bool options = true;
    if (!line.empty() && line[0] == '"') {
        size_t close = line.find('"', 1);
        options = close != std::string::npos;
        start = close + 1;
    }
    if (options) {
        size_t blank = line.find(' ', start);
        if (blank != std::string::npos)
            SplitCommandLine(line.substr(blank + 1));
    }
    mCmdLineParsed = true;
}

void KivoAppBase::SplitCommandLine(const std::string& commandLine)
{
    std::string name, value;
    bool inQuotes = false, inValue = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        bool ends = false;
        if (c == '"') {
            inQuotes = !inQuotes;
            ends = !inQuotes;
        } else if (c == ' ') {
            if (inQuotes)
                (inValue ? value : name) += c;
            else
                ends = true;
        } else if (c == '=') {
            inValue = true;
        } else {
            (inValue ? value : name) += c;
        }
        if ((ends || i + 1 == commandLine.size()) && !name.empty()) {
            ApplyCommandLineOption(name, value);
            if (mShutdown)
                return;
            name.clear();
            value.clear();
            inValue = false;
        }
    }
}

void KivoAppBase::ApplyCommandLineOption(const std::string& name, const std::string& value)
{
    // Numbered demos live in the per-user folder, where they are recorded and looked for.
    const std::string demoFolder = GetAppDataDirectory();
    DemoSession& demo = *mDemo;
    auto numbered = [&](int64_t number) {
        std::string file = demo.Prefix() + std::to_string(number) + ".dmo";
        demo.SetFileName(IsAbsoluteDemoPath(file) ? file : demoFolder + file);
    };
    if (name == "-play") {
        demo.SetPlaying(true);
        demo.SetRecording(false);
    } else if (name == "-recnum") {
        int32_t keep = ParseOptionNumber(value);
        if (keep <= 0)
            keep = 5;
        numbered(FindLastDemoNumber(demo.Prefix(), keep, true, demoFolder) + 1);
        demo.SetRecording(true);
        demo.SetPlaying(false);
    } else if (name == "-playnum") {
        // Counted back from the newest; any number the option holds stays inside 64 bits.
        const int32_t k = std::max(ParseOptionNumber(value), 1) - 1;
        numbered(int64_t(FindLastDemoNumber(demo.Prefix(), k, false, demoFolder)) - k);
        demo.SetPlaying(true);
        demo.SetRecording(false);
    } else if (name == "-record") {
        demo.SetRecording(true);
        demo.SetPlaying(false);
    } else if (name == "-demofile") {
        demo.SetFileName(IsAbsoluteDemoPath(value) ? value : demoFolder + value);
    } else if (name == "-crash") {
        // A test switch: the crash reporter takes over as for any fault.
        std::raise(SIGSEGV);
    } else if (name == "-screensaver") {
        mScreensaverMode = true;
    } else if (name == "-changedir") {
        mProgramFolder = value;
    } else {
        // The command line is the system's text, as a path is.
        ShowUtf8ErrorPopup(
            plat::CodePageToUtf8(GetTextProperty("INVALID_COMMANDLINE_PARAM", "Invalid command line parameter: ")) +
            name);
        DoExit(0);
    }
}

bool KivoAppBase::OpenUrl(const std::string& url, bool shutdownAfterwards)
{
    if (mOpeningUrl && url == mOpeningUrlText)
        return true;
    mOpeningUrl = true;
    mShutdownAfterUrl = shutdownAfterwards;
    mOpeningUrlText = url;
    mOpeningUrlTime = Now();
    // Only web addresses are opened, as one argument of the desktop opener, never through a shell.
    std::string lower = LowerCased(url);
    bool web = lower.compare(0, 7, "http://") == 0 || lower.compare(0, 8, "https://") == 0;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F)
            web = false;
    bool launched = false;
    if (web) {
        if (mUrlLauncher) {
            launched = mUrlLauncher(url);
        } else {
            launched = plat::SpawnDetached({"xdg-open", url});
        }
    }
    if (!launched) {
        OnUrlOpenFailed();
        return false;
    }
    return true;
}

void KivoAppBase::OnUrlOpenFailed()
{
    mOpeningUrl = false;
}

void KivoAppBase::OnUrlOpened()
{
    mOpeningUrl = false;
    if (mShutdownAfterUrl)
        Shutdown();
}

void KivoAppBase::OnCrashDetected()
{
    mCrashed = true;
    // The window, the music and the cursor belong to the main thread; a crash elsewhere leaves
    // them to the crash window.
    if (!IsMainThread())
        return;
    SetMusicVolume(0.0);
    if (plat::Window* main = GetMainWindow())
        main->Hide();
    RefreshCursor();
}

void KivoAppBase::CopyToClipboard(const std::string& text)
{
    if (mDemo->IsPlaying())
        return;
    plat::SetClipboardText(text);
}

} // namespace Kivo
