#include "engine/resources/ImageLib.h"

#include "engine/core/PakInterface.h"
#include "engine/resources/PakWriter.h"
#include "platform/image/Jpeg2000Decoder.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

using ImageLib::Image;
using ImageLib::LoadImageFile;
using ImagePtr = std::unique_ptr<Image>;

namespace {

ImagePtr MakeImage(int w, int h, uint32_t (*pixel)(int x, int y))
{
    ImagePtr img(ImageLib::NewImage(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->mBits[y * w + x] = pixel(x, y);
    return img;
}

uint32_t Gradient(int x, int y)
{
    return uint32_t(255 - x * 20) << 24 | uint32_t(x * 30) << 16 | uint32_t(y * 40) << 8 | uint32_t(x * 10 + y);
}

std::vector<uint32_t> Pixels(const Image* img)
{
    return std::vector<uint32_t>(img->mBits, img->mBits + size_t(img->mWidth) * img->mHeight);
}

int MaxChannelError(const Image* a, const Image* b, bool withAlpha)
{
    int worst = 0;
    for (size_t i = 0; i < size_t(a->mWidth) * a->mHeight; ++i)
        for (int s = 0; s < (withAlpha ? 32 : 24); s += 8)
            worst = std::max(worst, std::abs(int(a->mBits[i] >> s & 0xFF) - int(b->mBits[i] >> s & 0xFF)));
    return worst;
}

// ---- fixtures written by the tests ----

std::string Tga(int w, int h, int depth, int descriptor, const std::vector<uint32_t>& px, const std::string& id = "",
                int type = 2)
{
    std::string out(18, '\0');
    out[0] = char(id.size());
    out[2] = char(type);
    out[12] = char(w & 0xFF);
    out[13] = char(w >> 8);
    out[14] = char(h & 0xFF);
    out[15] = char(h >> 8);
    out[16] = char(depth);
    out[17] = char(descriptor);
    out += id;
    out.append(reinterpret_cast<const char*>(px.data()), px.size() * 4);
    return out;
}

// A GIF with a real LZW stream (so strings and the not-yet-in-table case are exercised).
struct GifParams {
    int width = 0, height = 0;
    std::vector<uint32_t> palette; // RGB
    std::vector<int> indices;      // in file order (interlaced files: pass order)
    int minCodeSize = 2;
    bool interlaced = false;
    int transparent = -1;
    bool localTable = false;
    size_t keepLzwBytes = SIZE_MAX; // cut the image data short
    int codeSizeByte = -1;          // written instead of minCodeSize
};

std::string Lzw(const std::vector<int>& data, int m)
{
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    int clear = 1 << m, size = m + 1, next = clear + 2;
    auto emit = [&](int code) {
        acc |= uint32_t(code) << bits;
        bits += size;
        while (bits >= 8) {
            out += char(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    };
    std::map<std::pair<int, int>, int> dict;
    emit(clear);
    int prefix = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
        auto it = dict.find({prefix, data[i]});
        if (it != dict.end()) {
            prefix = it->second;
            continue;
        }
        emit(prefix);
        dict[{prefix, data[i]}] = next++;
        if (next - 1 == (1 << size) && size < 12)
            ++size;
        prefix = data[i];
    }
    emit(prefix);
    if (next == (1 << size) && size < 12)
        ++size;
    emit(clear + 1);
    if (bits > 0)
        out += char(acc & 0xFF);
    return out;
}

std::string Gif(const GifParams& g)
{
    auto le16 = [](int v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    int bitsMinus1 = 0;
    while ((2 << bitsMinus1) < int(g.palette.size()))
        ++bitsMinus1;
    std::string table;
    for (int i = 0; i < (2 << bitsMinus1); ++i) {
        uint32_t c = i < int(g.palette.size()) ? g.palette[size_t(i)] : 0;
        table += {char(c >> 16), char(c >> 8), char(c)};
    }
    std::string out = "GIF89a" + le16(g.width) + le16(g.height);
    out += char(g.localTable ? 0 : 0x80 | bitsMinus1);
    out += std::string("\0\0", 2);
    if (!g.localTable)
        out += table;
    out += "!\xFE\x03hi!" + std::string(1, '\0'); // a comment block is passed over
    if (g.transparent >= 0)
        out += std::string("!\xF9\x04\x01\0\0", 6) + char(g.transparent) + std::string(1, '\0');
    out += "," + le16(0) + le16(0) + le16(g.width) + le16(g.height);
    out += char((g.interlaced ? 0x40 : 0) | (g.localTable ? 0x80 | bitsMinus1 : 0));
    if (g.localTable)
        out += table;
    out += char(g.codeSizeByte >= 0 ? g.codeSizeByte : g.minCodeSize);
    std::string lzw = Lzw(g.indices, g.minCodeSize).substr(0, g.keepLzwBytes);
    for (size_t i = 0; i < lzw.size(); i += 255) {
        std::string chunk = lzw.substr(i, 255);
        out += char(chunk.size()) + chunk;
    }
    out += std::string(1, '\0') + ";";
    return out;
}

struct PngParams {
    int width, height, colorType, bitDepth;
    bool interlaced = false;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_color> palette;
    std::vector<uint8_t> trns;
};

void WritePngDirect(const std::string& path, const PngParams& s)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty())
        png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.trns.empty())
        png_set_tRNS(png, info, s.trns.data(), int(s.trns.size()), nullptr);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (auto& r : s.rows)
        rows.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// JPEG files through libjpeg in forms the RGB baseline writer under test cannot make: grey,
// CMYK, progressive, optimised codes, other sampling factors and scan scripts.
struct JpegParams {
    int w = 0, h = 0, components = 1;
    J_COLOR_SPACE space = JCS_GRAYSCALE;
    std::vector<uint8_t> samples; // w x h x components; empty: all 128
    bool progressive = false;
    bool optimize = false;
    std::vector<std::pair<int, int>> sampling; // per component; empty: libjpeg's
    std::vector<jpeg_scan_info> scans;         // empty: libjpeg's
};

std::string EncodeJpeg(const JpegParams& params)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(params.w);
    c.image_height = JDIMENSION(params.h);
    c.input_components = params.components;
    c.in_color_space = params.space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    if (params.progressive)
        jpeg_simple_progression(&c);
    c.optimize_coding = params.optimize;
    for (size_t i = 0; i < params.sampling.size(); ++i) {
        c.comp_info[i].h_samp_factor = params.sampling[i].first;
        c.comp_info[i].v_samp_factor = params.sampling[i].second;
    }
    if (!params.scans.empty()) {
        c.scan_info = params.scans.data();
        c.num_scans = int(params.scans.size());
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> flat(size_t(params.w) * params.components, 128);
    while (c.next_scanline < c.image_height) {
        const uint8_t* row = params.samples.empty()
            ? flat.data()
            : &params.samples[c.next_scanline * size_t(params.w) * params.components];
        JSAMPROW rowPtr = const_cast<JSAMPROW>(row);
        jpeg_write_scanlines(&c, &rowPtr, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string out(reinterpret_cast<const char*>(mem), size);
    std::free(mem);
    return out;
}

void WriteJpegDirect(const std::string& path, int w, int h, int components, J_COLOR_SPACE space,
                     const std::vector<uint8_t>& samples)
{
    JpegParams params;
    params.w = w;
    params.h = h;
    params.components = components;
    params.space = space;
    params.samples = samples;
    std::string bytes = EncodeJpeg(params);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The file's marker segments in order (a scan with its entropy-coded data), up to its end.
std::vector<std::string> JpegSegments(const std::string& jpeg)
{
    std::vector<std::string> out = {jpeg.substr(0, 2)};
    size_t i = 2;
    while (i + 2 <= jpeg.size()) {
        const unsigned char marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (marker == 0xD9) {
            out.push_back(jpeg.substr(i, 2));
            break;
        }
        if (i + 4 > jpeg.size())
            break;
        size_t end =
            i + 2 + (size_t(static_cast<unsigned char>(jpeg[i + 2])) << 8 | static_cast<unsigned char>(jpeg[i + 3]));
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker that is not a stuffed byte or a restart.
            while (end + 1 < jpeg.size() &&
                   !(static_cast<unsigned char>(jpeg[end]) == 0xFF && jpeg[end + 1] != 0 &&
                     (static_cast<unsigned char>(jpeg[end + 1]) & 0xF8) != 0xD0))
                ++end;
        }
        out.push_back(jpeg.substr(i, end - i));
        i = end;
    }
    return out;
}

bool IsScan(const std::string& segment)
{
    return segment.size() > 1 && static_cast<unsigned char>(segment[1]) == 0xDA;
}

// The file with only the scan numbered keep (from 0) of its scans: tables and frame stay.
std::string KeepOneScan(const std::string& jpeg, int keep)
{
    std::string out;
    int scan = 0;
    for (const std::string& segment : JpegSegments(jpeg))
        if (!IsScan(segment) || scan++ == keep)
            out += segment;
    return out;
}

// The file with its last scan repeated until it has scans scans.
std::string RepeatLastScan(const std::string& jpeg, int scans)
{
    std::vector<std::string> segments = JpegSegments(jpeg);
    const int had = int(std::count_if(segments.begin(), segments.end(), IsScan));
    auto last = std::find_if(segments.rbegin(), segments.rend(), IsScan).base();
    segments.insert(last, size_t(std::max(0, scans - had)), *(last - 1));
    std::string out;
    for (const std::string& segment : segments)
        out += segment;
    return out;
}

// Big-endian bytes of v.
std::string Be(uint64_t v, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char(v >> (8 * i) & 0xFF);
    return out;
}

// A coding style of JPEG 2000 channels.
struct J2kCoding {
    int levels = 0;
    int blockSide = 6;    // code blocks of 2^blockSide pixels a side
    int precinctSide = 0; // precincts of 2^precinctSide pixels a side; 0: none
    int layers = 1;
};

// Its SPcod/SPcoc (reversible, no mode switches).
std::string CodingBytes(const J2kCoding& c)
{
    std::string out = Be(c.levels, 1) + Be(c.blockSide - 2, 1) + Be(c.blockSide - 2, 1) + std::string("\x00\x01", 2);
    if (c.precinctSide > 0)
        out += std::string(size_t(c.levels) + 1, char(c.precinctSide << 4 | c.precinctSide));
    return out;
}

// A COD marker segment of it, and a COC for one channel.
std::string Cod(const J2kCoding& c)
{
    const std::string body = Be(c.precinctSide > 0, 1) + Be(0, 1) + Be(c.layers, 2) + Be(0, 1) + CodingBytes(c);
    return std::string("\xFF\x52", 2) + Be(2 + body.size(), 2) + body;
}

std::string Coc(int channel, const J2kCoding& c)
{
    const std::string body = Be(channel, 1) + Be(c.precinctSide > 0, 1) + CodingBytes(c);
    return std::string("\xFF\x53", 2) + Be(2 + body.size(), 2) + body;
}

// A JPEG 2000 codestream of 8-bit channels, all in one picture of tiles of the given size
// (offsets 0), coded as given (by default no decomposition levels, one layer and 64 x 64 code
// blocks), whose first tile part holds nothing but tileHeader; a comment pads it to padTo bytes.
std::string J2k(uint32_t width, uint32_t height, uint32_t tileWidth, uint32_t tileHeight, int channels = 1,
                size_t padTo = 0, const J2kCoding& coding = J2kCoding(), const std::string& mainHeader = "",
                const std::string& tileHeader = "")
{
    std::string head = std::string("\xFF\x4F\xFF\x51", 4) + Be(38 + 3 * channels, 2) + Be(0, 2) + Be(width, 4) +
        Be(height, 4) + Be(0, 8) + Be(tileWidth, 4) + Be(tileHeight, 4) + Be(0, 8) + Be(channels, 2);
    for (int c = 0; c < channels; ++c)
        head += "\x07\x01\x01";
    // No quantisation: one exponent for each band.
    const size_t bands = 3 * size_t(coding.levels) + 1;
    head += Cod(coding) + std::string("\xFF\x5C", 2) + Be(3 + bands, 2) + std::string(bands + 1, '\x40') + mainHeader;
    const std::string tile = tileHeader + std::string("\xFF\x93\x00", 3);
    const std::string tail = std::string("\xFF\x90", 2) + Be(10, 2) + Be(0, 2) + Be(12 + tile.size(), 4) +
        std::string("\x00\x01", 2) + tile + "\xFF\xD9";
    if (padTo >= head.size() + tail.size() + 6) {
        const size_t text = padTo - head.size() - tail.size() - 6;
        head += std::string("\xFF\x64", 2) + Be(4 + text, 2) + Be(1, 2) + std::string(text, 'q');
    }
    return head + tail;
}

std::string Box(const char* type, const std::string& contents)
{
    return Be(8 + contents.size(), 4) + type + contents;
}

// The codestream in a JPEG 2000 file; extraHeader goes into its header box.
std::string Jp2(const std::string& codestream, uint32_t width, uint32_t height, int channels,
                const std::string& extraHeader = "")
{
    const std::string ihdr = Be(height, 4) + Be(width, 4) + Be(channels, 2) + std::string("\x07\x07\x00\x00", 4);
    const std::string colr = std::string("\x01\x00\x00", 3) + Be(channels >= 3 ? 16 : 17, 4);
    return Box("jP  ", "\x0D\x0A\x87\x0A") + Box("ftyp", "jp2 " + Be(0, 4) + "jp2 ") +
        Box("jp2h", Box("ihdr", ihdr) + Box("colr", colr) + extraHeader) + Box("jp2c", codestream);
}

// A PNG chunk, its length and check included.
std::string PngChunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    return Be(data.size(), 4) + body + Be(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())), 4);
}

std::string Deflated(const std::string& data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()));
    out.resize(size);
    return out;
}

