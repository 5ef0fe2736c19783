#include <gtest/gtest.h>

#include "platform/ui/MessageSink.h"

#include <cstdlib>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    // A box a test shows from this program's own file is shown by a process of its own.
    plat::ServeBoxProcess();
    // Tests never open a real window or sound device.
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::mkdir(QV_TEST_OUTPUT_DIR, 0755);
    plat::MarkMainThread();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
