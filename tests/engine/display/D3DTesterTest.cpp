/*
 * Tests the 3D capability tester, whose verdict (a failure reason and a warning) is stored under
 * one registry key and reused on later starts while its version, memory thresholds and adapter
 * GUID still match. Fresh verdicts come from video memory, texture formats, device creation, card
 * lists and the driver year. During demo playback the tester takes a recorded verdict instead. The
 * helpers fake an earlier run by writing cache values directly and read them back as text.
 * RunTester drives one tester through DoTest and the blend tests, then reads the verdict through a
 * second tester's Run.
 */
#include "DisplayFixture.h"

#include "engine/display/D3DTester.h"

#include <cstring>
#include <unistd.h>

using namespace Kivo;
using qvtest::DisplayConfigScope;
using qvtest::FakeDisplayHost;

namespace {

// The key that both the helpers and the tester under test read and write, so each helper works on
// the tester's own cache.
const char* kKey = "SOFTWARE\\Tolmerry Interactive\\Qvt\\Test3D";

// isNew and the two strings come from the second tester's Run; madeDevice is DoTest's return
// value, which is false when a valid cache lets the tester skip making a device.
struct Verdict {
    std::string failure, warning;
    bool isNew;
    bool madeDevice;
};

// Runs one tester over the configuration, as the driver does at its first Init.
Verdict RunTester(FakeDisplayHost& host, const plat::DisplayConfig& cfg)
{
    DisplayConfigScope scope(cfg);
    D3DTester t(&host);
    // The limits 6 and 14 match the MinVidMemory and RecVidMemory values that WriteCache stores,
    // so caches written by the helpers count as valid unless a case changes them.
    t.SetVidMemoryLimits(6, 14);
    t.mSaveWanted = false;
    bool drew = false;
    // In demo playback no test is run, so madeDevice stays false.
    if (!host.IsPlayingDemo()) {
        drew = t.DoTest(nullptr, nullptr);
        if (drew)
            t.RunBlendTests();
    }
    D3DTester replay(&host);
    replay.SetVidMemoryLimits(6, 14);
    replay.Run(nullptr, nullptr);
    (void)t;
    return {replay.mFailureReason, replay.mWarning, replay.mIsNewResult, drew};
}

void WriteDword(FakeDisplayHost& host, const char* name, uint32_t v)
{
    // Four bytes, the size of a DWORD value.
    host.registry.WriteValue(plat::HKEY_CURRENT_USER, kKey, name, plat::REG_DWORD, &v, 4);
}

void WriteText(FakeDisplayHost& host, const char* name, const std::string& v)
{
    // The size includes the terminating NUL, so the stored string reads back whole.
    host.registry.WriteValue(plat::HKEY_CURRENT_USER, kKey, name, plat::REG_SZ, v.c_str(), uint32_t(v.size() + 1));
}

void WriteCache(FakeDisplayHost& host, uint32_t version, uint32_t minMem, const uint8_t* guid, uint32_t guidSize,
                const std::string& failure, const std::string& warning)
{
    WriteDword(host, "Version", version);
    WriteDword(host, "MinVidMemory", minMem);
    WriteDword(host, "RecVidMemory", 14);
    host.registry.WriteValue(plat::HKEY_CURRENT_USER, kKey, "DisplayGUID", plat::REG_BINARY, guid, guidSize);
    WriteText(host, "FailureReason", failure);
    WriteText(host, "Warning", warning);
}

std::string ReadText(FakeDisplayHost& host, const char* name)
{
    char buf[512] = {};
    uint32_t type = 0, size = sizeof buf;
    // An absent value gives a marker that no stored string equals, so a test can tell "never
    // written" apart from an empty string.
    if (!host.registry.ReadValue(plat::HKEY_CURRENT_USER, kKey, name, type, buf, size))
        return "<missing>";
    return buf;
}

} // namespace

TEST(D3DTester, CleanVerdictIsCachedAndReused)
{
    FakeDisplayHost host;
    DisplayConfigScope scope(plat::DisplayConfig{});
    D3DTester first(&host);
    first.SetVidMemoryLimits(6, 14);
    // A fresh Run with the default configuration finds no cache, tests the device and stores an
    // empty failure.
    first.Run(nullptr, nullptr);
    EXPECT_EQ(first.mFailureReason, "");
    EXPECT_EQ(first.mWarning, "");
    EXPECT_TRUE(first.mIsNewResult);
    EXPECT_GE(first.mDriverYear, 2002);
    EXPECT_EQ(ReadText(host, "FailureReason"), "");
    // The read-back of the last (clipping) test shows the stripes.
    EXPECT_EQ(first.mTestImage.CountStripeMismatches(62, 62, 0, 0), 0);

    D3DTester second(&host);
    second.SetVidMemoryLimits(6, 14);
    // The second tester finds the first one's cache and returns false without making a device, so
    // its Cleanup is called directly.
    EXPECT_FALSE(second.DoTest(nullptr, nullptr)); // a valid cache: no device made
    EXPECT_EQ(second.mDevice, nullptr);
    second.Cleanup();
    D3DTester third(&host);
    third.SetVidMemoryLimits(6, 14);
    third.Run(nullptr, nullptr);
    EXPECT_FALSE(third.mIsNewResult);
    EXPECT_EQ(third.mFailureReason, "");
}

