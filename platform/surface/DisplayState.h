#pragma once
// What a DirectDraw object shares with the surfaces it made: the configuration it was made with,
// the video memory in use, the primary surface and whether the visible picture has changed.
#include "platform/surface/DisplayConfig.h"

#include <atomic>
#include <cstdint>

namespace plat {

class Surface;

struct DisplayState {
    DisplayConfig config;
    uint64_t videoMemoryUsed = 0;
    Surface* primary = nullptr;
    std::atomic<bool> primaryChanged{false};
    bool exclusive = false;
    bool modeSet = false;
    int modeWidth = 0, modeHeight = 0;
    PixelFormat modeFormat;

    PixelFormat DisplayFormat() const { return modeSet ? modeFormat : config.desktopFormat; }
};

} // namespace plat
