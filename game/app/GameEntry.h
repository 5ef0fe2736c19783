#pragma once
// The game's run from start to end, as the program's entry and the playthrough tests start it:
// the application is built, set up by the caller, then taken through pre-initialisation, the
// engine's start-up, the main loop and the cleanup. An error that reaches this level is shown
// in a "Message" box; the profiles and score tables are still written.
#include <functional>
#include <string>
#include <vector>

namespace kx {

class CApplication;

// The program's status: 0 after a normal end, 1 after a fatal error or when the data-file
// check refused to start. args are the command line without the program name.
// The caller then ends the application with CApplication::DestroyInstance before it returns.
int RunGame(const std::vector<std::string>& args, const std::function<void(CApplication&)>& prepare = {});

} // namespace kx
