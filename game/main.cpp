// The game's entry.
#include "engine/app/CrashReporter.h"
#include "game/app/CApplication.h"
#include "game/app/GameEntry.h"
#include "platform/ending/Ending.h"
#include "platform/ui/MessageSink.h"

namespace {
// How long the process may take to end once the game has saved on its way out.
constexpr uint32_t kLastStepsMs = 5000;
} // namespace

int main(int argc, char** argv)
{
    // First of all: a process started to show a box or the crash windows does only that, and a
    // fault anywhere after this point leaves a report.
    plat::ServeBoxProcess();
    Kivo::CrashReporter::Install();
    const int status = kx::RunGame(std::vector<std::string>(argv + 1, argv + argc));
    // Everything is saved: releasing the rest (a window another client destroyed among it) may
    // not keep the process from ending.
    plat::EndProcessWithin(kLastStepsMs, status);
    kx::CApplication::DestroyInstance();
    return status;
}