// Deflate blocks of data, ending on a byte with no reference back past them, so that they may
// follow each other in any number.
std::string DeflateBlocks(const std::string& data, int flush)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// A zlib stream of data and then mebibytes of zeros (about a kilobyte each); unfinished, it stops
// there, with no end block and no check.
std::string ZlibWithZeros(const std::string& data, int mebibytes, bool finished = true)
{
    static const std::string zeros(size_t(1) << 20, '\0');
    static const std::string zeroBlocks = DeflateBlocks(zeros, Z_FULL_FLUSH);
    static const uLong zerosCheck = adler32(1, reinterpret_cast<const Bytef*>(zeros.data()), uInt(zeros.size()));
    std::string out = "\x78\xDA" + DeflateBlocks(data, Z_FULL_FLUSH);
    uLong check = adler32(1, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    for (int i = 0; i < mebibytes; ++i) {
        out += zeroBlocks;
        check = adler32_combine(check, zerosCheck, z_off_t(zeros.size()));
    }
    return finished ? out + DeflateBlocks("", Z_FINISH) + Be(check, 4) : out;
}

// The filtered rows of a grey picture of 8 bits, pixel(x, y) each, as its compressed data holds
// them: interlaced, the rows of each pass of seven in turn.
std::string GreyRows(int width, int height, bool interlaced, uint8_t (*pixel)(int x, int y))
{
    static const int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kDx[7] = {8, 8, 4, 4, 2, 2, 1};
    static const int kY0[7] = {0, 0, 4, 0, 2, 0, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
    std::string out;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const int x0 = interlaced ? kX0[pass] : 0, dx = interlaced ? kDx[pass] : 1;
        const int y0 = interlaced ? kY0[pass] : 0, dy = interlaced ? kDy[pass] : 1;
        if (x0 >= width)
            continue;
        for (int y = y0; y < height; y += dy) {
            out += '\0';
            for (int x = x0; x < width; x += dx)
                out += char(pixel(x, y));
        }
    }
    return out;
}

// A grey PNG of 8 bits whose pixel data is the zlib stream given; without its end chunk when
// cut short.
std::string GreyPng(int width, int height, bool interlaced, const std::string& stream, bool cutShort = false)
{
    const std::string head = std::string("\x89PNG\r\n\x1A\n", 8) +
        PngChunk("IHDR", Be(width, 4) + Be(height, 4) + std::string("\x08\x00\x00\x00", 4) + char(interlaced)) +
        PngChunk("IDAT", stream);
    return cutShort ? head.substr(0, head.size() - 4) : head + PngChunk("IEND", "");
}

struct ImageFixture : ::testing::Test {
    qvtest::TempDir dir;
    void TearDown() override { ImageLib::AlphaOnlyColour = 0xFFFFFF; }
    ImagePtr Load(const std::string& name, bool alpha = false, std::string* refusal = nullptr)
    {
        return ImagePtr(LoadImageFile(dir.File(name), alpha, refusal));
    }
};

} // namespace

