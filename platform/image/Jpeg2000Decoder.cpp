#include "platform/image/Jpeg2000Decoder.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plat {
namespace {

void Quiet(const char*, void*) { }

OPJ_SIZE_T ReadCb(void* buffer, OPJ_SIZE_T size, void* user)
{
    size_t n = static_cast<Jpeg2000Source*>(user)->Read(buffer, size);
    return n == 0 ? OPJ_SIZE_T(-1) : n;
}

OPJ_OFF_T SkipCb(OPJ_OFF_T count, void* user)
{
    (void)count;
    (void)user;
    return -1; // seeking is offered instead
}

OPJ_BOOL SeekCb(OPJ_OFF_T position, void* user)
{
    return position >= 0 && static_cast<Jpeg2000Source*>(user)->Seek(uint64_t(position));
}

// The 8-bit value of one sample, whatever the component's precision and sign.
int Sample(const opj_image_comp_t& c, int x, int y, int width, int height)
{
    int cx = int(int64_t(x) * c.w / width);
    int cy = int(int64_t(y) * c.h / height);
    int v = c.data[size_t(cy) * c.w + cx];
    if (c.sgnd)
        v += 1 << (c.prec - 1);
    if (c.prec > 8)
        v >>= c.prec - 8;
    else if (c.prec < 8)
        v <<= 8 - c.prec;
    return std::clamp(v, 0, 255);
}

uint32_t Be16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

uint32_t Be32(const uint8_t* p)
{
    return Be16(p) << 16 | Be16(p + 2);
}

bool ReadAt(Jpeg2000Source& source, uint64_t position, uint8_t* buffer, size_t size)
{
    if (!source.Seek(position))
        return false;
    while (size > 0) {
        size_t n = source.Read(buffer, size);
        if (n == 0)
            return false;
        buffer += n;
        size -= n;
    }
    return true;
}

constexpr uint32_t BoxType(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
        uint8_t(name[3]);
}

// Walks the boxes of [from, to) in order. box(type, contents, length of contents) returns
// false to stop there. False for a box that does not fit.
template <class F> bool WalkBoxes(Jpeg2000Source& source, uint64_t from, uint64_t to, F box)
{
    while (from < to) {
        uint8_t head[16];
        if (to - from < 8 || !ReadAt(source, from, head, 8))
            return false;
        uint64_t length = Be32(head);
        uint64_t headLength = 8;
        if (length == 1) {
            if (to - from < 16 || !ReadAt(source, from + 8, head + 8, 8))
                return false;
            length = uint64_t(Be32(head + 8)) << 32 | Be32(head + 12);
            headLength = 16;
        } else if (length == 0) {
            length = to - from;
        }
        const uint32_t type = Be32(head + 4);
        if (length < headLength)
            return false;
        if (length > to - from) {
            // A codestream box may be cut short; the decoder judges its contents.
            if (type != BoxType("jp2c"))
                return false;
            length = to - from;
        }
        if (!box(type, from + headLength, length - headLength))
            return true;
        from += length;
    }
    return true;
}

// One coding style (of a COD or COC marker): what shapes the code blocks and precincts.
struct Coding {
    int levels = 0;
    int blockWidth = 6; // exponents of two
    int blockHeight = 6;
    uint8_t precincts[33] = {}; // per resolution, width exponent in the low nibble; none: 2^15
    bool hasPrecincts = false;
};

// Reads SPcod/SPcoc (at p, n bytes). False when cut short.
bool ParseCoding(const uint8_t* p, size_t n, bool hasPrecincts, Coding& c)
{
    if (n < 5)
        return false;
    c.levels = p[0];
    c.blockWidth = p[1] + 2;
    c.blockHeight = p[2] + 2;
    c.hasPrecincts = hasPrecincts;
    if (hasPrecincts) {
        // More than 32 levels is malformed; the decoder refuses it.
        const size_t resolutions = std::min<size_t>(size_t(c.levels) + 1, 33);
        if (n < 5 + resolutions)
            return false;
        std::memcpy(c.precincts, p + 5, resolutions);
    }
    return true;
}

int64_t FloorShift(int64_t v, int s)
{
    return s >= 62 ? (v < 0 ? -1 : 0) : v >> s;
}

int64_t CeilShift(int64_t v, int s)
{
    return -FloorShift(-v, s);
}

// Cells of a grid of 2^s that [lo, hi) meets.
int64_t Cells(int64_t lo, int64_t hi, int s)
{
    return hi > lo ? CeilShift(hi, s) - FloorShift(lo, s) : 0;
}

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

int64_t SaturatingMul(int64_t a, int64_t b)
{
    return a != 0 && b > INT64_MAX / a ? INT64_MAX : a * b;
}

// What one channel of a tile costs the decoder whatever its data holds.
struct TileCost {
    // Code blocks and precincts of every band of every resolution.
    int64_t codeBlocks = 0;
    // Precincts of every resolution: a packet each in each quality layer.
    int64_t precincts = 0;
};

// The cost of one channel of the tile [x0, x1) x [y0, y1) (every channel counted at full size,
// as a bound for subsampled ones).
TileCost Cost(const Coding& c, int64_t x0, int64_t x1, int64_t y0, int64_t y1)
{
    const int levels = std::min(c.levels, 32);
    TileCost cost;
    int64_t& count = cost.codeBlocks;
    for (int r = 0; r <= levels; ++r) {
        const int scale = levels - r;
        const int64_t rx0 = CeilShift(x0, scale), rx1 = CeilShift(x1, scale);
        const int64_t ry0 = CeilShift(y0, scale), ry1 = CeilShift(y1, scale);
        const int px = c.hasPrecincts ? c.precincts[r] & 15 : 15;
        const int py = c.hasPrecincts ? c.precincts[r] >> 4 : 15;
        const int64_t precincts = rx1 > rx0 && ry1 > ry0 ? SaturatingMul(Cells(rx0, rx1, px), Cells(ry0, ry1, py)) : 0;
        cost.precincts = SaturatingAdd(cost.precincts, precincts);
        // Code blocks never cross a precinct, whose bands have half its size above the lowest
        // resolution.
        const int bx = std::max(0, std::min(c.blockWidth, r == 0 ? px : px - 1));
        const int by = std::max(0, std::min(c.blockHeight, r == 0 ? py : py - 1));
        if (r == 0) {
            count = SaturatingAdd(count, precincts);
            count = SaturatingAdd(count, SaturatingMul(Cells(rx0, rx1, bx), Cells(ry0, ry1, by)));
            continue;
        }
        const int band = scale + 1;
        const int64_t half = int64_t(1) << std::min(scale, 61);
        for (int b = 1; b <= 3; ++b) {
            const int64_t ox = b & 1 ? half : 0, oy = b & 2 ? half : 0;
            const int64_t blocks = SaturatingMul(Cells(CeilShift(x0 - ox, band), CeilShift(x1 - ox, band), bx),
                                                 Cells(CeilShift(y0 - oy, band), CeilShift(y1 - oy, band), by));
            count = SaturatingAdd(count, SaturatingAdd(precincts, blocks));
        }
    }
    return cost;
}

// The coding styles of the main header or of one tile's headers.
struct Styles {
    std::vector<std::vector<Coding>> channels;
    // The most quality layers of their COD markers.
    int64_t layers = 0;
};

// The coding styles a marker segment (contents p, n bytes) adds: a COD to every channel, a COC
// to its own. False for a malformed one.
bool ReadCodingMarker(uint32_t marker, const uint8_t* p, size_t n, Styles& styles)
{
    Coding c;
    if (marker == 0xFF52) {
        // Scod, progression order, layers, colour transform, SPcod.
        if (n < 5 || !ParseCoding(p + 5, n - 5, p[0] & 1, c))
            return false;
        styles.layers = std::max<int64_t>(styles.layers, Be16(p + 2));
        for (auto& channel : styles.channels)
            channel.push_back(c);
        return true;
    }
    // Ccoc (two bytes past 256 channels), Scoc, SPcoc.
    const size_t channels = styles.channels.size();
    const size_t index = channels < 257 ? 1 : 2;
    if (n < index + 1)
        return false;
    const uint32_t channel = index == 1 ? p[0] : Be16(p);
    if (channel >= channels || !ParseCoding(p + index + 1, n - index - 1, p[index] & 1, c))
        return false;
    styles.channels[channel].push_back(c);
    return true;
}

// The header's declarations, from the image and tile size marker that follows the start of
// the codestream (in a file, of its first codestream box), the coding style markers of the main
// header and the tile-part headers and, in a file, the palette that turns one channel into
// several. False when there is no size marker or it is malformed.
bool ReadHeader(Jpeg2000Source& source, uint64_t size, bool file, PictureHeader& header)
{
    uint64_t codestream = 0;
    uint64_t end = size;
    int64_t paletteChannels = 0;
    if (file) {
        bool found = false;
        bool ok = WalkBoxes(source, 0, size, [&](uint32_t type, uint64_t at, uint64_t length) {
            if (type == BoxType("jp2c")) {
                codestream = at;
                end = at + length;
                found = true;
                return false;
            }
            if (type == BoxType("jp2h")) {
                // A malformed header box ends the walk with no codestream found.
                return WalkBoxes(source, at, at + length, [&](uint32_t inner, uint64_t innerAt, uint64_t innerLength) {
                    uint8_t pclr[3];
                    if (inner == BoxType("pclr") && innerLength >= 3 && ReadAt(source, innerAt, pclr, 3))
                        paletteChannels = std::max<int64_t>(paletteChannels, pclr[2]);
                    else if (inner == BoxType("cmap"))
                        paletteChannels = std::max<int64_t>(paletteChannels, int64_t(innerLength / 4));
                    return true;
                });
            }
            return true;
        });
        if (!ok || !found)
            return false;
    }
    // SOC, SIZ, its length and capabilities, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz,
    // YTOsiz, Csiz.
    uint8_t siz[42];
    if (!ReadAt(source, codestream, siz, sizeof siz) || Be16(siz) != 0xFF4F || Be16(siz + 2) != 0xFF51)
        return false;
    const uint64_t x = Be32(siz + 8), y = Be32(siz + 12), x0 = Be32(siz + 16), y0 = Be32(siz + 20);
    const uint64_t tileWidth = Be32(siz + 24), tileHeight = Be32(siz + 28);
    const uint64_t tileX0 = Be32(siz + 32), tileY0 = Be32(siz + 36);
    const uint32_t channels = Be16(siz + 40);
    if (x0 >= x || y0 >= y || tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0 ||
        tileX0 + tileWidth <= x0 || tileY0 + tileHeight <= y0 || channels == 0)
        return false;
    header.width = int64_t(x - x0);
    header.height = int64_t(y - y0);
    // Each factor is below 2^32.
    const uint64_t across = (x - tileX0 + tileWidth - 1) / tileWidth;
    const uint64_t down = (y - tileY0 + tileHeight - 1) / tileHeight;
    const uint64_t tiles = across * down;
    header.tiles = int64_t(std::min<uint64_t>(tiles, uint64_t(INT64_MAX)));
    header.channels = std::max<int64_t>(channels, paletteChannels);
    header.layers = 0;
    header.levels = 0;
    header.codeBlocks = INT64_MAX;
    header.packets = INT64_MAX;
    // Too many to count: the tile or channel limit refuses the picture first.
    if (tiles > (1u << 16) || tiles * channels > (1u << 16))
        return true;

    // The main header's coding styles for every tile, then those of each tile's own headers.
    // What cannot be read is left to the decoder, which cannot use it either.
    Styles main;
    main.channels.resize(channels);
    std::vector<Styles> own(static_cast<size_t>(tiles));
    auto readMarkers = [&](uint64_t at, uint32_t stop, Styles& styles) -> uint64_t {
        uint8_t head[4];
        uint8_t body[64];
        while (at + 4 <= end && ReadAt(source, at, head, 4)) {
            const uint32_t marker = Be16(head), length = Be16(head + 2);
            if (marker == stop || marker < 0xFF00 || length < 2)
                return at;
            if ((marker == 0xFF52 || marker == 0xFF53) && length - 2 <= sizeof body &&
                ReadAt(source, at + 4, body, length - 2))
                ReadCodingMarker(marker, body, length - 2, styles);
            at += 2 + length;
        }
        return end;
    };
    uint64_t at = readMarkers(codestream + 4 + Be16(siz + 4), 0xFF90, main);
    // Tile parts: SOT, its length, the tile, the part's length, its number and count.
    uint8_t sot[12];
    while (at + sizeof sot <= end && ReadAt(source, at, sot, sizeof sot) && Be16(sot) == 0xFF90) {
        const uint32_t tile = Be16(sot + 4);
        const uint64_t length = Be32(sot + 6);
        if (tile < tiles) {
            Styles& styles = own[tile];
            if (styles.channels.empty())
                styles.channels.resize(channels);
            readMarkers(at + sizeof sot, 0xFF93, styles);
        }
        if (length < sizeof sot)
            break;
        at += length;
    }

    int64_t codeBlocks = 0, packets = 0;
    header.layers = main.layers;
    for (uint64_t t = 0; t < tiles; ++t) {
        const uint64_t tx = t % across, ty = t / across;
        const int64_t tx0 = int64_t(std::max(tileX0 + tx * tileWidth, x0));
        const int64_t tx1 = int64_t(std::min(tileX0 + (tx + 1) * tileWidth, x));
        const int64_t ty0 = int64_t(std::max(tileY0 + ty * tileHeight, y0));
        const int64_t ty1 = int64_t(std::min(tileY0 + (ty + 1) * tileHeight, y));
        // A tile's packets are in as many layers as its own COD or else the main one says; the
        // most of both bounds them.
        const int64_t layers = std::max<int64_t>({1, main.layers, own[t].layers});
        header.layers = std::max(header.layers, own[t].layers);
        for (uint32_t ch = 0; ch < channels; ++ch) {
            TileCost most = Cost(Coding(), tx0, tx1, ty0, ty1);
            for (const Styles* styles : {&main, &own[t]}) {
                if (styles->channels.empty())
                    continue;
                for (const Coding& c : styles->channels[ch]) {
                    header.levels = std::max<int64_t>(header.levels, c.levels);
                    const TileCost cost = Cost(c, tx0, tx1, ty0, ty1);
                    most.codeBlocks = std::max(most.codeBlocks, cost.codeBlocks);
                    most.precincts = std::max(most.precincts, cost.precincts);
                }
            }
            codeBlocks = SaturatingAdd(codeBlocks, most.codeBlocks);
            packets = SaturatingAdd(packets, SaturatingMul(most.precincts, layers));
        }
    }
    header.codeBlocks = codeBlocks;
    header.packets = packets;
    return true;
}

} // namespace

