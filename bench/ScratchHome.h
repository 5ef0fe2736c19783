#pragma once
// For the programs that run the whole game: a home of its own (no profile, no settings, full
// screen by default) and the data folder the build made as the working folder.
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace qvbench {

// The new home's path, empty when it could not be made or the data folder entered.
inline std::string EnterScratchHome(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return std::string();
    const std::string home = pattern;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    return chdir(QV_BENCH_DATA_DIR) == 0 ? home : std::string();
}

} // namespace qvbench
