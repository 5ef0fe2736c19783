// The game's entry: builds the application and runs it from start-up to shutdown. An error that
// reaches this level is shown in a "Message" box; the profiles and score tables are still
// written, and the program ends with a non-zero status.
#include "engine/app/CrashReporter.h"
#include "game/app/CApplication.h"
#include "platform/time/Clock.h"
#include "platform/ui/MessageSink.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>

namespace {

int Fail(kx::CApplication* app, const std::string& text)
{
    if (app) {
        app->ShowMessageBox(text, std::string("Message"), 0);
        app->SaveStateBeforeExit();
    } else {
        plat::ShowMessage("Message", text);
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // First of all: a process started to show the crash windows does only that, and a fault
    // anywhere after this point leaves a report.
    Kivo::CrashReporter::Install();
    kx::CApplication* app = nullptr;
    int status = 0;
    try {
        // Text in the XML files keeps its spaces.
        TiXmlBase::SetCondenseWhiteSpace(false);
        std::srand(plat::TickMs());
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        app = &kx::CApplication::Instance();
        for (int i = 1; i < argc; ++i)
            app->mCommandLineArgs.push_back(argv[i]);
        if (app->GetSettings().log) {
            if (!std::freopen("stdout.txt", "w", stdout) || !std::freopen("stderr.txt", "w", stderr))
                std::perror("log files");
        }
        app->PreInit();
        app->Initialize();
        app->Run();
        app->ShutdownCleanup();
        // Modified or missing data files: the game did not run.
        if (app->DataCheckFailed())
            status = 1;
    } catch (const std::exception& e) {
        status = Fail(app, e.what());
    } catch (const char* text) {
        status = Fail(app, text ? text : "");
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
