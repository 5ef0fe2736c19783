#pragma once
// Turns a fatal fault anywhere in the process into a readable report: the exception, the module
// and logical address, a symbolised stack, the registers and the system, written to "crash.txt"
// (in the per-user folder) and shown in the crash windows, which can upload it. It runs on the
// faulting thread while the engine's state may be broken, so it takes no engine lock and touches
// no widget or display.
// The application object, when one exists, adds its own text, fields and demo.
#include <cstdint>
#include <istream>
#include <string>

namespace plat {
struct CrashContext;
}

namespace Kivo {

struct CrashReportData;

class CrashReporter {
public:
    // Environment variable that starts a program in crash-report mode: it names the file the
    // crashed process wrote, and the program shows the crash windows instead of running.
    static constexpr const char* kReportModeVariable = "QV_CRASH_REPORT";

    // Catches fatal faults from now on. A process started in crash-report mode shows the crash
    // windows here and exits.
    static void Install();
    static void Uninstall();

    static void SetShowCrashWindow(bool show);
    static void SetUploadAllowed(bool allowed);
    static void SetCrashReportServer(const std::string& server);
    // The folder "crash.txt" goes to (the per-user folder; empty: the working folder), kept in a
    // buffer of the reporter's own that the handler reads without a lock. Given while one thread
    // runs, when the per-user folder is opened; one too long for the buffer counts as none.
    static void SetReportFolder(const std::string& folder);

    // The name crash reports give an exception code, or null when it has none.
    static const char* GetExceptionName(uint32_t code);
    // Report text (every line ending in CR LF) and window title for a fault.
    static void BuildReport(const plat::CrashContext& context, std::string& report, std::string& title);
    static void HandleCrash(const plat::CrashContext& context);

    static bool ParseHexDigits(const std::string& text, uint32_t& value);
    // Names the logical addresses of the report from the first "*.map" file of the working folder.
    static void DecorateWithMapFile(std::string& report);
    static void DecorateWithMap(std::string& report, std::istream& map);
    // Replaces "crash.txt" in the report folder (SetReportFolder; the working folder when there
    // is none); false when it cannot be written.
    static bool WriteCrashFile(const std::string& report);
    static std::string GetSystemInfo();

    // Shows the windows in a separate process and waits for it; skipped when headless.
    static void ShowCrashWindow(const CrashReportData& data);
};

} // namespace Kivo