TEST_F(ImageFixture, PngAndJpegWrittenAndReadBack)
{
    ImagePtr src = MakeImage(13, 7, Gradient);
    ASSERT_TRUE(ImageLib::WritePNG(dir.File("out.png"), src.get()));
    ImagePtr png(ImageLib::ReadPNG(dir.File("out.png")));
    ASSERT_TRUE(png);
    EXPECT_EQ(Pixels(png.get()), Pixels(src.get()));

    ImagePtr smooth =
        MakeImage(13, 7, [](int x, int y) { return 0xFF000080u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8; });
    ASSERT_TRUE(ImageLib::WriteJPEG(dir.File("out.jpg"), smooth.get()));
    ImagePtr jpg(ImageLib::ReadJPEG(dir.File("out.jpg")));
    ASSERT_TRUE(jpg);
    ASSERT_EQ(jpg->mWidth, 13);
    ASSERT_EQ(jpg->mHeight, 7);
    EXPECT_LE(MaxChannelError(jpg.get(), smooth.get(), false), 8);
    for (uint32_t p : Pixels(jpg.get()))
        ASSERT_EQ(p >> 24, 0xFFu);

    Image empty;
    EXPECT_FALSE(ImageLib::WritePNG(dir.File("e.png"), &empty));
    EXPECT_FALSE(ImageLib::WritePNG(dir.File("nofolder/x.png"), src.get()));
}

TEST_F(ImageFixture, PngVariantsExpandToBgra)
{
    // Palette with transparency, Adam7-interlaced.
    PngParams pal{5, 5, PNG_COLOR_TYPE_PALETTE, 8, true, {}, {}, {}};
    pal.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    pal.trns = {128};
    for (int y = 0; y < 5; ++y)
        pal.rows.push_back({uint8_t(y % 3), 1, 2, uint8_t((y + 1) % 3), 0});
    WritePngDirect(dir.File("pal.png"), pal);
    ImagePtr img = Load("pal.png");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->mBits[0], 0x80FF0000u);
    EXPECT_EQ(img->mBits[1], 0xFF00FF00u);
    EXPECT_EQ(img->mBits[2], 0xFF0000FFu);
    EXPECT_EQ(img->mBits[4 * 5 + 3], 0xFF0000FFu);

    // 16-bit grey: high bytes kept, opaque.
    PngParams grey{2, 1, PNG_COLOR_TYPE_GRAY, 16, false, {}, {}, {}};
    grey.rows.push_back({0x12, 0x34, 0xAB, 0xCD});
    WritePngDirect(dir.File("grey.png"), grey);
    img = Load("grey.png");
    ASSERT_TRUE(img);
    EXPECT_EQ(Pixels(img.get()), (std::vector<uint32_t>{0xFF121212u, 0xFFABABABu}));
}

