/*
 * Starts child processes with posix_spawn rather than a shell and reaps them with waitpid.
 * SpawnDetached leaves the wait to a detached thread, while RunSelfAndWait merges the environment
 * for a new copy of this program and blocks until it ends. Also wraps environment lookup, the
 * program's path and the immediate exit.
 */
#include "platform/sys/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace plat {
namespace {

// The pointers stay valid only while texts lives unchanged; the trailing null ends the array as
// spawn's argv and envp need.
std::vector<char*> PointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (std::string& s : texts)
        out.push_back(&s[0]);
    out.push_back(nullptr);
    return out;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    // Retries when a signal interrupts waitpid; any other failure gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by a signal reports 128 plus its number, e.g. 137 for SIGKILL (9).
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

bool SpawnDetached(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty())
        return false;
    // Copied because PointersTo needs writable strings.
    std::vector<std::string> args = argv;
    std::vector<char*> pointers = PointersTo(args);
    pid_t pid;
    if (::posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0)
        return false;
    // Collected when it ends, so no finished child lingers.
    std::thread([pid] { WaitFor(pid); }).detach();
    return true;
}

int RunSelfAndWait(const std::vector<std::string>& environment)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const std::string& entry : environment) {
            size_t eq = entry.find('=');
            // Comparing up to and including '=' matches the whole name: "PATH=/x" gives eq = 4 and
            // compares "PATH=", so PATHEXT is kept.
            if (eq != std::string::npos && std::strncmp(*e, entry.c_str(), eq + 1) == 0)
                replaced = true;
        }
        if (!replaced)
            env.push_back(*e);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp = PointersTo(env);
    // The running image's own file, even when its name has been replaced since it started.
    std::string self = "/proc/self/exe";
    std::vector<std::string> args{self};
    std::vector<char*> argv = PointersTo(args);
    pid_t pid;
    if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return WaitFor(pid);
}

std::string ProgramFile()
{
    char path[4096];
    // readlink adds no terminator, so n sets the length; a failure gives an empty string.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

const char* EnvironmentVariable(const std::string& name)
{
    return std::getenv(name.c_str());
}

void UnsetEnvironmentVariable(const std::string& name)
{
    ::unsetenv(name.c_str());
}

void ExitImmediately(int status)
{
    ::_exit(status);
}

} // namespace plat
