/*
 * Checks how the application saves its settings to the per-user store and reads them back:
 * volumes, screen mode, window place, vsync, custom cursors, mute and the in-progress marker that
 * tells whether the last run ended cleanly. Each test builds a TestApp over scratch user folders,
 * writes values through the app or into the store, then loads and checks the result, including
 * values of the wrong type or length and numbers out of range. The fixture's helper opens its own
 * RegistryStore, so what it sees does not pass through the application. Further cases cover value
 * paths that name subkeys, an empty key, a key set by text property, screensaver mode and a write
 * that fails on disk.
 */
#include "AppTestSupport.h"

#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using qvtest::TestApp;

namespace {

// The folders member is built before each test body, so every TestApp and RegistryStore made in a
// test already points at the scratch folders.
class AppSettingsTest : public ::testing::Test {
protected:
    qvtest::UserFolders folders;

    // Reads a value straight from the store, as a later run would.
    bool StoredNumber(const std::string& key, const std::string& name, int32_t& value)
    {
        plat::RegistryStore store;
        uint8_t b[4];
        uint32_t type = 0, size = 4;
        // Fails on a missing value and on any type but REG_DWORD, leaving value untouched; the
        // four bytes are copied in host order.
        if (!store.ReadValue(plat::HKEY_CURRENT_USER, key, name, type, b, size) || type != plat::REG_DWORD)
            return false;
        std::memcpy(&value, b, 4);
        return true;
    }
};

} // namespace

TEST_F(AppSettingsTest, SettingsRoundTripThroughTheStore)
{
    {
        // This app is destroyed at the closing brace, before the store is read and a second app
        // loads.
        TestApp app;
        app.Volumes().SetMusic(0.857, nullptr);
        app.Volumes().SetSfx(0.4, nullptr);
        app.SetWindowed(false);
        app.Window().SetPreferredPlace(12, -3);
        app.mWaitForVSync = true;
        app.SetCustomCursorsEnabled(true);
        app.SaveSettingsToRegistry();
    }
    int32_t n = 0;
    ASSERT_TRUE(StoredNumber("SOFTWARE\\Test Company\\Qvt", "MusicVolume", n));
    // 0.857 is saved as 85 hundredths: the part below a hundredth is dropped, not rounded up, so
    // 0.85 comes back.
    EXPECT_EQ(n, 85);
    TestApp app;
    app.LoadSettingsFromRegistry();
    EXPECT_TRUE(app.mSettingsLoaded);
    EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 0.85);
    EXPECT_DOUBLE_EQ(app.GetSfxVolume(), 0.4);
    EXPECT_FALSE(app.IsWindowed());
    EXPECT_EQ(app.Window().PreferredX(), 12);
    EXPECT_EQ(app.Window().PreferredY(), -3);
    EXPECT_TRUE(app.mWaitForVSync);
    EXPECT_TRUE(app.CustomCursorsEnabled());
    EXPECT_TRUE(app.mPreviousRunClean);
    // The run now in progress is marked, and a run that never saved is noticed next time.
    ASSERT_TRUE(StoredNumber("SOFTWARE\\Test Company\\Qvt", "InProgress", n));
    EXPECT_EQ(n, 1);
    // No save happens between the two loads, so the InProgress value of 1 written by the first
    // load is still there and this load reports the previous run as not clean.
    TestApp next;
    next.LoadSettingsFromRegistry();
    EXPECT_FALSE(next.mPreviousRunClean);
}