TEST_F(ImageFixture, ExtensionProbingAndCase)
{
    ImagePtr src = MakeImage(3, 2, Gradient);
    ASSERT_TRUE(ImageLib::WritePNG(dir.File("pic.png"), src.get()));
    dir.Write("pic.bmp", "BM");
    for (const char* name : {"pic", "pic.PNG", "pic.png"}) {
        ImagePtr img = Load(name);
        ASSERT_TRUE(img) << name;
        EXPECT_EQ(Pixels(img.get()), Pixels(src.get())) << name;
    }
    // Disk names are matched without regard to case, and backslashes separate folders.
    ::mkdir(dir.File("Sub").c_str(), 0755);
    ASSERT_TRUE(ImageLib::WritePNG(dir.File("Sub/PIC.PNG"), src.get()));
    ImagePtr upper(LoadImageFile(dir.Path() + "\\sub\\pic", false));
    ASSERT_TRUE(upper);
    EXPECT_EQ(Pixels(upper.get()), Pixels(src.get()));
    EXPECT_FALSE(Load("pic.bmp"));
    EXPECT_FALSE(Load("pic.jpg"));
    EXPECT_FALSE(Load("missing"));
}

TEST_F(ImageFixture, AlphaCompanionsAndAlphaOnlyImages)
{
    ImagePtr colour =
        MakeImage(4, 3, [](int x, int y) { return 0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 80) << 8; });
    ASSERT_TRUE(ImageLib::WriteJPEG(dir.File("c.jpg"), colour.get()));
    ImagePtr mask = MakeImage(4, 3, [](int x, int y) { return 0xFF000000u | uint32_t(x * 10 + y); });
    ASSERT_TRUE(ImageLib::WritePNG(dir.File("_c.png"), mask.get()));
    ImagePtr plainJpeg = Load("c");
    ImagePtr img = Load("c", true);
    ASSERT_TRUE(img);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(img->mBits[i] >> 24, mask->mBits[i] & 0xFF);
        EXPECT_EQ(img->mBits[i] & 0xFFFFFF, plainJpeg->mBits[i] & 0xFFFFFF);
    }

    // Only "name_" exists, as a GIF: colour from the setting, alpha from its blue channel.
    GifParams g;
    g.width = 2;
    g.height = 1;
    g.palette = {0x000010, 0x0000F0};
    g.indices = {0, 1};
    dir.Write("a_.gif", Gif(g));
    ImageLib::AlphaOnlyColour = 0x123456;
    img = Load("a", true);
    ASSERT_TRUE(img);
    EXPECT_EQ(Pixels(img.get()), (std::vector<uint32_t>{0x10123456u, 0xF0123456u}));

    // An alpha file of another size leaves the colour image as it is.
    ImagePtr small = MakeImage(3, 3, Gradient);
    ASSERT_TRUE(ImageLib::WritePNG(dir.File("_d.png"), small.get()));
    ASSERT_TRUE(ImageLib::WritePNG(dir.File("d.png"), colour.get()));
    img = Load("d", true);
    ASSERT_TRUE(img);
    EXPECT_EQ(Pixels(img.get()), Pixels(colour.get()));
}

TEST_F(ImageFixture, TgaOnlyTopDown32BitAndComplete)
{
    std::vector<uint32_t> px = {0x80112233u, 0xFF445566u, 0x00778899u, 0x12ABCDEFu};
    dir.Write("ok.tga", Tga(2, 2, 32, 0x28, px, "id!"));
    ImagePtr img = Load("ok.tga");
    ASSERT_TRUE(img);
    EXPECT_EQ(Pixels(img.get()), px);
    struct {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"24-bit", Tga(2, 2, 24, 0x20, px)},
        {"bottom-up", Tga(2, 2, 32, 0x08, px)},
        {"run-length", Tga(2, 2, 32, 0x28, px, "", 10)},
        {"truncated", Tga(2, 2, 32, 0x28, px).substr(0, 18 + 15)},
        {"short header", std::string(10, '\0')},
        {"huge", Tga(65535, 65535, 32, 0x28, px)},
        {"empty", Tga(0, 5, 32, 0x28, {})},
    };
    for (auto& b : bad) {
        dir.Write("bad.tga", b.bytes);
        EXPECT_FALSE(Load("bad.tga")) << b.what;
    }
}

TEST_F(ImageFixture, GifDecodingTransparencyInterlaceAndBrokenInput)
{
    // A long run makes LZW strings and the code-not-yet-in-table case.
    GifParams g;
    g.width = 8;
    g.height = 8;
    g.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 64; ++i)
        g.indices.push_back(i < 20 ? 1 : (i * 7 / 5) % 4);
    dir.Write("plain.gif", Gif(g));
    ImagePtr plain = Load("plain.gif");
    ASSERT_TRUE(plain);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(plain->mBits[i], 0xFF000000u | g.palette[size_t(g.indices[size_t(i)])]) << i;

    // The same picture stored interlaced (rows in pass order) comes out in normal order.
    GifParams il = g;
    il.interlaced = true;
    il.localTable = true;
    il.indices.clear();
    for (int row : {0, 4, 2, 6, 1, 3, 5, 7})
        for (int x = 0; x < 8; ++x)
            il.indices.push_back(g.indices[size_t(row * 8 + x)]);
    dir.Write("il.gif", Gif(il));
    ImagePtr inter = Load("il.gif");
    ASSERT_TRUE(inter);
    EXPECT_EQ(Pixels(inter.get()), Pixels(plain.get()));

    // Transparency from the graphic control block; indices past a 2-entry table wrap into it.
    GifParams t;
    t.width = 4;
    t.height = 1;
    t.palette = {0x111111, 0x222222};
    t.minCodeSize = 2;
    t.indices = {0, 1, 3, 2};
    t.transparent = 1;
    dir.Write("t.gif", Gif(t));
    ImagePtr tr = Load("t.gif");
    ASSERT_TRUE(tr);
    EXPECT_EQ(Pixels(tr.get()), (std::vector<uint32_t>{0xFF111111u, 0, 0xFF222222u, 0xFF111111u}));

    // Data that ends early leaves the rest transparent black.
    GifParams cut = g;
    cut.keepLzwBytes = 2;
    dir.Write("short.gif", Gif(cut));
    ImagePtr part = Load("short.gif");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->mBits[0], 0xFFFF0000u);
    EXPECT_EQ(part->mBits[63], 0u);

    GifParams badCode = t;
    for (int size : {0, 12}) {
        badCode.codeSizeByte = size;
        dir.Write("code.gif", Gif(badCode));
        EXPECT_FALSE(Load("code.gif")) << size;
    }
    dir.Write("sig.gif", "GIF90a" + std::string(20, '\0'));
    EXPECT_FALSE(Load("sig.gif"));
    dir.Write("noimage.gif", Gif(t).substr(0, 13 + 6) + ";");
    EXPECT_FALSE(Load("noimage.gif"));
}

