// The gods' worlds come from a data file: any bytes either read as a catalogue whose every world
// has its floors in pairs, or fail with the reader's error; odd rows are left out with a box.
#include "game/progression/CSceneLoader.h"

#include "FuzzFile.h"
#include "framework/gui/DataFileError.h"
#include "platform/ui/MessageSink.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratchFile file("image_settings.xml");
    if (!file.Write(data, size))
        return 0;
    plat::MessageRecorder quiet;
    kx::CSceneLoader scenes;
    try {
        scenes.LoadScenes(file.Path());
        // A second read over the first updates the same definitions in place.
        scenes.LoadScenes(file.Path());
    } catch (const zr::gui::DataFileError&) {
        return 0;
    }
    (void)scenes.Count();
    return 0;
}
