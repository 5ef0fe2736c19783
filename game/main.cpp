// Starts the engine application. Until the game layer is in, a plain engine application opens
// the 800 x 600 window and runs the main loop.
#include "engine/app/CrashReporter.h"
#include "engine/app/KivoAppBase.h"

#include <cstdlib>
#include <memory>

namespace {

class QuorvantaApp : public Kivo::KivoAppBase {
public:
    QuorvantaApp()
    {
        mCompanyName = "Tolmerry Interactive";
        mProductName = "Quorvanta";
        mTitle = "Quorvanta";
        mRegistryKey = "Tolmerry Interactive\\Qvt";
        mWidth = 800;
        mHeight = 600;
    }
};

std::unique_ptr<QuorvantaApp> gApplication;

} // namespace

int main(int argc, char** argv)
{
    // First of all: a process started to show the crash windows does only that, and a fault
    // anywhere after this point, start-up and the single-instance check included, leaves a report.
    Kivo::CrashReporter::Install();
    gApplication.reset(new QuorvantaApp());
    // An exit from inside the engine still closes the application first: settings are saved and
    // the windows go before the process ends.
    gApplication->mExitFunction = [](int code) {
        gApplication.reset();
        std::exit(code);
    };
    for (int i = 1; i < argc; ++i)
        gApplication->mCommandLineArgs.push_back(argv[i]);
    gApplication->Initialize();
    gApplication->Run();
    gApplication.reset();
    return 0;
}