TEST_F(ImageFixture, JpegGreyTruncatedAndCmyk)
{
    std::vector<uint8_t> grey(16 * 16);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i);
    WriteJpegDirect(dir.File("g.jpg"), 16, 16, 1, JCS_GRAYSCALE, grey);
    ImagePtr img = Load("g.jpg");
    ASSERT_TRUE(img);
    for (int i = 0; i < 256; ++i) {
        uint32_t p = img->mBits[i];
        ASSERT_EQ(p >> 24, 0xFFu);
        ASSERT_EQ(p >> 16 & 0xFF, p & 0xFF);
        ASSERT_EQ(p >> 8 & 0xFF, p & 0xFF);
        ASSERT_NEAR(int(p & 0xFF), grey[size_t(i)], 3);
    }

    ImagePtr src =
        MakeImage(64, 64, [](int x, int y) { return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8; });
    ASSERT_TRUE(ImageLib::WriteJPEG(dir.File("full.jpg"), src.get()));
    std::string whole = dir.Read("full.jpg");
    size_t scan = whole.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // Cut short anywhere (or with an end marker put after a cut scan, or right after a marker)
    // is an error, never an image half grey.
    const size_t half = scan + (whole.size() - scan) / 2;
    for (const std::string& cut :
         {whole.substr(0, half), whole.substr(0, half) + "\xFF\xD9", whole.substr(0, whole.size() - 2),
          whole.substr(0, scan + 20), whole.substr(0, scan + 2)}) {
        dir.Write("cut.jpg", cut);
        EXPECT_FALSE(Load("cut.jpg")) << cut.size();
    }
    dir.Write("empty.jpg", "");
    EXPECT_FALSE(Load("empty.jpg"));
    dir.Write("junk.jpg", "\xFF\xD8garbage");
    EXPECT_FALSE(Load("junk.jpg"));

    // CMYK as Adobe stores it (inverted): full C and K read as red.
    std::vector<uint8_t> cmyk;
    for (int i = 0; i < 8 * 8; ++i)
        cmyk.insert(cmyk.end(), {255, 0, 0, 255});
    WriteJpegDirect(dir.File("cmyk.jpg"), 8, 8, 4, JCS_CMYK, cmyk);
    img = Load("cmyk.jpg");
    ASSERT_TRUE(img);
    EXPECT_NEAR(int(img->mBits[0] >> 16 & 0xFF), 255, 3);
    EXPECT_NEAR(int(img->mBits[0] >> 8 & 0xFF), 0, 3);
    EXPECT_EQ(img->mBits[0] >> 24, 0xFFu);
}

TEST_F(ImageFixture, JpegPixelsOutOfProportionToTheFileAreRefused)
{
    // A progressive file of a few hundred bytes whose frame claims 8000 x 8000.
    JpegParams small;
    small.w = small.h = 16;
    small.progressive = true;
    std::string claim = EncodeJpeg(small);
    const size_t sof = claim.find("\xFF\xC2");
    ASSERT_NE(sof, std::string::npos);
    claim.replace(sof + 5, 4, "\x1F\x40\x1F\x40");
    EXPECT_LT(claim.size(), 1000u);
    dir.Write("claim.jpg", claim);
    EXPECT_FALSE(Load("claim.jpg"));

    // Complete scan data that covers a large image cheaply: only the one scan of a chroma DC
    // whose blocks each span 32 x 32 pixels (the other components are never sent).
    JpegParams sparse;
    sparse.w = sparse.h = 2048;
    sparse.components = 3;
    sparse.space = JCS_YCbCr;
    sparse.progressive = true;
    sparse.optimize = true;
    sparse.sampling = {{4, 4}, {1, 1}, {1, 1}};
    for (int comp = 0; comp < 3; ++comp)
        sparse.scans.push_back({1, {comp}, 0, 0, 0, 0});
    for (int comp = 0; comp < 3; ++comp)
        sparse.scans.push_back({1, {comp}, 1, 63, 0, 0});
    const std::string oneScan = KeepOneScan(EncodeJpeg(sparse), 2);
    EXPECT_LT(oneScan.size(), 2048u);
    dir.Write("sparse.jpg", oneScan);
    EXPECT_FALSE(Load("sparse.jpg"));

    // The densest real files (one colour, optimised one-bit codes) stay well inside the bound.
    for (bool progressive : {false, true}) {
        JpegParams flat;
        flat.w = flat.h = 2048;
        flat.progressive = progressive;
        flat.optimize = true;
        dir.Write("flat.jpg", EncodeJpeg(flat));
        ImagePtr img = Load("flat.jpg");
        ASSERT_TRUE(img) << progressive;
        EXPECT_EQ(img->mWidth, 2048);
        EXPECT_EQ(img->mBits[2048 * 2048 - 1], 0xFF808080u);
    }
}

