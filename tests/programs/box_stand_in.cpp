// Stands in for the process that shows a message box (plat::MessageBoxProgram), as QV_BOX_STAND_IN
// says:
//   answer N FILE   writes the box it was given to FILE ("style|caption|text"), then answers N
//   never FILE      starts a process of its own, as SDL does for its box, then writes both pids
//                   to FILE ("pid pid") and waits, both of them, for ever: nobody answers
//   say LINE        writes the rest of the line as its answer, as a box process says what came
//                   of its box ("closed", "unshown WHY"); a '|' in it ends a line ("partly|6")
//   late N FILE     writes its pid to FILE.pid, waits until FILE is there (a minute at most),
//                   then answers N and ends: its answer comes when the asker lets it
// As a real box process, it first ends with the process that asked for it (EndBoxWithItsAsker).
#include "platform/ui/MessageSink.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

// The whole file at once, so that a reader never sees it half written.
bool WriteWhole(const std::string& path, const std::string& text)
{
    const std::string part = path + ".part";
    {
        std::ofstream out(part);
        out << text;
        if (!out.flush())
            return false;
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}

} // namespace

int main()
{
    plat::EndBoxWithItsAsker();
    std::istringstream what(Variable("QV_BOX_STAND_IN"));
    std::string role, file;
    what >> role;
    if (role == "answer") {
        int answer = 0;
        what >> answer >> file;
        if (!WriteWhole(file,
                        Variable(plat::kBoxStyleVariable) + "|" + Variable(plat::kBoxCaptionVariable) + "|" +
                            Variable(plat::kBoxTextVariable)))
            return 1;
        std::printf("%d\n", answer);
        return 0;
    }
    if (role == "say") {
        std::string line;
        std::getline(what >> std::ws, line);
        std::replace(line.begin(), line.end(), '|', '\n');
        std::printf("%s\n", line.c_str());
        return 0;
    }
    if (role == "late") {
        int answer = 0;
        what >> answer >> file;
        if (!WriteWhole(file + ".pid", std::to_string(::getpid())))
            return 1;
        for (int waited = 0; ::access(file.c_str(), F_OK) != 0; waited += 10) {
            if (waited > 60000)
                return 1;
            ::usleep(10000);
        }
        std::printf("%d\n", answer);
        return 0;
    }
    if (role == "never") {
        what >> file;
        const pid_t box = ::fork();
        if (box < 0)
            return 1;
        if (box == 0) {
            for (;;)
                ::pause();
        }
        if (!WriteWhole(file, std::to_string(::getpid()) + " " + std::to_string(box)))
            return 1;
        for (;;)
            ::pause();
    }
    std::fprintf(stderr, "box_stand_in: QV_BOX_STAND_IN is \"%s\"\n", Variable("QV_BOX_STAND_IN").c_str());
    return 2;
}
