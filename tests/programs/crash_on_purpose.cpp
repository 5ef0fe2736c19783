// Crashes in the way its first argument names, with the crash reporter installed, so that tests
// can check the report it leaves in the working folder. "app" as second argument makes an
// application object that adds its own text; a third names the crash-report server.
//
// Started again by the reporter to show the crash windows, with QV_TEST_CRASH_WINDOW naming a
// file, it shows none: it writes there what it was handed instead (the hand-over file, its
// folder's owner and mode, the report's first line), so that tests see the windows' start
// without a display.
#include "engine/app/CrashReportData.h"
#include "engine/app/CrashReporter.h"
#include "engine/app/KivoAppBase.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace {

struct App : Kivo::KivoAppBase {
    App()
    {
        SetProductName("Quorvanta");
        SetProductVersion("1.03");
    }
    std::string GetCrashInfoText() override { return "Game state: level 3\r\n"; }
    void AddCrashReportFields(std::map<std::string, std::string>& fields) override { fields["build"] = "test"; }
};

// The faults are the point: keep the sanitizers from catching them first.
__attribute__((noinline, no_sanitize("undefined", "address"))) void CrashByNullWrite(volatile int* target)
{
    *target = 42;
}

__attribute__((noinline, no_sanitize("undefined"))) int CrashByDivision(volatile int divisor)
{
    return 1000 / divisor;
}

__attribute__((noinline, no_sanitize("address"))) int CrashByRecursion(volatile int depth)
{
    if (depth < 0)
        return 0;
    volatile char pad[512];
    pad[depth % 512] = static_cast<char>(depth);
    return CrashByRecursion(depth + 1) + pad[0];
}

__attribute__((noinline)) void CrashByAbort()
{
    std::abort();
}

// One line each: the hand-over file, its folder's owner and mode (octal), the report's first line.
int RecordCrashWindow(const char* handover, const char* record)
{
    Kivo::CrashReportData data;
    const std::string path = handover;
    struct stat folder { };
    if (!data.Load(path) || ::lstat(path.substr(0, path.rfind('/')).c_str(), &folder) != 0)
        return 1;
    std::FILE* out = std::fopen(record, "w");
    if (!out)
        return 1;
    std::fprintf(out, "%s\n%u\n%o\n%s\n", handover, unsigned(folder.st_uid), unsigned(folder.st_mode & 07777),
                 data.report.substr(0, data.report.find('\r')).c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const char* handover = std::getenv(Kivo::CrashReporter::kReportModeVariable);
    if (const char* record = std::getenv("QV_TEST_CRASH_WINDOW"); handover && record)
        return RecordCrashWindow(handover, record);
    Kivo::CrashReporter::Install();
    std::unique_ptr<App> app;
    if (argc > 2 && std::strcmp(argv[2], "app") == 0)
        app = std::make_unique<App>();
    if (argc > 3)
        Kivo::CrashReporter::SetCrashReportServer(argv[3]);
    const char* kind = argc > 1 ? argv[1] : "segv";
    if (std::strcmp(kind, "segv") == 0)
        CrashByNullWrite(nullptr);
    else if (std::strcmp(kind, "divide") == 0)
        std::printf("%d\n", CrashByDivision(0));
    else if (std::strcmp(kind, "overflow") == 0)
        std::printf("%d\n", CrashByRecursion(0));
    else if (std::strcmp(kind, "throw") == 0)
        throw std::runtime_error("nobody catches this");
    else if (std::strcmp(kind, "abort") == 0)
        CrashByAbort();
    else if (std::strcmp(kind, "thread") == 0)
        std::thread([] { CrashByNullWrite(nullptr); }).join();
    std::puts("did not crash");
    return 0;
}