TEST_F(AppSettingsTest, StoredValuesAreTakenAsTheyCome)
{
    TestApp app;
    ASSERT_TRUE(app.WriteRegistryNumber("MusicVolume", 250)); // volumes are taken into 0..1
    ASSERT_TRUE(app.WriteRegistryNumber("ScreenMode", 2));
    ASSERT_TRUE(app.WriteRegistryText("SfxVolume", "50")); // wrong type: ignored
    ASSERT_TRUE(app.WriteRegistryNumber("Muted", 7));
    app.LoadSettingsFromRegistry();
    EXPECT_DOUBLE_EQ(app.GetMusicVolume(), 1.0);
    // The text value is skipped, so the volume keeps its default of 0.85.
    EXPECT_DOUBLE_EQ(app.GetSfxVolume(), 0.85);
    EXPECT_FALSE(app.IsWindowed());
    // A stored 7 becomes a single user mute, and -4 leaves none.
    EXPECT_EQ(app.Volumes().MuteCount(), 1); // only 0 or 1 is ever saved
    app.WriteRegistryNumber("Muted", -4);
    app.LoadSettingsFromRegistry();
    EXPECT_EQ(app.Volumes().MuteCount(), 0);
}

// Stored volumes are hundredths: the extremes of a 32-bit number come back within 0..1 and
// are saved back as such.
TEST_F(AppSettingsTest, StoredVolumesAreClamped)
{
    struct Case {
        int32_t stored;
        double volume;
    } cases[] = {{INT32_MAX, 1.0}, {INT32_MIN, 0.0}, {-1, 0.0}, {101, 1.0}, {100, 1.0}, {29, 0.29}, {57, 0.57}};
    for (const Case& c : cases) {
        TestApp app;
        ASSERT_TRUE(app.WriteRegistryNumber("MusicVolume", c.stored));
        ASSERT_TRUE(app.WriteRegistryNumber("SfxVolume", c.stored));
        app.LoadSettingsFromRegistry();
        EXPECT_DOUBLE_EQ(app.GetMusicVolume(), c.volume) << c.stored;
        EXPECT_DOUBLE_EQ(app.GetSfxVolume(), c.volume) << c.stored;
        app.SaveSettingsToRegistry();
        int32_t n = -1;
        ASSERT_TRUE(StoredNumber("SOFTWARE\\Test Company\\Qvt", "MusicVolume", n));
        EXPECT_EQ(n, c.stored < 0 ? 0 : c.stored > 100 ? 100 : c.stored) << c.stored; // it comes back as stored
    }
    TestApp app;
    // Setters clamp as loading does: NaN becomes 0 and 1e300 becomes 1.
    app.SetMusicVolume(std::numeric_limits<double>::quiet_NaN());
    app.SetSfxVolume(1e300);
    EXPECT_EQ(app.GetMusicVolume(), 0.0);
    EXPECT_EQ(app.GetSfxVolume(), 1.0);
}

TEST_F(AppSettingsTest, AutomaticMutesAreNotSaved)
{
    TestApp app;
    // A mute pushed with true is an automatic one and is saved as 0; the user's mute pushed next
    // is saved as 1.
    app.PushMute(true);
    app.SaveSettingsToRegistry();
    int32_t n = -1;
    ASSERT_TRUE(StoredNumber("SOFTWARE\\Test Company\\Qvt", "Muted", n));
    EXPECT_EQ(n, 0);
    app.PushMute(false);
    app.SaveSettingsToRegistry();
    ASSERT_TRUE(StoredNumber("SOFTWARE\\Test Company\\Qvt", "Muted", n));
    EXPECT_EQ(n, 1);
}

TEST_F(AppSettingsTest, ValuePathsNameSubkeys)
{
    TestApp app;
    app.SetRegistryKey("Test Company\\Qvt\\"); // a trailing separator changes nothing
    // The part before the last backslash is a subkey below the application key, and the rest is
    // the value name.
    ASSERT_TRUE(app.WriteRegistryText("Test3D\\RuntimeError", "x: DDERR_SURFACELOST"));
    ASSERT_TRUE(app.WriteRegistryNumber("A\\B\\Deep", 3));
    plat::RegistryStore store;
    EXPECT_TRUE(store.KeyExists(plat::HKEY_CURRENT_USER, "SOFTWARE\\Test Company\\Qvt\\Test3D"));
    int32_t n = 0;
    ASSERT_TRUE(StoredNumber("SOFTWARE\\Test Company\\Qvt\\A\\B", "Deep", n));
    EXPECT_EQ(n, 3);
    std::string text;
    ASSERT_TRUE(app.ReadRegistryText("Test3D\\RuntimeError", text));
    EXPECT_EQ(text, "x: DDERR_SURFACELOST");
    app.EraseRegistryValue("Test3D\\RuntimeError");
    EXPECT_FALSE(app.ReadRegistryText("Test3D\\RuntimeError", text));
}

