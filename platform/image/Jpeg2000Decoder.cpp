#include "platform/image/Jpeg2000Decoder.h"

#include <openjpeg.h>

#include <algorithm>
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

} // namespace

bool Jpeg2000Available()
{
    const char* v = opj_version();
    return v && std::atoi(v) >= 2;
}

bool DecodeJpeg2000(Jpeg2000Source& source, const std::function<uint32_t*(int width, int height)>& allocate)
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
        // Refuse absurd sizes before the decoder allocates for them.
        ok = ok && uint64_t(image->x1 - image->x0) * (image->y1 - image->y0) <= (uint64_t(1) << 26);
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
