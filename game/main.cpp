// Starts the engine application. Until the game layer is in, a plain engine application opens
// the 800 x 600 window, shows a title screen and runs the main loop.
#include "engine/app/CrashReporter.h"
#include "engine/app/KivoAppBase.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/SysFont.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"

#include <cstdlib>
#include <memory>

namespace {

// Says what this build is, so a player who starts it sees more than a black window.
class TitleScreen : public Kivo::Widget {
public:
    TitleScreen() : mTitleFont("Tahoma", 28, true), mTextFont("Tahoma", 12) {}

    void Draw(Kivo::Graphics* g) override
    {
        g->SetColor(Kivo::Color(24, 28, 48));
        g->FillRect(0, 0, width, height);
        g->SetColor(Kivo::Color(240, 220, 150));
        g->SetFont(&mTitleFont);
        g->DrawText("Quorvanta", (width - g->StringWidth("Quorvanta")) / 2, height / 2 - 20);
        g->SetColor(Kivo::Color(200, 200, 210));
        g->SetFont(&mTextFont);
        const std::string line = "The engine runs; the game itself is not in this build yet.";
        g->DrawText(line, (width - g->StringWidth(line)) / 2, height / 2 + 20);
    }

private:
    Kivo::SysFont mTitleFont;
    Kivo::SysFont mTextFont;
};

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

    ~QuorvantaApp() override
    {
        if (mTitleScreen && mWidgetManager)
            mWidgetManager->DetachChild(mTitleScreen.get());
    }

    void OnEngineInit() override
    {
        mTitleScreen.reset(new TitleScreen());
        mTitleScreen->SetBounds(0, 0, mWidth, mHeight);
        mWidgetManager->AttachChild(mTitleScreen.get());
    }

private:
    std::unique_ptr<TitleScreen> mTitleScreen;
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
    gApplication->SetExitFunction([](int code) {
        gApplication.reset();
        std::exit(code);
    });
    gApplication->SetCommandLineArgs(std::vector<std::string>(argv + 1, argv + argc));
    gApplication->Initialize();
    gApplication->Run();
    gApplication.reset();
    return 0;
}