bool Jpeg2000Available()
{
    const char* v = opj_version();
    return v && std::atoi(v) >= 2;
}

namespace {

// The decoder's format of the data, from its first bytes; false when it is neither.
bool Format(Jpeg2000Source& source, OPJ_CODEC_FORMAT& format)
{
    static const uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    static const uint8_t kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
    uint8_t head[12] = {};
    if (!source.Seek(0) || source.Read(head, sizeof head) < 4 || !source.Seek(0))
        return false;
    if (std::memcmp(head, kJp2Signature, 12) == 0)
        format = OPJ_CODEC_JP2;
    else if (std::memcmp(head, kCodestream, 4) == 0)
        format = OPJ_CODEC_J2K;
    else
        return false;
    return true;
}

} // namespace

bool ReadJpeg2000Header(Jpeg2000Source& source, PictureHeader& header)
{
    OPJ_CODEC_FORMAT format;
    return Format(source, format) && ReadHeader(source, source.Size(), format == OPJ_CODEC_JP2, header);
}

bool DecodeJpeg2000(Jpeg2000Source& source, const PictureHeader& header, uint32_t* pixels)
{
    OPJ_CODEC_FORMAT format;
    const uint64_t size = source.Size();
    if (!pixels || !Format(source, format))
        return false;

    opj_stream_t* stream = opj_stream_create(64 * 1024, OPJ_TRUE);
    if (!stream)
        return false;
    opj_stream_set_user_data(stream, &source, nullptr);
    opj_stream_set_user_data_length(stream, size);
    opj_stream_set_read_function(stream, ReadCb);
    opj_stream_set_skip_function(stream, SkipCb);
    opj_stream_set_seek_function(stream, SeekCb);

    opj_codec_t* codec = opj_create_decompress(format);
    opj_image_t* image = nullptr;
    bool ok = false;
    if (codec) {
        opj_set_info_handler(codec, Quiet, nullptr);
        opj_set_warning_handler(codec, Quiet, nullptr);
        opj_set_error_handler(codec, Quiet, nullptr);
        opj_dparameters_t params;
        opj_set_default_decoder_parameters(&params);
        ok = opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &image) && image &&
            image->numcomps > 0 && image->x1 > image->x0 && image->y1 > image->y0;
        // The size accepted is the size decoded.
        ok = ok && image->x1 - image->x0 == header.width && image->y1 - image->y0 == header.height &&
            image->numcomps <= header.channels;
        ok = ok && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
    }
    if (ok) {
        int width = int(image->x1 - image->x0);
        int height = int(image->y1 - image->y0);
        for (OPJ_UINT32 i = 0; ok && i < image->numcomps; ++i) {
            const opj_image_comp_t& c = image->comps[i];
            ok = c.data && c.w > 0 && c.h > 0 && c.prec >= 1 && c.prec <= 31;
        }
        uint32_t* out = pixels;
        if (ok) {
            const opj_image_comp_t* comps = image->comps;
            bool colour = image->numcomps >= 3;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    int r = Sample(comps[0], x, y, width, height);
                    int g = colour ? Sample(comps[1], x, y, width, height) : r;
                    int b = colour ? Sample(comps[2], x, y, width, height) : r;
                    out[size_t(y) * width + x] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
                }
            }
        }
    }
    if (image)
        opj_image_destroy(image);
    if (codec)
        opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return ok;
}

} // namespace plat