TEST_F(AppSettingsTest, NumbersAndFlagsCheckTypeAndLength)
{
    TestApp app;
    int32_t n = 42;
    bool flag = true;
    const uint8_t two[2] = {1, 0};
    // Two bytes tagged REG_DWORD and four bytes tagged REG_BINARY are both refused as numbers; on
    // failure the outputs keep 42 and true.
    ASSERT_TRUE(app.WriteRegistryValue("Short", plat::REG_DWORD, two, 2));
    ASSERT_TRUE(app.WriteRegistryValue("Binary", plat::REG_BINARY, "\1\0\0\0", 4));
    EXPECT_FALSE(app.ReadRegistryNumber("Short", n));
    EXPECT_FALSE(app.ReadRegistryNumber("Binary", n));
    EXPECT_FALSE(app.ReadRegistryFlag("Missing", flag));
    EXPECT_EQ(n, 42);
    EXPECT_TRUE(flag);
    ASSERT_TRUE(app.WriteRegistryNumber("Neg", -5));
    ASSERT_TRUE(app.ReadRegistryNumber("Neg", n));
    EXPECT_EQ(n, -5);
    ASSERT_TRUE(app.WriteRegistryFlag("Flag", false));
    ASSERT_TRUE(app.ReadRegistryFlag("Flag", flag));
    EXPECT_FALSE(flag);
}

TEST_F(AppSettingsTest, EmptyKeyTurnsEveryOperationIntoAFailure)
{
    TestApp app;
    app.SetRegistryKey("");
    // Loading still counts as done with no key, but nothing is written: not even the SOFTWARE key
    // is created.
    app.LoadSettingsFromRegistry();
    EXPECT_TRUE(app.mSettingsLoaded);
    EXPECT_FALSE(app.WriteRegistryNumber("MusicVolume", 1));
    int32_t n = 0;
    EXPECT_FALSE(app.ReadRegistryNumber("MusicVolume", n));
    plat::RegistryStore store;
    EXPECT_FALSE(store.KeyExists(plat::HKEY_CURRENT_USER, "SOFTWARE"));
}

TEST_F(AppSettingsTest, RegistryKeyTextPropertyReplacesTheKey)
{
    TestApp app;
    // The text property takes effect at load, which then writes under the new key.
    app.SetTextProperty("RegistryKey", "Other\\Key");
    app.LoadSettingsFromRegistry();
    EXPECT_EQ(app.RegistryKey(), "Other\\Key");
    plat::RegistryStore store;
    EXPECT_TRUE(store.KeyExists(plat::HKEY_CURRENT_USER, "SOFTWARE\\Other\\Key"));
}

TEST_F(AppSettingsTest, ScreensaverModeLeavesInProgressAlone)
{
    TestApp app;
    app.mScreensaverMode = true;
    // With screensaver mode set, loading writes no InProgress marker.
    app.LoadSettingsFromRegistry();
    int32_t n = 0;
    EXPECT_FALSE(StoredNumber("SOFTWARE\\Test Company\\Qvt", "InProgress", n));
}

TEST_F(AppSettingsTest, WriteReportsARealFailure)
{
    TestApp app;
    // The key's folder cannot be made: a file stands where the folder would go.
    std::string config = folders.Tmp().Path() + "/config/quorvanta/registry/HKEY_CURRENT_USER/SOFTWARE";
    // This first write creates the key's folder and its values file, so both can be removed and
    // the folder replaced by a plain file.
    ASSERT_TRUE(app.WriteRegistryNumber("Probe", 1));
    ::unlink((config + "/Test Company/Qvt/@values").c_str());
    ::rmdir((config + "/Test Company/Qvt").c_str());
    FILE* f = std::fopen((config + "/Test Company/Qvt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(app.WriteRegistryNumber("MusicVolume", 5));
}
