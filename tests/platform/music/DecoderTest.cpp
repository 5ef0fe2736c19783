/*
 * Exercises the music decoders and the stream built on them. The WAV decoder is checked for
 * reading 16- and 8-bit PCM, seeking, truncated data, and refusing other layouts. The Ogg and MP3
 * decoders are checked on tone fixtures, and the module decoder is checked playing once and
 * looping. MusicStream is checked for converting to the stereo mix rate. The helpers wrap bytes in
 * a source that owns them, measure loudness as RMS, and build fixture paths under the test data
 * directory.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/music/MusicStream.h"
#include "platform/music/PcmDecoder.h"
#include "platform/music/SoundFixtures.h"
#include "common/TempDir.h"

using namespace plat;

namespace {

std::unique_ptr<ByteSource> Mem(const std::string& bytes)
{
    // The source keeps a copy alive for as long as the decoder reads it.
    struct Owned : MemorySource {
        // The base gets an empty range and every call is forwarded to inner. That works because
        // data is declared before inner, so the string is already moved in when inner takes its
        // pointer and size.
        explicit Owned(std::string b)
            : MemorySource(nullptr, 0), data(std::move(b)), inner(data.data(), data.size()) { }
        size_t Read(void* d, size_t n) override { return inner.Read(d, n); }
        bool Seek(int64_t o, int w) override { return inner.Seek(o, w); }
        int64_t Tell() override { return inner.Tell(); }
        std::string data;
        MemorySource inner;
    };
    return std::make_unique<Owned>(bytes);
}

double Rms(const std::vector<int16_t>& v)
{
    double sum = 0;
    for (int16_t x : v)
        sum += double(x) * x;
    // An empty vector gives 0 rather than dividing by zero. For {3, -4}, sqrt((9 + 16) / 2) is
    // about 3.54.
    return v.empty() ? 0 : std::sqrt(sum / double(v.size()));
}

std::string Fixture(const char* name)
{
    return std::string(QV_TEST_DATA_DIR) + "/sound/" + name;
}

} // namespace

TEST(WavDecoder, ReadsPcmAndRefusesEverythingElse)
{
    auto d = OpenWavDecoder(Mem(qvtest::MakeWav(2, 22050, 16, qvtest::Samples16({1, -2, 3, -4}))));
    ASSERT_TRUE(d);
    EXPECT_EQ(2, d->Channels());
    EXPECT_EQ(22050, d->Rate());
    EXPECT_EQ(2u, d->TotalFrames());
    int16_t out[8] = {};
    // Read counts frames, so asking for 4 gives the 2 stereo frames there are, and out[3] is the
    // second frame's right sample.
    EXPECT_EQ(2, d->Read(out, 4));
    EXPECT_EQ(-4, out[3]);
    EXPECT_EQ(0, d->Read(out, 4));
    ASSERT_TRUE(d->SeekFrame(1));
    // After seeking to frame 1, only one frame is left, and its left sample is 3.
    EXPECT_EQ(1, d->Read(out, 4));
    EXPECT_EQ(3, out[0]);

    auto eight = OpenWavDecoder(Mem(qvtest::MakeWav(1, 8000, 8, std::string("\x80\xFF\x00", 3))));
    ASSERT_TRUE(eight);
    // The 8-bit samples are unsigned: 0x80 maps to 0, 0xFF to (255 - 128) << 8, and 0x00 to -128
    // << 8.
    EXPECT_EQ(3, eight->Read(out, 8));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(127 << 8, out[1]);
    EXPECT_EQ(-32768, out[2]);

    // A data chunk that claims more than the file holds ends with the file.
    std::string cut = qvtest::MakeWav(1, 8000, 16, qvtest::Samples16({5, 6, 7, 8}));
    // This leaves 5 of the 8 data bytes, so only 2 whole 16-bit frames count.
    cut.resize(cut.size() - 3);
    auto shortFile = OpenWavDecoder(Mem(cut));
    ASSERT_TRUE(shortFile);
    EXPECT_EQ(2u, shortFile->TotalFrames());

    EXPECT_FALSE(OpenWavDecoder(Mem(qvtest::MakeWav(1, 8000, 16, "ab", 3)))); // float
    EXPECT_FALSE(OpenWavDecoder(Mem(qvtest::MakeWav(3, 8000, 16, "abcdef"))));
    EXPECT_FALSE(OpenWavDecoder(Mem(qvtest::MakeWav(1, 8000, 12, "ab"))));
    EXPECT_FALSE(OpenWavDecoder(Mem("RIFF\0\0\0\0WAVE")));
    EXPECT_FALSE(OpenWavDecoder(Mem("")));
}

TEST(CompressedDecoders, DecodeTheToneFixtures)
{
    struct Case {
        const char* file;
        bool ogg;
    } cases[] = {{"tone.ogg", true}, {"tone.mp3", false}};
    for (const Case& c : cases) {
        auto src = DiskSource::Open(Fixture(c.file));
        ASSERT_TRUE(src) << c.file;
        auto d = c.ogg ? OpenOggDecoder(std::move(src)) : OpenMp3Decoder(std::move(src));
        ASSERT_TRUE(d) << c.file;
        EXPECT_EQ(1, d->Channels());
        EXPECT_EQ(22050, d->Rate());
        DecodedSound s;
        ASSERT_TRUE(DecodeWhole(*d, &s));
        // 0.1 s of a sine of amplitude 16000 (rms about 11300); MP3 adds silent padding frames.
        if (c.ogg) {
            // 0.1 s at 22050 Hz in mono is 2205 samples, and a sine's RMS is 16000 / sqrt(2),
            // about 11314.
            EXPECT_EQ(2205u, s.samples.size());
            EXPECT_NEAR(11300.0, Rms(s.samples), 1500.0);
        } else {
            EXPECT_GE(s.samples.size(), 2205u);
            EXPECT_LE(s.samples.size(), 4608u);
            EXPECT_GT(Rms(s.samples), 6000.0);
        }
    }
    EXPECT_FALSE(OpenOggDecoder(Mem(std::string(200, 'x'))));
    EXPECT_FALSE(OpenMp3Decoder(Mem(std::string(200, '\0'))));
}

TEST(ModuleDecoder, RendersOnceOrLoops)
{
    MemorySource once(nullptr, 0);
    std::string mod = qvtest::MakeMod();
    MemorySource src(mod.data(), mod.size());
    auto m = ModuleDecoder::Open(src);
    ASSERT_TRUE(m);
    std::vector<int16_t> buf(44100 * 2);
    // The buffer holds 44100 stereo frames, and one second is more than the module plays once.
    int frames = m->Read(buf.data(), 44100);
    EXPECT_GT(frames, 100);
    EXPECT_LT(frames, 44100); // two short rows, then the end
    EXPECT_GT(Rms(std::vector<int16_t>(buf.begin(), buf.begin() + frames * 2)), 100.0);
    m->SeekFrame(0);
    m->SetLooping(true);
    // With looping set, the render wraps and fills the whole request.
    EXPECT_EQ(44100, m->Read(buf.data(), 44100));
    MemorySource junk("not a module", 12);
    EXPECT_FALSE(ModuleDecoder::Open(junk));
}

TEST(MusicStream, ConvertsToTheMixRateAndLoops)
{
    std::vector<int16_t> ramp;
    for (int i = 0; i < 4; ++i)
        ramp.push_back(int16_t(i * 1000));
    MusicStream s(OpenWavDecoder(Mem(qvtest::MakeWav(1, 22050, 16, qvtest::Samples16(ramp)))));
    int16_t out[32];
    // Doubling 22050 to 44100 turns 4 frames into 8 by inserting midpoints. The last frame repeats
    // 3000 because nothing follows it, and the mono input is copied to both channels.
    EXPECT_EQ(8, s.Render(out, 16));
    int16_t expected[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 3000};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(expected[i], out[2 * i]) << i;
        EXPECT_EQ(expected[i], out[2 * i + 1]) << i;
    }
    EXPECT_TRUE(s.Ended());
    s.SeekFrame(0);
    s.SetLooping(true);
    // out[16] is the left sample of output frame 8, where the loop starts over.
    EXPECT_EQ(16, s.Render(out, 16));
    EXPECT_EQ(0, out[16]); // frame 8 of the output is the start again
    EXPECT_FALSE(s.Ended());
}
