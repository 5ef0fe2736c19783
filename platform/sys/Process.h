#pragma once
// Other processes and this one: programs started without a shell, the program's own file, the
// environment and the immediate exit. How the process ends otherwise is in platform/ending.
#include <string>
#include <vector>

namespace plat {

// Starts argv[0] (searched along PATH) with the arguments, no shell between; the child is
// collected in the background once it ends. False when it could not be started.
bool SpawnDetached(const std::vector<std::string>& argv);

// Runs this program's own file again with no arguments and the environment changed by the
// "NAME=value" entries (each replaces a variable of that name), and waits for it to end. The
// child's exit status, 128 + the signal that ended it, or -1 when it could not be started.
int RunSelfAndWait(const std::vector<std::string>& environment);

// Full path of the running program's file; empty when the system does not tell.
std::string ProgramFile();

// The value of an environment variable; nullptr when it is not set.
const char* EnvironmentVariable(const std::string& name);
void UnsetEnvironmentVariable(const std::string& name);

// Ends the process at once with the status: no exit handlers, no destructors.
[[noreturn]] void ExitImmediately(int status);

} // namespace plat