TEST_F(ImageFixture, Jpeg2000CodestreamAndFileNeedTheCodec)
{
    std::string data = QV_TEST_DATA_DIR "/resources/";
    ImageLib::FreeJ2kCodec();
    EXPECT_FALSE(ImagePtr(LoadImageFile(data + "rgb.j2k", false)));
    ImageLib::LoadJ2kCodec();
    for (const char* name : {"rgb.j2k", "rgb.jp2", "rgb"}) {
        ImagePtr img(LoadImageFile(data + name, false));
        ASSERT_TRUE(img) << name;
        ASSERT_EQ(img->mWidth, 4);
        ASSERT_EQ(img->mHeight, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(img->mBits[y * 4 + x],
                          0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 100) << 8 | uint32_t(255 - x * 60))
                    << name;
    }
    ImagePtr grey(LoadImageFile(data + "grey.j2k", false));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->mBits[3], 0xFFB4B4B4u);
    dir.Write("bad.j2k", "\xFF\x4F\xFF\x51garbage");
    EXPECT_FALSE(Load("bad.j2k"));
    ImageLib::FreeJ2kCodec();
}

TEST_F(ImageFixture, PicturesDeclaredPastTheLimitsAreRefusedByNameBeforeDecoding)
{
    ImageLib::LoadJ2kCodec();
    const int side = ImageLib::kMaxPictureSide;
    const std::string sideLimit = ": a picture may be at most " + std::to_string(side) + " pixels a side.";
    const std::string tileLimit = ": a picture may have at most " + std::to_string(ImageLib::kMaxPictureTiles) + ".";
    const std::string channelLimit = ": a picture may have at most 4.";

    ImagePtr row(ImageLib::NewImage(side + 1, 1));
    ASSERT_TRUE(ImageLib::WritePNG(dir.File("row.png"), row.get()));
    const std::string widePng = dir.Read("row.png");
    row.reset(ImageLib::NewImage(side, 1));
    ASSERT_TRUE(ImageLib::WritePNG(dir.File("row.png"), row.get()));
    const std::string fullPng = dir.Read("row.png");
    const std::string zerosPng =
        GreyPng(side, 1, false,
                ZlibWithZeros(GreyRows(side, 1, false, [](int, int) { return uint8_t(0x80); }), 1024, false), true);
    auto jpeg = [](int w, int h) {
        JpegParams p;
        p.w = w;
        p.h = h;
        return EncodeJpeg(p);
    };
    auto gif = [](int w, int h) {
        GifParams g;
        g.width = w;
        g.height = h;
        g.palette = {0x102030, 0x405060};
        g.indices.assign(size_t(w) * h, 1);
        return Gif(g);
    };
    // One channel turned into five by the file's palette.
    const std::string fiveColumns = Box("pclr", Be(2, 2) + Be(5, 1) + std::string(5, '\x07') + std::string(10, 'p')) +
        Box("cmap", Be(0x100, 4) + Be(0x101, 4) + Be(0x102, 4) + Be(0x103, 4) + Be(0x104, 4));
    const std::string bomb = J2k(8363, 3, 1, 1, 1, 176); // 25,089 tiles of one pixel
    auto past = [](int64_t count, const char* what, int64_t limit) {
        return "declares " + std::to_string(count) + " " + what + ": a picture may have at most " +
            std::to_string(limit) + ".";
    };
    auto blocks = [](int64_t count, int64_t limit) {
        return "declares " + std::to_string(count) +
            " code blocks and precincts: a picture of its size may have at most " + std::to_string(limit) + ".";
    };
    auto packets = [](int64_t count, int64_t limit) {
        return "declares " + std::to_string(count) + " packets: a picture of its size may have at most " +
            std::to_string(limit) + ".";
    };
    // At the code-block limit, precincts of 8 x 8 pixels (16 x 16 on four channels) in the most
    // layers: millions of packets, a byte each.
    const J2kCoding eights = {0, 3, 3, ImageLib::kMaxPictureLayers};
    const J2kCoding sixteens = {0, 4, 4, ImageLib::kMaxPictureLayers};
    // Five levels, as encoders write by default; code blocks of 4 x 4 pixels, and precincts of
    // 2 x 2 (which cut the code blocks of every band but the lowest to one pixel).
    const J2kCoding tiny = {5, 2, 1, 1};
    const J2kCoding tinyBlocks = {5, 2, 0, 1};
    auto progressive = [](int w, int h, int scans) {
        JpegParams p;
        p.w = w;
        p.h = h;
        p.progressive = true;
        return RepeatLastScan(EncodeJpeg(p), scans);
    };

    struct {
        const char* file;
        std::string bytes;
        std::string refusal; // empty: within the limits
    } cases[] = {
        {"wide.tga", Tga(side + 1, 1, 32, 0x28, std::vector<uint32_t>(size_t(side) + 1)),
         "is 4097 x 1 pixels" + sideLimit},
        {"claim.tga", Tga(65535, 65535, 32, 0x28, {}), "is 65535 x 65535 pixels" + sideLimit},
        {"full.tga", Tga(side, 1, 32, 0x28, std::vector<uint32_t>(size_t(side))), ""},
        {"tall.gif", gif(1, side + 1), "is 1 x 4097 pixels" + sideLimit},
        {"full.gif", gif(1, side), ""},
        {"wide.png", widePng, "is 4097 x 1 pixels" + sideLimit},
        {"full.png", fullPng, ""},
        // Its row, then compressed data that inflates to a gibibyte of zeros and never ends: read
        // up to the row and no further.
        {"zeros.png", zerosPng, ""},
        {"tall.jpg", jpeg(8, side + 1), "is 8 x 4097 pixels" + sideLimit},
        {"full.jpg", jpeg(8, side), ""},
        {"bomb.j2k", bomb, "is 8363 x 3 pixels" + sideLimit},
        {"tiles.j2k", J2k(160, 160, 1, 1), "declares 25600 tiles" + tileLimit},
        {"tiles.jp2", Jp2(J2k(160, 160, 1, 1), 160, 160, 1), "declares 25600 tiles" + tileLimit},
        {"channels.j2k", J2k(4, 4, 4, 4, 5), "declares 5 channels" + channelLimit},
        {"palette.jp2", Jp2(J2k(4, 4, 4, 4), 4, 4, 1, fiveColumns), "declares 5 channels" + channelLimit},
        // At the limits the decoder is given the file (and judges its empty tiles itself).
        {"full.j2k", J2k(32, 32, 1, 1, 4), ""},
        // Codings whose cost outruns their pixels.
        {"blocks.j2k", J2k(1024, 1024, 1024, 1024, 1, 0, tiny), blocks(2095616, 32868)},
        {"blocks512.j2k", J2k(512, 512, 512, 512, 1, 0, tiny), blocks(523904, 8292)},
        {"small.j2k", J2k(1024, 1024, 1024, 1024, 1, 0, tinyBlocks), blocks(65552, 32868)},
        {"blocks4096.j2k", J2k(side, side, side, side, 1, 0, tinyBlocks),
         blocks(1048592, ImageLib::kMaxPictureCodeBlocks)},
        {"blocktiles.j2k", J2k(1024, 1024, 32, 32, 1, 0, tiny), blocks(2097152, 135168)},
        {"channel.jp2", Jp2(J2k(1024, 1024, 1024, 1024, 3, 0, J2kCoding(), Coc(2, tiny)), 1024, 1024, 3),
         blocks(2096130, 98604)},
        {"tilepart.j2k", J2k(1024, 1024, 1024, 1024, 1, 0, J2kCoding(), "", Cod(tiny)), blocks(2095616, 32868)},
        {"packets.j2k", J2k(side, side, side, side, 1, 0, eights), packets(16777216, 525120)},
        {"packets.jp2", Jp2(J2k(side, side, side, side, 4, 0, sixteens), side, side, 4), packets(16777216, 2097152)},
        // The layers of a tile's own coding style count for its packets.
        {"tilelayers.j2k", J2k(side, side, side, side, 1, 0, {0, 3, 3, 1}, "", Cod(eights)), packets(16777216, 525120)},
        {"layers.j2k", J2k(64, 64, 64, 64, 1, 0, {5, 6, 0, 65535}),
         past(65535, "quality layers", ImageLib::kMaxPictureLayers)},
        {"levels.j2k", J2k(64, 64, 64, 64, 1, 0, {32, 6, 0, 1}),
         past(32, "decomposition levels", ImageLib::kMaxPictureLevels)},
        {"scans.jpg", progressive(16, 16, 3000), past(3000, "scans", ImageLib::kMaxPictureScans)},
        // Within them: as many scans as may be, many layers and levels, small code blocks.
        {"maxscans.jpg", progressive(side, 8, ImageLib::kMaxPictureScans), ""},
        {"ordinary.j2k", J2k(256, 256, 256, 256, 1, 0, {ImageLib::kMaxPictureLevels, 4, 0, 64}), ""},
        {"eights.j2k", J2k(500, 300, 500, 300, 3, 0, {5, 3, 0, 1}), ""},
    };
    EXPECT_EQ(bomb.size(), 176u);
    for (auto& c : cases) {
        dir.Write(c.file, c.bytes);
        std::string refusal = "not set";
        ImagePtr img = Load(c.file, false, &refusal);
        if (c.refusal.empty()) {
            EXPECT_EQ(refusal, "") << c.file;
            if (std::string(c.file).find(".j2k") == std::string::npos) {
                EXPECT_TRUE(img && std::max(img->mWidth, img->mHeight) == side) << c.file;
            }
        } else {
            EXPECT_FALSE(img) << c.file;
            EXPECT_EQ(refusal, "The picture \"" + dir.File(c.file) + "\" " + c.refusal) << c.file;
        }
    }

    // Named without its extension, the refused file is named, though readers of other
    // extensions are tried after it; a picture that loads gives no reason.
    std::string refusal;
    EXPECT_FALSE(Load("tall", false, &refusal));
    EXPECT_EQ(refusal, "The picture \"" + dir.File("tall.gif") + "\" is 1 x 4097 pixels" + sideLimit);
    EXPECT_FALSE(Load("wide", false, &refusal));
    EXPECT_NE(refusal, "");
    EXPECT_TRUE(Load("full.png", false, &refusal));
    EXPECT_EQ(refusal, "");
    ImageLib::FreeJ2kCodec();
}

