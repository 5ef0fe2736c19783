#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/TempDir.h"
#include "platform/music/BassLibrary.h"
#include "platform/music/SoundFixtures.h"

namespace {

void StopMusicAtExit()
{
    plat::bass::BASS_Stop();
    plat::bass::BASS_Free();
}

} // namespace

// When the X connection is lost the process ends through exit(): the application, made before
// the first music channel, is destroyed after it and stops its channels from its destructor.
TEST(MusicLibraryLifetime, ChannelsCanBeStoppedFromAnExitHandlerRegisteredBeforeTheFirstChannel)
{
    qvtest::TempDir dir;
    dir.Write("tone.wav", qvtest::MakeWav(1, 22050, 16, qvtest::Samples16({0, 1000, -1000, 0})));
    EXPECT_EXIT(
        {
            std::atexit(StopMusicAtExit);
            if (plat::bass::BASS_StreamCreateFile(0, dir.File("tone.wav").c_str(), 0, 0, 0) == 0)
                std::_Exit(3);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
