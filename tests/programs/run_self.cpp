// Checks that the program can run a fresh copy of itself with a changed environment:
// run_self exits 0 when the copy saw the variable replaced and its status came back.
#include "platform/sys/Process.h"

#include <cstdlib>
#include <cstring>

int main()
{
    const char* role = std::getenv("QV_RUN_SELF");
    if (role && std::strcmp(role, "copy") == 0)
        return 7;
    ::setenv("QV_RUN_SELF", "first", 1);
    return plat::RunSelfAndWait({"QV_RUN_SELF=copy"}) == 7 ? 0 : 1;
}