TEST(D3DTester, VideoMemoryThresholds)
{
    plat::DisplayConfig low;
    low.desktopWidth = 800;
    low.desktopHeight = 600;
    low.desktopFormat = plat::PixelFormat::RGB565();
    low.videoMemoryBytes = 4u << 20;
    FakeDisplayHost host;
    // The failure fits desktop bytes being added to video memory: 4 MB plus 800 × 600 × 2 =
    // 960,000 bytes stays under the 6 MB minimum.
    Verdict v = RunTester(host, low);
    EXPECT_EQ(v.failure, "Not enough video memory.");
    EXPECT_FALSE(v.madeDevice);
    EXPECT_EQ(ReadText(host, "FailureReason"), "Not enough video memory.");
    // The same host keeps the stored verdict, so the second run reads it back and isNew is false.
    v = RunTester(host, low); // tested again at the next start, no longer new
    EXPECT_EQ(v.failure, "Not enough video memory.");
    EXPECT_FALSE(v.isNew);

    plat::DisplayConfig exact;
    exact.desktopWidth = 1024;
    exact.desktopHeight = 768;
    exact.videoMemoryBytes = 3u << 20; // with the desktop: exactly 6 MB
    FakeDisplayHost other;
    v = RunTester(other, exact);
    EXPECT_EQ(v.failure, "");
    EXPECT_TRUE(v.madeDevice);
}

TEST(D3DTester, StaleOrMalformedCachesAreIgnored)
{
    const plat::DeviceIdentifier id = plat::DisplayConfig::DefaultIdentifier();
    const uint8_t* guid = id.guid;
    uint8_t otherGuid[16] = {1};
    struct Case {
        const char* what;
        uint32_t version, minMem;
        const uint8_t* guid;
        uint32_t guidSize;
    };
    // Each case breaks one match: a version other than 2, a minimum other than 6, a GUID from
    // another adapter, or a GUID one byte short of 16.
    const Case cases[] = {{"version 1", 1, 6, guid, 16},
                          {"other threshold", 2, 8, guid, 16},
                          {"other adapter", 2, 6, otherGuid, 16},
                          {"short guid", 2, 6, guid, 15}};
    for (const Case& c : cases) {
        FakeDisplayHost host;
        WriteCache(host, c.version, c.minMem, c.guid, c.guidSize, "", "stale");
        Verdict v = RunTester(host, plat::DisplayConfig{});
        EXPECT_EQ(v.warning, "") << c.what;
        EXPECT_TRUE(v.madeDevice) << c.what;
        EXPECT_EQ(ReadText(host, "Warning"), "") << c.what; // overwritten by the fresh verdict
    }
    // A value of the wrong type is no cache either.
    FakeDisplayHost typed;
    WriteCache(typed, 2, 6, guid, 16, "", "stale");
    // Overwriting Version as text, with every other value valid, is enough to make the tester run
    // afresh.
    WriteText(typed, "Version", "2");
    EXPECT_TRUE(RunTester(typed, plat::DisplayConfig{}).madeDevice);

    // A valid cache with a warning stands without a device and is not new.
    FakeDisplayHost cached;
    WriteCache(cached, 2, 6, guid, 16, "", "Unsupported video card: X");
    Verdict v = RunTester(cached, plat::DisplayConfig{});
    EXPECT_FALSE(v.madeDevice);
    EXPECT_EQ(v.warning, "Unsupported video card: X");
    EXPECT_FALSE(v.isNew);
}

