#pragma once
// Plays runs of the playthrough driver (tests/playthrough/RUN.steps) on the built data in a
// scratch home the test made (its config, data and runtime folders), with variables added to the
// environment; the driver's exit status.
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace qvtest {

inline int PlayInHome(const std::string& home, std::initializer_list<const char*> runs,
                      const std::vector<std::string>& environment = {})
{
    std::vector<std::string> args = {QV_PLAYTHROUGH_PROGRAM, "--home", home, "--data", QV_BUILT_DATA_DIR};
    args.insert(args.end(), runs.begin(), runs.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const std::string& entry : environment)
            ::putenv(const_cast<char*>(entry.c_str()));
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace qvtest
