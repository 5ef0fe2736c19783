// The game's entry.
#include "engine/app/CrashReporter.h"
#include "game/app/CApplication.h"
#include "game/app/GameEntry.h"

int main(int argc, char** argv)
{
    // First of all: a process started to show the crash windows does only that, and a fault
    // anywhere after this point leaves a report.
    Kivo::CrashReporter::Install();
    const int status = kx::RunGame(std::vector<std::string>(argv + 1, argv + argc));
    kx::CApplication::DestroyInstance();
    return status;
}