TEST(D3DTester, CardListsAndTheDriverDateRule)
{
    qvtest::TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The tester reads vhw.dat and vhwb.dat from the working directory, so the test moves into an
    // empty temporary directory and restores the old one afterwards.
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    FakeDisplayHost host;
    D3DTester t(&host);
    t.mDriverYear = 2001;
    // Without list files the built-in names decide, and the outcome differs between a name that
    // starts with "ATI" and one that only ends with it.
    EXPECT_TRUE(t.IsSupportedCard("ATI Rage 128"));
    EXPECT_TRUE(t.IsSupportedCard("my radeon"));
    EXPECT_FALSE(t.IsSupportedCard("Something Ati"));
    EXPECT_FALSE(t.IsSupportedCard("Generic adapter"));
    t.mDriverYear = 2002;
    EXPECT_TRUE(t.IsSupportedCard("Generic adapter"));

    // The allow-list line "  generic  " still matches "Generic adapter", which shows the entries
    // are trimmed and compared without regard to case; the blank line is skipped.
    dir.Write("vhw.dat", "  generic  \n\nRage\n");
    dir.Write("vhwb.dat", "RAGE 128\n");
    EXPECT_TRUE(t.IsSupportedCard("Generic adapter"));
    EXPECT_FALSE(t.IsSupportedCard("ATI Rage 128 Pro")); // the block list wins
    EXPECT_FALSE(t.IsSupportedCard("NVIDIA card"));      // not on the allow list
    ASSERT_EQ(chdir(cwd), 0);

    // An unsupported card gets the warning, and a new verdict with a warning keeps 3D off.
    plat::DisplayConfig cfg;
    std::strcpy(cfg.identifier.driver, "no-such-driver.dll");
    std::strcpy(cfg.identifier.description, "Generic adapter");
    qvtest::DisplayRig rig(cfg);
    rig.host.options.mAuto3D = true;
    ASSERT_EQ(rig.Init(), 0);
    EXPECT_EQ(rig.driver->mD3DTester->mWarning, "Unsupported video card: Generic adapter");
    EXPECT_FALSE(rig.driver->mIs3D);
}

TEST(D3DTester, TextureFormatsAndSixteenBitTargets)
{
    plat::DisplayConfig noAlpha;
    noAlpha.caps3D.textureFormats = {plat::PixelFormat::RGB565()};
    FakeDisplayHost a;
    // With neither A4R4G4B4 nor A8R8G8B8 offered, the verdict is a failure; with only A4R4G4B4
    // offered it is a pass with a warning.
    EXPECT_EQ(RunTester(a, noAlpha).failure, "A4R4G4B4 and A8R8G8B8 texture formats not supported.");

    plat::DisplayConfig small;
    small.caps3D.textureFormats = {plat::PixelFormat::A4R4G4B4()};
    small.desktopFormat = plat::PixelFormat::RGB565();
    FakeDisplayHost b;
    Verdict v = RunTester(b, small);
    EXPECT_EQ(v.failure, "");
    EXPECT_EQ(v.warning, "A8R8G8B8 texture format not supported.");

    plat::DisplayConfig noDevice;
    // The injected error code comes back inside the failure text as "DXError - CreateDevice:"
    // followed by the error's name.
    noDevice.failures["CreateDevice"] = plat::DDERR_OUTOFVIDEOMEMORY;
    FakeDisplayHost c;
    EXPECT_EQ(RunTester(c, noDevice).failure, "DXError - CreateDevice: DDERR_OUTOFVIDEOMEMORY");

    // The read-back colour distance and uniformity rules.
    D3DTestImage img(10, 10);
    img.Fill(0, 0, 10, 10, 0xFF6F0F6F); // 16 off in each channel: distance 768 passes
    int count = 0;
    EXPECT_TRUE(img.CheckColor(0x7F1F7F, count, 10, 10));
    EXPECT_EQ(count, 0);
    img.Fill(0, 0, 1, 1, 0xFF6E0E6E); // 17 off: counts, and the area is no longer uniform
    EXPECT_FALSE(img.CheckColor(0x7F1F7F, count, 10, 10));
    EXPECT_EQ(count, 1);
    // Alpha is left out: red differs by 128 and blue by 127, so 16384 + 0 + 16129 = 32513.
    EXPECT_EQ(D3DTestImage::SquaredDistance(0xFF0000, 0x7F007F), 32513u);
}

TEST(D3DTester, DemoPlaybackTakesTheRecordedVerdict)
{
    FakeDisplayHost host;
    host.playingDemo = true;
    // The first recorded string becomes the failure reason, and nothing is written to the
    // registry.
    host.demoStrings = {"recorded failure", ""};
    DisplayConfigScope scope(plat::DisplayConfig{});
    D3DTester t(&host);
    t.Run(nullptr, nullptr);
    EXPECT_EQ(t.mFailureReason, "recorded failure");
    EXPECT_EQ(t.mDevice, nullptr);
    EXPECT_EQ(ReadText(host, "Version"), "<missing>");
}
