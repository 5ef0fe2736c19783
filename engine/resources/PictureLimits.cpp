/*
 * Turns a PictureHeader into limits and a refusal message. CodeBlockLimit and PacketLimit share
 * one budget that, for each channel, grows with the picture's area and its tile count, capped by a
 * fixed maximum. PictureRefusal checks the side lengths first, then each declared count against
 * its limit in a fixed order, and reports the first one exceeded.
 */
#include "engine/resources/PictureLimits.h"

#include <algorithm>

namespace ImageLib {

namespace {

// For each channel so many pixels each and so many each tile, and never more than most.
int64_t SizeBudget(const PictureHeader& h, int64_t pixelsEach, int64_t eachTile, int64_t most)
{
    // Past the other limits the picture is refused for them; clamped, nothing overflows.
    const int64_t pixels = std::min(h.width, int64_t(kMaxPictureSide)) * std::min(h.height, int64_t(kMaxPictureSide));
    // Counts are clamped before multiplying, so the budget stays far from overflow.
    const int64_t tiles = std::min(h.tiles, kMaxPictureTiles);
    const int64_t channels = std::min<int64_t>(h.channels, kMaxPictureChannels);
    // Code blocks for 1024 x 1024, one tile, 3 channels: 3 * (1048576 / 32 + 100) = 98604, under
    // the 524288 cap.
    return std::min(most, channels * (pixels / pixelsEach + tiles * eachTile));
}

} // namespace

int64_t CodeBlockLimit(const PictureHeader& h)
{
    return SizeBudget(h, kPixelsPerCodeBlock, kCodeBlocksPerTile, kMaxPictureCodeBlocks);
}

int64_t PacketLimit(const PictureHeader& h)
{
    return SizeBudget(h, kPixelsPerPacket, kPacketsPerTile, kMaxPicturePackets);
}

std::string PictureRefusal(const std::string& fileName, const PictureHeader& h)
{
    const std::string picture = "The picture \"" + fileName + "\" ";
    // Sides are checked first, so the budgets below are judged only for pictures within the side
    // limit.
    if (h.width > kMaxPictureSide || h.height > kMaxPictureSide)
        return picture + "is " + std::to_string(h.width) + " x " + std::to_string(h.height) +
            " pixels: a picture may be at most " + std::to_string(kMaxPictureSide) + " pixels a side.";
    // The two size-dependent limits are computed from this same header.
    const struct {
        int64_t count;
        const char* what;
        int64_t limit;
        const char* whose;
    } counts[] = {
        {h.tiles, "tiles", kMaxPictureTiles, "a picture"},
        {h.channels, "channels", kMaxPictureChannels, "a picture"},
        {h.levels, "decomposition levels", kMaxPictureLevels, "a picture"},
        {h.layers, "quality layers", kMaxPictureLayers, "a picture"},
        {h.codeBlocks, "code blocks and precincts", CodeBlockLimit(h), "a picture of its size"},
        {h.packets, "packets", PacketLimit(h), "a picture of its size"},
        {h.scans, "scans", kMaxPictureScans, "a picture"},
    };
    // Only the first count over its limit is reported, in the order of the table.
    for (const auto& c : counts)
        if (c.count > c.limit)
            return picture + "declares " + std::to_string(c.count) + " " + c.what + ": " + c.whose +
                " may have at most " + std::to_string(c.limit) + ".";
    // Empty means the header is accepted.
    return std::string();
}

} // namespace ImageLib
