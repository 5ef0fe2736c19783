#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "platform/music/SoundFixtures.h"

// The play_sound helper program mixes a sound and a song through the real SDL device; SDL's
// disk driver writes what the device was given to a file, which must not be silence.
TEST(PlaySoundProgram, TheDeviceReceivesTheMix)
{
    std::string program = qvtest::HelperProgram("play_sound");
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is not built";
    qvtest::TempDir dir;
    dir.Write("beep.wav", qvtest::MakeWav(1, 22050, 16, qvtest::Samples16(std::vector<int16_t>(2205, 12000))));
    dir.Write("tune.mod", qvtest::MakeMod());
    std::string raw = dir.File("out.raw");
    std::string cmd = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw + "' SDL_DISKAUDIODELAY=5 '" + program + "' '" +
        dir.File("beep") + "' '" + dir.File("tune.mod") + "' 300 >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no disk audio driver";
    ASSERT_EQ(0, status);
    std::string bytes = qvtest::ReadFile(raw);
    ASSERT_GT(bytes.size(), 4096u);
    size_t loud = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        int16_t s = int16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
        loud += s > 1000 || s < -1000;
    }
    EXPECT_GT(loud, 1000u);
}
