// Resource reading beside its peers: every entry of a 50 MB archive against plain C reads of
// the same loose files, PNG and JPEG decoding through our loaders against libpng and libjpeg
// called directly on the same files, and a resource manifest read element by element against
// TinyXML loading the same file. Each of our benchmarks reports "vs_peer", its
// time over the peer's. Inputs are generated in a scratch folder at run time.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>
#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/core/PakInterface.h"
#include "engine/resources/ImageLib.h"
#include "engine/resources/PakWriter.h"
#include "engine/resources/XMLParser.h"

namespace {

constexpr int kFiles = 200;
constexpr size_t kFileSize = 256 * 1024; // 200 x 256 KB = 50 MB
// Decoded images are counted as kImageSide × kImageSide pixels of 4 bytes each, which is 4 MB per
// decode.
constexpr int kImageSide = 1024;
constexpr int kManifestGroups = 100, kManifestEntries = 200; // 20,000 elements, about 1.6 MB

// The generated inputs, made once and removed at exit.
struct Inputs {
    std::string folder;
    // The two lists run in parallel: index i holds the archive name and the loose path of the same
    // bytes.
    std::vector<std::string> entryNames, loosePaths;
    std::string png, jpeg, manifest;

    Inputs()
    {
        char tmpl[] = "/tmp/qv-resbench.XXXXXX";
        // mkdtemp replaces the XXXXXX in tmpl in place and returns tmpl, so folder receives the
        // created path.
        folder = ::mkdtemp(tmpl);
        ::mkdir((folder + "/bench").c_str(), 0755);
        PakWriter writer;
        uint32_t seed = 1;
        // One buffer is refilled for every file. The seed carries on from file to file, and on
        // into the image, so no two files hold the same bytes.
        std::string bytes(kFileSize, '\0');
        for (int i = 0; i < kFiles; ++i) {
            for (char& c : bytes) {
                // This is a linear congruential step; only the top 8 bits of the seed become each
                // byte.
                seed = seed * 1664525u + 1013904223u;
                c = char(seed >> 24);
            }
            std::string name = "bench\\file" + std::to_string(i) + ".bin";
            std::string path = folder + "/bench/file" + std::to_string(i) + ".bin";
            FILE* f = std::fopen(path.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            // The archive gets exactly the bytes written to the loose file, so the two reads
            // compare like with like.
            writer.Add(name, bytes);
            entryNames.push_back(name);
            loosePaths.push_back(path);
        }
        writer.Write(folder + "/main.pak");
        // Registering the archive lets PakFOpen in BM_ArchiveReadAll find each entry by its
        // backslash name.
        gPakInterface->AddArchive(folder + "/main.pak");

        // A picture with smooth areas and noise, like game art.
        std::unique_ptr<ImageLib::Image> img(ImageLib::NewImage(kImageSide, kImageSide));
        for (int y = 0; y < kImageSide; ++y)
            for (int x = 0; x < kImageSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // n is the seed's top 4 bits, a noise value from 0 to 15 added to two channels.
                uint32_t n = (seed >> 28);
                // The packing is alpha 255 − x/8, then (x/4 + n), (y/4 + n) and ((x + y)/8 &
                // 0xFF). For example, x = 8, y = 16, n = 0 gives alpha 254 and channels 2, 4 and
                // 3.
                img->mBits[size_t(y) * kImageSide + x] = uint32_t(255 - (x >> 3)) << 24 | uint32_t((x >> 2) + n) << 16 |
                    uint32_t((y >> 2) + n) << 8 | uint32_t(((x + y) >> 3) & 0xFF);
            }
        png = folder + "/pic.png";
        jpeg = folder + "/pic.jpg";
        // Both files come from the one image, so the PNG and JPEG benchmarks decode the same
        // picture.
        ImageLib::WritePNG(png, img.get());
        ImageLib::WriteJPEG(jpeg, img.get());

        // A resource manifest: groups of image and sound entries with attributes and comments.
        manifest = folder + "/resources.xml";
        std::string xml = "<?xml version=\"1.0\"?>\n<ResourceManifest>\n";
        for (int g = 0; g < kManifestGroups; ++g) {
            xml += "  <Resources id=\"Group" + std::to_string(g) + "\">\n    <!-- group " + std::to_string(g) +
                " -->\n    <SetDefaults path=\"images\\group\" idprefix=\"IMAGE_\"/>\n";
            for (int e = 0; e < kManifestEntries; ++e) {
                std::string n = std::to_string(g * kManifestEntries + e);
                // When e % 4 is 0 the entry is a Sound, otherwise an Image: 50 sounds and 150
                // images per group.
                xml += e % 4
                    ? "    <Image id=\"PIC" + n + "\" path=\"pic" + n + "\" alphacolor=\"FFFFFF\" rows=\"2\"/>\n"
                    : "    <Sound id=\"SND" + n + "\" path=\"sounds\\snd" + n + "\" volume=\"0.8\"/>\n";
            }
            xml += "  </Resources>\n";
        }
        xml += "</ResourceManifest>\n";
        FILE* f = std::fopen(manifest.c_str(), "wb");
        std::fwrite(xml.data(), 1, xml.size(), f);
        std::fclose(f);
    }
    ~Inputs()
    {
        ::nftw(
            folder.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
};

Inputs& GetInputs()
{
    // The inputs are built by the first benchmark that asks for them, not at start-up, and
    // destroyed at exit.
    static Inputs inputs;
    return inputs;
}

template <typename F> double TimePerCall(F f, int reps)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

// Runs ours under the benchmark; the ratio to the peer comes from alternating rounds of both
// (best round each), so cache and frequency effects fall on both alike.
template <typename Ours, typename Peer>
void RunAgainst(benchmark::State& state, Ours ours, Peer peer, int reps, int64_t bytes)
{
    // One untimed call of each first, so first-use costs such as an empty file cache fall on
    // neither round.
    ours();
    peer();
    double bestOurs = 1e30, bestPeer = 1e30;
    // The peer runs first in each of five rounds, and only the fastest round of each side is kept.
    // For example, a best of 12 ms for ours and 10 ms for the peer gives vs_peer 1.2.
    for (int round = 0; round < 5; ++round) {
        bestPeer = std::min(bestPeer, TimePerCall(peer, reps));
        bestOurs = std::min(bestOurs, TimePerCall(ours, reps));
    }
    // The benchmark's own timing covers ours alone; the peer appears only in the ratio.
    for (auto _ : state)
        ours();
    state.counters["vs_peer"] = bestOurs / bestPeer;
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

std::vector<char>& Buffer()
{
    // Static, so the one kFileSize allocation is never timed. Every file is exactly kFileSize
    // bytes, so it fits each read.
    static std::vector<char> buf(kFileSize);
    return buf;
}

void BM_ArchiveReadAll(benchmark::State& state)
{
    Inputs& in = GetInputs();
    std::vector<char>& buf = Buffer();
    auto ours = [&] {
        for (const std::string& name : in.entryNames) {
            PFILE* f = PakFOpen(name.c_str(), "rb");
            // The size comes from seeking to the end and reading the position, then the whole
            // entry is read after seeking back to the start.
            PakFSeek(f, 0, SEEK_END);
            long size = PakFTell(f);
            PakFSeek(f, 0, SEEK_SET);
            PakFRead(buf.data(), 1, size_t(size), f);
            PakFClose(f);
            // DoNotOptimize keeps the compiler from dropping reads whose results are never used.
            benchmark::DoNotOptimize(buf.data());
        }
    };
    auto peer = [&] {
        for (const std::string& path : in.loosePaths) {
            FILE* f = std::fopen(path.c_str(), "rb");
            std::fseek(f, 0, SEEK_END);
            long size = std::ftell(f);
            std::fseek(f, 0, SEEK_SET);
            size_t got = std::fread(buf.data(), 1, size_t(size), f);
            std::fclose(f);
            benchmark::DoNotOptimize(got);
        }
    };
    RunAgainst(state, ours, peer, 5, int64_t(kFiles) * int64_t(kFileSize));
}

void DirectPng(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // These transforms must be set before png_read_update_info. Together they turn any input into
    // 8-bit BGR with a 0xFF filler byte after each pixel, so one pixel fills one uint32_t, as in
    // the buffer below.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_read_update_info(png, info);
    std::unique_ptr<uint32_t[]> px(new uint32_t[size_t(w) * h]);
    std::vector<png_bytep> rows(h);
    // Each row pointer points into one contiguous buffer, w pixels apart.
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = reinterpret_cast<png_bytep>(px.get() + size_t(y) * w);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    benchmark::DoNotOptimize(px.get());
}

void DirectJpeg(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, f);
    jpeg_read_header(&c, TRUE);
    // The libjpeg-turbo BGRA output gives 4 bytes per pixel, matching the uint32_t buffer.
    c.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&c);
    std::unique_ptr<uint32_t[]> px(new uint32_t[size_t(c.output_width) * c.output_height]);
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the next
    // row.
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(px.get() + size_t(c.output_scanline) * c.output_width);
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    std::fclose(f);
    benchmark::DoNotOptimize(px.get());
}

void BM_PngDecode(benchmark::State& state)
{
    Inputs& in = GetInputs();
    RunAgainst(
        state, [&] { delete ImageLib::ReadPNG(in.png); }, [&] { DirectPng(in.png); }, 5,
        int64_t(kImageSide) * kImageSide * 4);
}

void BM_JpegDecode(benchmark::State& state)
{
    Inputs& in = GetInputs();
    RunAgainst(
        state, [&] { delete ImageLib::ReadJPEG(in.jpeg); }, [&] { DirectJpeg(in.jpeg); }, 10,
        int64_t(kImageSide) * kImageSide * 4);
}

void BM_XmlManifestRead(benchmark::State& state)
{
    Inputs& in = GetInputs();
    // st is zero-filled, so a failed stat leaves the byte count at 0.
    struct stat st { };
    ::stat(in.manifest.c_str(), &st);
    auto ours = [&] {
        Kivo::XMLParser parser;
        parser.Open(in.manifest);
        Kivo::XMLElement element;
        int count = 0;
        // ReadElement is called until it returns false; count keeps the loop from being optimized
        // away.
        while (parser.ReadElement(&element))
            ++count;
        benchmark::DoNotOptimize(count);
    };
    auto peer = [&] {
        TiXmlDocument doc(in.manifest.c_str());
        // LoadFile builds the whole document tree, and the tree is destroyed when the lambda
        // returns, inside the timed call.
        benchmark::DoNotOptimize(doc.LoadFile());
    };
    RunAgainst(state, ours, peer, 3, int64_t(st.st_size));
}

} // namespace

BENCHMARK(BM_ArchiveReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlManifestRead)->Unit(benchmark::kMillisecond);
