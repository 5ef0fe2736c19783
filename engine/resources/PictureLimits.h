#pragma once
// What a picture file may declare. A file declaring more is refused from its headers, before it
// is decoded: what a decoder allocates and visits follows what the headers declare, not the
// file's size.
#include "platform/image/PictureHeader.h"

#include <cstdint>
#include <string>

namespace ImageLib {

using PictureHeader = plat::PictureHeader;

// The largest picture a reader accepts, a few times any screen the game draws on.
constexpr int kMaxPictureSide = 4096;
constexpr int64_t kMaxPixels = int64_t(kMaxPictureSide) * kMaxPictureSide;
// Tiles of 128 x 128 pixels on the largest picture; each declared tile costs the decoder
// memory and time, whatever its size.
constexpr int64_t kMaxPictureTiles = (kMaxPictureSide / 128) * (kMaxPictureSide / 128);
// Red, green, blue and alpha.
constexpr int kMaxPictureChannels = 4;
// A picture within the size limits may still be coded so that decoding it costs far more than
// its pixels: these bound such codings, each well past what an ordinary encoder writes.
// JPEG 2000: more decomposition levels than halve the largest side to one pixel add nothing.
constexpr int kMaxPictureLevels = 12;
// JPEG 2000 quality layers (encoders write one or a few, rarely a few dozen).
constexpr int kMaxPictureLayers = 64;
// JPEG 2000: code blocks and precincts of every band, resolution, channel and tile; each costs
// the decoder memory and time whatever the data holds, so a picture may have no more than
// CodeBlockLimit allows for its size, and never more than this. The largest picture with four
// channels has about 16,000 in the usual code blocks of 64 x 64 pixels, and about 350,000 in
// code blocks of 16 x 16 in the most tiles; code blocks of 4 x 4, or precincts of 2 x 2 pixels,
// on a picture of 1024 pixels a side have millions.
constexpr int64_t kMaxPictureCodeBlocks = int64_t(1) << 19;
// What CodeBlockLimit allows each channel: one for every 32 pixels (code blocks of 8 x 8 pixels,
// an eighth of the usual side, and their precincts pass), and in each tile as many as the bands
// of the most levels make however small it is.
constexpr int64_t kPixelsPerCodeBlock = 32;
constexpr int64_t kCodeBlocksPerTile = 100;
// JPEG 2000: packets, one for each precinct of each resolution, channel and tile in each quality
// layer. The decoder steps through each, even an empty one, so a picture may have no more than
// PacketLimit allows for its size: for each channel one for every 32 pixels, and in each tile as
// many as a tile however small may have (a precinct at each resolution of the most levels, in
// each of the most layers); and never more than the largest picture with four channels may have
// for its pixels. Without precincts a tile has one packet a resolution in each layer: five levels
// and the most layers in the most tiles make about 1,600,000 on the largest picture with four
// channels, and precincts of 64 x 64 pixels at the most levels and layers about 1,400,000;
// precincts of 8 x 8 pixels in as many layers make millions on one channel.
constexpr int64_t kPixelsPerPacket = 32;
constexpr int64_t kPacketsPerTile = int64_t(kMaxPictureLevels + 1) * kMaxPictureLayers;
constexpr int64_t kMaxPicturePackets = kMaxPictureChannels * kMaxPixels / kPixelsPerPacket;
// JPEG: scans, each a pass over the picture's coefficients. A progressive encoder writes about
// ten (eighteen for four channels).
constexpr int kMaxPictureScans = 100;

// The most code blocks and precincts a picture of the header's size, tiles and channels may have.
int64_t CodeBlockLimit(const PictureHeader& header);

// The most packets a picture of the header's size, tiles and channels may have.
int64_t PacketLimit(const PictureHeader& header);

// Why the picture fileName declares is refused, naming the file and the limit; empty when it
// is within the limits above.
std::string PictureRefusal(const std::string& fileName, const PictureHeader& header);

} // namespace ImageLib