// Ordinary codings of the largest picture pass the limits from their headers (they are not
// decoded here: a picture of 4096 pixels a side takes seconds).
TEST(PictureLimits, OrdinaryJpeg2000CodingsOfTheLargestPicturePass)
{
    struct Source : plat::Jpeg2000Source {
        std::string bytes;
        uint64_t at = 0;
        size_t Read(void* buffer, size_t size) override
        {
            const size_t n = std::min<uint64_t>(size, bytes.size() - at);
            std::memcpy(buffer, bytes.data() + at, n);
            at += n;
            return n;
        }
        bool Seek(uint64_t position) override { return position <= bytes.size() && (at = position, true); }
        uint64_t Size() override { return bytes.size(); }
    };
    const int side = ImageLib::kMaxPictureSide;
    auto read = [](const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "rb");
        std::string out;
        char buffer[4096];
        for (size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            out.append(buffer, n);
        if (f)
            std::fclose(f);
        return out;
    };
    const std::string data = QV_TEST_DATA_DIR "/resources/";
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an encoder's defaults (five levels, code blocks of 64 x 64), four channels",
         J2k(side, side, side, side, 4, 0, {5, 6, 0, 1})},
        {"code blocks of 16 x 16", J2k(side, side, side, side, 4, 0, {5, 4, 0, 1})},
        {"the most tiles, with code blocks of 16 x 16", J2k(side, side, 128, 128, 4, 0, {5, 4, 0, 1})},
        {"the most levels and layers, precincts of 128 x 128", J2k(side, side, side, side, 4, 0, {12, 5, 7, 64})},
        {"the most levels and layers, precincts of 64 x 64", J2k(side, side, side, side, 4, 0, {12, 5, 6, 64})},
        {"the most tiles and layers, five levels", J2k(side, side, 128, 128, 4, 0, {5, 6, 0, 64})},
        {"the most tiles and layers, as many levels as a tile holds", J2k(side, side, 128, 128, 4, 0, {7, 6, 0, 64})},
        {"rgb.j2k", read(data + "rgb.j2k")},
        {"rgb.jp2", read(data + "rgb.jp2")},
        {"grey.j2k", read(data + "grey.j2k")},
    };
    for (auto& c : cases) {
        Source source;
        source.bytes = c.bytes;
        plat::PictureHeader h;
        ASSERT_TRUE(plat::ReadJpeg2000Header(source, h)) << c.what;
        EXPECT_LE(std::max(h.width, h.height), side) << c.what;
        EXPECT_LE(h.tiles, ImageLib::kMaxPictureTiles) << c.what;
        EXPECT_LE(h.channels, ImageLib::kMaxPictureChannels) << c.what;
        EXPECT_LE(h.levels, ImageLib::kMaxPictureLevels) << c.what;
        EXPECT_LE(h.layers, ImageLib::kMaxPictureLayers) << c.what;
        EXPECT_GT(h.codeBlocks, 0) << c.what;
        EXPECT_LE(h.codeBlocks, ImageLib::CodeBlockLimit(h)) << c.what;
        EXPECT_GT(h.packets, 0) << c.what;
        EXPECT_LE(h.packets, ImageLib::PacketLimit(h)) << c.what;
    }
}

