#include "platform/image/Jpeg2000Decoder.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

// The header's declarations, from the image and tile size marker that follows the start of
// the codestream (in a file, of its first codestream box) and, in a file, the palette that
// turns one channel into several. False when there is none or it is malformed.
bool ReadHeader(Jpeg2000Source& source, uint64_t size, bool file, Jpeg2000Header& header)
{
    uint64_t codestream = 0;
    int64_t paletteChannels = 0;
    if (file) {
        bool found = false;
        bool ok = WalkBoxes(source, 0, size, [&](uint32_t type, uint64_t at, uint64_t length) {
            if (type == BoxType("jp2c")) {
                codestream = at;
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
    header.tiles = int64_t(std::min<uint64_t>(across * down, uint64_t(INT64_MAX)));
    header.channels = std::max<int64_t>(channels, paletteChannels);
    return true;
}

} // namespace

bool Jpeg2000Available()
{
    const char* v = opj_version();
    return v && std::atoi(v) >= 2;
}

bool DecodeJpeg2000(Jpeg2000Source& source, const std::function<bool(const Jpeg2000Header& header)>& accept,
                    const std::function<uint32_t*(int width, int height)>& allocate)
{
    static const uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    static const uint8_t kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
    uint8_t head[12] = {};
    uint64_t size = source.Size();
    if (!source.Seek(0) || source.Read(head, sizeof head) < 4 || !source.Seek(0))
        return false;
    OPJ_CODEC_FORMAT format;
    if (std::memcmp(head, kJp2Signature, 12) == 0)
        format = OPJ_CODEC_JP2;
    else if (std::memcmp(head, kCodestream, 4) == 0)
        format = OPJ_CODEC_J2K;
    else
        return false;
    // What the decoder allocates follows what the header declares, from its first marker on.
    Jpeg2000Header header;
    if (!ReadHeader(source, size, format == OPJ_CODEC_JP2, header) || !accept(header) || !source.Seek(0))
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
        uint32_t* out = ok ? allocate(width, height) : nullptr;
        ok = out != nullptr;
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
