// Module music through libopenmpt's C interface (no exceptions cross into the program).
#include <libopenmpt/libopenmpt.h>

#include "platform/music/PcmDecoder.h"

namespace plat {

namespace {
openmpt_module* Mod(void* m)
{
    return static_cast<openmpt_module*>(m);
}
} // namespace

std::unique_ptr<ModuleDecoder> ModuleDecoder::Open(ByteSource& source)
{
    std::vector<uint8_t> bytes;
    // The whole module is read into memory, up to 64 MiB; an empty file is refused.
    if (!ReadAll(source, &bytes, size_t(64) << 20) || bytes.empty())
        return nullptr;
    int error = 0;
    openmpt_module* m =
        openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                           openmpt_error_func_ignore, nullptr, &error, nullptr, nullptr);
    if (!m)
        return nullptr;
    return std::unique_ptr<ModuleDecoder>(new ModuleDecoder(m));
}

ModuleDecoder::~ModuleDecoder()
{
    openmpt_module_destroy(Mod(mModule));
}

int ModuleDecoder::Read(int16_t* out, int frames)
{
    // Always 44100 Hz interleaved stereo; the count is the number of frames produced, 0 at the
    // end.
    return int(openmpt_module_read_interleaved_stereo(Mod(mModule), 44100, size_t(frames), out));
}

bool ModuleDecoder::SeekFrame(uint64_t frame)
{
    // Frames are counted at the 44100 Hz render rate, so frame 88200 is 2 seconds in.
    openmpt_module_set_position_seconds(Mod(mModule), double(frame) / 44100.0);
    return true;
}

bool ModuleDecoder::SetLooping(bool loop)
{
    // -1 repeats forever and 0 plays once; returning true tells MusicStream the decoder loops by
    // itself.
    openmpt_module_set_repeat_count(Mod(mModule), loop ? -1 : 0);
    return true;
}

void ModuleDecoder::SetOrder(int order)
{
    openmpt_module_set_position_order_row(Mod(mModule), order, 0);
}

void ModuleDecoder::SetGainMillibel(int32_t gain)
{
    openmpt_module_set_render_param(Mod(mModule), OPENMPT_MODULE_RENDER_MASTERGAIN_MILLIBEL, gain);
}

} // namespace plat