// A PNG file's text, colour profiles and suggested palettes are passed over unread: their
// compressed forms could cost far more to inflate than the pixels. One placed before the
// header, which reading it would refuse, leaves the picture loading.
TEST_F(ImageFixture, PngTextProfilesAndPalettesArePassedOverUnread)
{
    const auto chunk = PngChunk;
    const std::string text = Deflated(std::string(100000, 't'));
    const std::string signature("\x89PNG\r\n\x1A\n", 8);
    // One grey pixel of 0x80.
    const std::string rest = chunk("IHDR", Be(1, 4) + Be(1, 4) + std::string("\x08\x00\x00\x00\x00", 5)) +
        chunk("IDAT", Deflated(std::string("\x00\x80", 2))) + chunk("IEND", "");
    const std::pair<const char*, std::string> cases[] = {
        {"zTXt", std::string("key\0\0", 5) + text},
        {"iTXt", std::string("key\0\1\0\0\0", 8) + text},
        {"iCCP", std::string("profile\0\0", 9) + text},
        {"tEXt", std::string("key\0text", 8)},
        {"sPLT", std::string("palette\0\x08", 9) + std::string(6, '\x01')},
    };
    for (const auto& c : cases) {
        dir.Write("text.png", signature + chunk(c.first, c.second) + rest);
        ImagePtr img = Load("text.png");
        ASSERT_TRUE(img) << c.first;
        EXPECT_EQ(img->mBits[0], 0xFF808080u) << c.first;
    }
}

// A PNG file is read up to its last row and no further: a picture whose compressed data runs on
// with a gibibyte of zeros (a megabyte of file) is read from its first few kilobytes, as the plain
// picture is, and one whose rows are all in reads though the file is cut short after them. Cut
// short before its last row, or with its data ending there, a picture is not read.
TEST_F(ImageFixture, PngReadingStopsOnceTheLastRowIsIn)
{
    auto grey = [](int x, int y) { return uint8_t(0x20 + 0x10 * y + x); };
    const int gibibyte = 1024; // mebibytes
    const std::string rows4 = GreyRows(4, 4, false, grey), rows4i = GreyRows(4, 4, true, grey);
    struct {
        const char* what;
        int width, height;
        std::string bytes;
        bool read;
    } cases[] = {
        {"one pixel and a gibibyte of zeros", 1, 1,
         GreyPng(1, 1, false, ZlibWithZeros(GreyRows(1, 1, false, grey), gibibyte)), true},
        {"interlaced, 5 x 3, and a gibibyte of zeros", 5, 3,
         GreyPng(5, 3, true, ZlibWithZeros(GreyRows(5, 3, true, grey), gibibyte)), true},
        {"zeros with no end, the file cut short", 4, 4, GreyPng(4, 4, false, ZlibWithZeros(rows4, 1, false), true),
         true},
        {"interlaced, the file cut short after its rows", 4, 4,
         GreyPng(4, 4, true, ZlibWithZeros(rows4i, 0, false), true), true},
        {"the file cut short before the last row", 4, 4,
         GreyPng(4, 4, false, ZlibWithZeros(rows4.substr(0, 15), 0, false), true), false},
        {"the data ending before the last row", 4, 4, GreyPng(4, 4, false, ZlibWithZeros(rows4.substr(0, 15), 0)),
         false},
        {"interlaced, the data ending before the last pass", 4, 4,
         GreyPng(4, 4, true, ZlibWithZeros(rows4i.substr(0, rows4i.size() - 5), 0)), false},
    };
    for (auto& c : cases) {
        dir.Write("stop.png", c.bytes);
        PFILE* file = PakFOpen(dir.File("stop.png").c_str(), "rb");
        ASSERT_TRUE(file) << c.what;
        std::unique_ptr<ImageLib::PictureReader> reader = ImageLib::NewPngReader(file);
        std::string refusal;
        ImagePtr img(ImageLib::ReadPicture(dir.File("stop.png"), *reader, &refusal));
        const long readTo = PakFTell(file);
        reader.reset();
        PakFClose(file);
        EXPECT_EQ(refusal, "") << c.what;
        if (!c.read) {
            EXPECT_FALSE(img) << c.what;
            continue;
        }
        ASSERT_TRUE(img) << c.what;
        ASSERT_EQ(img->mWidth, c.width) << c.what;
        ASSERT_EQ(img->mHeight, c.height) << c.what;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(img->mBits[y * c.width + x], 0xFF000000u | 0x010101u * grey(x, y))
                    << c.what << " " << x << "," << y;
        EXPECT_LT(readTo, 65536) << c.what << ": read to " << readTo << " of " << c.bytes.size() << " bytes";
    }
}

TEST_F(ImageFixture, ArchivedImagesLoadLikeLooseOnes)
{
    ImagePtr src = MakeImage(5, 4, Gradient);
    ASSERT_TRUE(ImageLib::WritePNG(dir.File("x.png"), src.get()));
    std::vector<uint32_t> px = {0xFF0D0D0Du, 0x0D0A0D0Au}; // carriage-return bytes must survive
    PakWriter w;
    ASSERT_TRUE(w.Add("imgtest\\Pic.png", dir.Read("x.png")));
    ASSERT_TRUE(w.Add("imgtest\\_Pic.tga", Tga(5, 4, 32, 0x28, std::vector<uint32_t>(20, 0x0D0D0D0Du))));
    ASSERT_TRUE(w.Add("imgtest\\raw.tga", Tga(2, 1, 32, 0x28, px)));
    ASSERT_TRUE(w.Write(dir.File("img.pak")));
    ASSERT_TRUE(gPakInterface->AddArchive(dir.File("img.pak")));
    ImagePtr img(LoadImageFile("IMGTEST/pic", true));
    ASSERT_TRUE(img);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(img->mBits[i], (src->mBits[i] & 0xFFFFFF) | 0x0D000000u);
    ImagePtr raw(LoadImageFile("imgtest\\raw", false));
    ASSERT_TRUE(raw);
    EXPECT_EQ(Pixels(raw.get()), px);
}
