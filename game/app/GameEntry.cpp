/*
 * Takes the application through its fixed call order and turns the outcome into an exit status.
 * Fail turns any std::exception thrown by a step into a message box, whether or not the
 * application exists yet.
 */
#include "game/app/GameEntry.h"

#include "game/app/CApplication.h"
#include "platform/fs/FileStream.h"
#include "platform/time/Clock.h"
#include "platform/ui/MessageSink.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

namespace kx {
namespace {

int Fail(CApplication* app, const std::string& text)
{
    // Once the application exists, it shows the box itself and saves its state; before that, only
    // the platform's box is available.
    if (app) {
        app->ShowMessageBox(text, std::string("Message"), 0);
        app->SaveStateBeforeExit();
    } else {
        plat::ShowMessage("Message", text);
    }
    return 1;
}

} // namespace

int RunGame(const std::vector<std::string>& args, const std::function<void(CApplication&)>& prepare)
{
    CApplication* app = nullptr;
    int status = 0;
    try {
        // Text in the XML files keeps its spaces.
        TiXmlBase::SetCondenseWhiteSpace(false);
        std::srand(plat::TickMs());
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        app = &CApplication::Instance();
        app->SetCommandLineArgs(args);
        if (app->GetSettings().log) {
            if (!plat::RedirectStream(stdout, "stdout.txt") || !plat::RedirectStream(stderr, "stderr.txt"))
                std::perror("log files");
        }
        // The caller's hook runs after the command line is set and the logs are redirected, but
        // before PreInit.
        if (prepare)
            prepare(*app);
        app->PreInit();
        app->Initialize();
        app->Run();
        app->ShutdownCleanup();
        // Modified or missing data files, or its pictures and sounds: the game did not run.
        if (app->DataCheckFailed() || app->LoadingFailed())
            status = 1;
    } catch (const std::exception& e) {
        status = Fail(app, e.what());
    }
    // Flushing both streams completes the redirected log files even when the status is 1.
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

} // namespace kx
