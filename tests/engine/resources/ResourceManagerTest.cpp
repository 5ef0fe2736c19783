/*
 * Tests a resource manager that parses an XML manifest into groups of image, sound and font
 * entries, then loads those groups either all at once or one entry per call. A fixture builds the
 * manager over a test host. The host's fake sound manager records loads, volumes and pans in maps,
 * and its shared-image hook counts calls before handing them to the base host. Each test writes
 * pictures and a manifest into a temporary folder, parses it, loads groups, and checks the
 * entries, the loaded objects and the exact error text. A manifest must be parsed before its
 * groups load, and the first error stays until ClearError is called.
 */
#include "engine/resources/ResourceManager.h"

#include "engine/graphics/FontHost.h"
#include "engine/graphics/ImageFont.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/SysFont.h"
#include "engine/resources/ImageLib.h"
#include "engine/resources/ResourceHost.h"
#include "engine/sound/SoundManager.h"

#include "common/TempDir.h"
#include "common/TestPictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using Kivo::ResourceManager;

namespace {

// Sound ids handed out from 0; a file whose name contains "bad" does not load.
class FakeSoundManager : public Kivo::SoundManager {
public:
    bool HasDevice() override { return false; }
    // Reports every file name as unknown.
    int FindSoundByFileName(const std::string&) override { return -1; }
    // Fails for any name containing "bad", as with the group test's "bad" sound. Otherwise it
    // records the name under the id, replacing any name already held there.
    bool LoadSoundFile(int id, const std::string& name) override
    {
        if (name.find("bad") != std::string::npos)
            return false;
        mLoaded[id] = name;
        return true;
    }
    // Erasing the id lets FindFreeSoundId hand it out again and lowers GetLoadedSoundCount.
    void UnloadSound(int id) override { mLoaded.erase(id); }
    void SetEffectsVolume(double) override { }
    // Keeps the last volume per id so a test can read back what the manifest's volume attribute
    // produced. Unloading does not erase it.
    bool SetDefaultVolume(int id, double v) override
    {
        mVolume[id] = v;
        return true;
    }
    // Keeps the last pan per id. Like the volume map, it is not cleared on unload.
    bool SetDefaultPan(int id, int32_t pan) override
    {
        mPan[id] = pan;
        return true;
    }
    // Returns no channel; the overrides below either do nothing or return fixed values.
    Kivo::SoundInstance* OpenChannel(int) override { return nullptr; }
    void UnloadAllSounds() override { mLoaded.clear(); }
    void DeleteAllChannels() override { }
    double GetSystemWaveVolume() override { return 1; }
    void SetSystemWaveVolume(double) override { }
    void ReservedHook() override { }
    void AttachToWindow(plat::Window*, bool) override { }
    void StopAllChannels() override { }
    // Returns the lowest id from 0 to mCapacity - 1 that is not in mLoaded. For example, with 0
    // and 1 loaded it returns 2. It returns -1 when every id is taken or when the capacity is 0.
    int FindFreeSoundId() override
    {
        for (int i = 0; i < mCapacity; ++i)
            if (!mLoaded.count(i))
                return i;
        return -1;
    }
    uint32_t GetLoadedSoundCount() override { return uint32_t(mLoaded.size()); }

    // Upper bound for FindFreeSoundId; the group test sets it to 0 so that no sound can get an id.
    int mCapacity = 256;
    // Maps each loaded id to its file name; its size is the loaded-sound count the threaded test
    // checks against 40.
    std::map<int, std::string> mLoaded;
    std::map<int, double> mVolume;
    std::map<int, int32_t> mPan;
};

// The base host's own shared-image table, with a sound manager and itself as font host.
class TestHost : public Kivo::ResourceHost, public Kivo::FontHost {
public:
    // Counts each acquisition before the base host looks up or creates the shared image. The
    // counter is atomic because a loading thread and the main thread may both call this.
    Kivo::SharedImageHandle AcquireSharedImage(const std::string& name, const std::string& variant,
                                               bool* created) override
    {
        ++mAcquired;
        return ResourceHost::AcquireSharedImage(name, variant, created);
    }
    // Every sound the manager loads goes through mSounds, so tests inspect its maps directly.
    Kivo::SoundManager* GetSoundManager() override { return &mSounds; }
    Kivo::FontHost* GetFontHost() override { return this; }
    // Popups are dropped; tests read the failure through GetErrorMessage instead.
    void ShowErrorPopup(const std::string&) override { }

    FakeSoundManager mSounds;
    std::atomic<int> mAcquired{0};
};

// Packs full alpha, x into bits 16 to 23, y into bits 8 to 15 and 0x40 into the low byte, so each
// pixel is distinct for coordinates below 256. For example, Opaque(1, 0) is 0xFF010040 and
// Opaque(1, 1) is 0xFF010140.
uint32_t Opaque(int x, int y)
{
    return 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x40;
}

// Makes ClearError and the parsed image map reachable from tests and keeps the base constructors.
struct TestManager : ResourceManager {
    using ResourceManager::ClearError;
    using ResourceManager::mImageMap;
    using ResourceManager::ResourceManager;
};

struct ResFixture : ::testing::Test {
    qvtest::TempDir dir;
    TestHost host;
    // Every test gets a fresh manager bound to the fixture's host, so no parsed entries or errors
    // carry over between tests.
    std::unique_ptr<TestManager> rm = std::make_unique<TestManager>(nullptr, &host);

    // A manifest whose default path is the test folder.
    bool Parse(const std::string& body, bool withDefaults = true)
    {
        // Wraps the body in the XML declaration and the root tag. With withDefaults set, a
        // "Defaults" group first points the default path at the test folder, so a relative path
        // such as "missing" resolves to "<dir>/missing".
        std::string text = "<?xml version=\"1.0\"?>\n<ResourceManifest>\n";
        if (withDefaults)
            text += "<Resources id=\"Defaults\"><SetDefaults path=\"" + dir.Path() + "\"/></Resources>\n";
        text += body + "\n</ResourceManifest>\n";
        // Each call overwrites resources.xml, so only the latest manifest is on disk when the
        // manager parses it.
        dir.Write("resources.xml", text);
        return rm->ParseResourcesFile(dir.File("resources.xml"));
    }
    ResourceManager::ImageRes* ImageEntry(const std::string& id)
    {
        // Returns the parsed entry even when nothing is loaded; the cast is correct because this
        // map holds image entries.
        auto& map = rm->mImageMap;
        auto it = map.find(id);
        return it == map.end() ? nullptr : static_cast<ResourceManager::ImageRes*>(it->second);
    }
    // Returns null for an id that is unknown or not loaded, which the tests use to tell failed
    // loads apart.
    Kivo::MemoryImage* Image(const std::string& id) { return rm->FindImage(id).GetMemoryImage(); }
};

} // namespace

TEST_F(ResFixture, ManifestErrorsCarryLineAndFile)
{
    // Every parse error ends with this file suffix after its " on Line N" part.
    std::string file = " in File '" + dir.File("m.xml") + "'";
    struct {
        const char* text;
        std::string error;
    } cases[] = {
        {"<Resources id=\"a\"/>", "Expecting ResourceManifest tag on Line 1"},
        {"", "Expecting ResourceManifest tag on Line 1"},
        {"<?xml version=\"1.0\"?>\n<ResourceManifest>\n<Resources id=\"a\">\n</Image>",
         "End 'Image' Doesn't Match Start 'Resources' on Line 4"},
        {"<ResourceManifest>\n<Resources>", "No id specified. on Line 2"},
        {"<ResourceManifest><Group id=\"a\"/>", "Invalid Section 'Group' on Line 1"},
        {"<ResourceManifest>text</ResourceManifest>", "Element Not Expected 'text' on Line 1"},
        {"<ResourceManifest><Resources id=\"a\"><Image path=\"x\"/><Image path=\"x\"/>",
         "Resource already defined. on Line 1"},
        {"<ResourceManifest><Resources id=\"a\"><Image id=\"x\"/>", "No path specified. on Line 1"},
        {"<ResourceManifest><Resources id=\"a\"><Image path=\"x\" anim=\"back\"/>",
         "Invalid animation type. on Line 1"},
        {"<ResourceManifest><Resources id=\"a\"><Font path=\"!sys:Sans\" size=\"0\"/>",
         "SysFont needs point size on Line 1"},
        {"<ResourceManifest><Resources id=\"a\"><Image path=\"x\"><Sound path=\"y\"/>",
         "Unexpected element found. on Line 1"},
        {"<ResourceManifest><Resources id=\"a\"><Music path=\"x\"/>", "Invalid Section 'Music' on Line 1"},
        {"<ResourceManifest><Resources id=\"a\">words</Resources>", "Element Not Expected 'words' on Line 1"},
    };
    for (auto& c : cases) {
        // A new manager per case keeps one case's kept error from hiding the next one.
        ResourceManager m(nullptr, &host);
        dir.Write("m.xml", c.text);
        EXPECT_FALSE(m.ParseResourcesFile(dir.File("m.xml"))) << c.text;
        EXPECT_EQ(m.GetErrorMessage(), c.error + file) << c.text;
    }
    // A missing file gets its own message, with no line or file suffix.
    ResourceManager m(nullptr, &host);
    EXPECT_FALSE(m.ParseResourcesFile(dir.File("none.xml")));
    EXPECT_EQ(m.GetErrorMessage(), "Resource file not found: " + dir.File("none.xml"));
}

TEST_F(ResFixture, DefaultsIdsAndPaths)
{
    // Built without defaults. The idprefix is put before explicit ids too ("bg" becomes
    // "IMAGE_bg"), and "!program" paths take no default path. The default path "gfx/" is joined
    // without a second slash, and an empty path leaves "plain" as written. The prefix set in group
    // B still applies when a later section reopens A, giving "P_later".
    ASSERT_TRUE(Parse("<Resources id=\"A\">"
                      "<SetDefaults path=\"images\" idprefix=\"IMAGE_\"/>"
                      "<Image path=\"Logo\"/>"
                      "<Image path=\"Back\" id=\"bg\"/>"
                      "<Sound path=\"Logo\"/>"
                      "<Image path=\"!program\" id=\"made\"/>"
                      "</Resources>"
                      "<Resources id=\"B\"><SetDefaults path=\"gfx/\" idprefix=\"P_\\\"/><Image path=\"sub\\x.png\"/>"
                      "<SetDefaults path=\"\"/><Image path=\"plain\"/></Resources>"
                      "<Resources id=\"A\"><Image path=\"later\"/></Resources>",
                      false));
    struct {
        const char* id;
        const char* path;
        const char* group;
    } expect[] = {
        {"IMAGE_Logo", "images/Logo", "A"}, {"IMAGE_bg", "images/Back", "A"}, {"IMAGE_made", "!program", "A"},
        {"P_x", "gfx/sub\\x.png", "B"},     {"P_plain", "plain", "B"},        {"P_later", "later", "A"},
    };
    for (auto& e : expect) {
        auto* res = ImageEntry(e.id);
        ASSERT_NE(res, nullptr) << e.id;
        EXPECT_EQ(res->mPath, e.path);
        EXPECT_EQ(res->mResGroup, e.group);
    }
    EXPECT_TRUE(ImageEntry("IMAGE_made")->mFromProgram);
    EXPECT_EQ(rm->CountGroupResources("A"), 4); // three images and a sound, the program's image left out
    // An empty group name counts every parsed entry: five in A and two in B, the program image
    // included.
    EXPECT_EQ(rm->CountGroupResources(""), 7);
}

TEST_F(ResFixture, ImageAttributes)
{
    ASSERT_TRUE(Parse("<Resources id=\"A\">"
                      "<Image path=\"a\" anim=\"LOOP\" rows=\"2\" cols=\"4\"/>"
                      "<Image path=\"b\" anim=\"once\" framedelay=\"30\" perframedelay=\"10,20\" framemap=\"3,1,2\" "
                      "begindelay=\"5\"/>"
                      "<Image path=\"d\" anim=\"loop\" rows=\"99999999999\" framedelay=\"2000000000\"/>"
                      "<Image path=\"c\" rows=\"0\" cols=\"-3\" nopal=\"\" alphacolor=\"FF8000\" a4r4g4b4=\"0\" "
                      "nobits2d=\"1\" nobits3d=\"1\" variant=\"v\"/>"
                      "</Resources>"));
    auto* a = ImageEntry("a");
    EXPECT_EQ(a->mAnimInfo.mType, Kivo::CelAnimation::Loop);
    // No framedelay gives a delay of 1. The frame count follows cols (4), not rows times cols.
    EXPECT_EQ(a->mAnimInfo.mFrameDelay, 1);
    EXPECT_EQ(a->mAnimInfo.mNumFrames, 4);
    EXPECT_EQ(a->mRows, 2);
    EXPECT_EQ(a->mCols, 4);
    EXPECT_TRUE(a->mPalletize);
    auto* b = ImageEntry("b");
    EXPECT_EQ(b->mAnimInfo.mFrameMap, (std::vector<int32_t>{3, 1, 2}));
    // The expected delays are not the perframedelay list as written; framedelay, perframedelay,
    // framemap and begindelay together produce them.
    EXPECT_EQ(b->mAnimInfo.mPerFrameDelay, (std::vector<int32_t>{5, 20, 30}));
    auto* c = ImageEntry("c");
    // A row count of 0 and a column count of -3 both become 1.
    EXPECT_EQ(c->mRows, 1);
    EXPECT_EQ(c->mCols, 1);
    // nopal="" is present, so palettizing is off even though its value is empty.
    EXPECT_FALSE(c->mPalletize);
    EXPECT_EQ(c->mAlphaColor, 0xFF8000u);
    EXPECT_TRUE(c->mA4R4G4B4);  // flags count when present, whatever their value
    EXPECT_TRUE(c->mPurgeBits); // the display draws without 3D here
    EXPECT_EQ(c->mVariant, "v");
    // Numbers from the file are bounded so the animation's set-up stays small and in range.
    auto* d = ImageEntry("d");
    // rows is capped at 4096 and framedelay at 100000. With one column that is 4096 frames, and
    // 4096 times 100000 is 409,600,000, which fits well inside a signed 32-bit total time.
    EXPECT_EQ(d->mRows, 4096);
    EXPECT_EQ(d->mAnimInfo.mFrameDelay, 100000);
    EXPECT_EQ(d->mAnimInfo.mTotalTime, 4096 * 100000);
}

TEST_F(ResFixture, GroupLoadsAtOnceAndStopsAtAFailedSound)
{
    ASSERT_TRUE(qvtest::WritePng(dir.File("one.png"), 4, 2, Opaque));
    ASSERT_TRUE(qvtest::WritePng(dir.File("two.png"), 2, 2, Opaque));
    ASSERT_TRUE(Parse("<Resources id=\"G\">"
                      "<Image path=\"one\" nopal=\"1\"/>"
                      "<Image path=\"missing\"/>"
                      "<Sound path=\"click\" volume=\"0.5\" pan=\"-300\"/>"
                      "<Image path=\"two\"/>"
                      "<Sound path=\"bad\"/>"
                      "<Image path=\"three\" id=\"after\"/>"
                      "</Resources>"));
    // Loading goes on past the missing image, loads "two" and "click", and stops at the "bad"
    // sound, so "after" is never loaded.
    EXPECT_FALSE(rm->LoadResources("G"));
    EXPECT_EQ(rm->GetErrorMessage(), "Failed to load image: " + dir.Path() + "/missing"); // the first error is kept
    ASSERT_NE(Image("one"), nullptr);
    EXPECT_EQ(Image("one")->mWidth, 4);
    // Pixels are row-major, so index 1 of a 4-wide picture is (1, 0).
    EXPECT_EQ(Image("one")->GetPixelBits()[1], Opaque(1, 0));
    EXPECT_NE(Image("two"), nullptr);
    EXPECT_EQ(Image("missing"), nullptr);
    int click = rm->FindSound("click");
    ASSERT_GE(click, 0);
    // The volume and pan attributes reach the sound manager unchanged for the new id.
    EXPECT_EQ(host.mSounds.mVolume[click], 0.5);
    EXPECT_EQ(host.mSounds.mPan[click], -300);
    EXPECT_EQ(rm->FindSound("bad"), -1);
    EXPECT_FALSE(ImageEntry("after")->mImage.GetImage());
    // The group counts as loaded even though LoadResources returned false.
    EXPECT_TRUE(rm->IsGroupLoaded("G"));

    // Unloading returns the entries to not loaded; the group loads again.
    rm->UnloadGroup("G");
    EXPECT_EQ(Image("one"), nullptr);
    EXPECT_EQ(rm->FindSound("click"), -1);
    EXPECT_TRUE(host.mSounds.mLoaded.empty());
    EXPECT_FALSE(rm->IsGroupLoaded("G"));
    // Empties the host's shared-image table, so the reload cannot reuse the images from before the
    // unload.
    host.PurgeSharedImages();
    EXPECT_EQ(host.SharedImageCount(), 0u);
    rm->LoadResources("G");
    EXPECT_NE(Image("one"), nullptr);

    // With no free sound ids the load fails again. The message is still the missing image's,
    // because that image fails before any sound and the first error is kept.
    host.mSounds.mCapacity = 0;
    rm->UnloadGroup("G");
    EXPECT_FALSE(rm->LoadResources("G"));
    EXPECT_EQ(rm->GetErrorMessage(), "Failed to load image: " + dir.Path() + "/missing");
}

TEST_F(ResFixture, APictureDeclaredPastTheLimitsIsNamedWithTheLimit)
{
    // Each file is one pixel past the limit in one direction; the expected "4097" text fixes that
    // limit at 4096.
    const int side = ImageLib::kMaxPictureSide;
    ASSERT_TRUE(qvtest::WritePng(dir.File("wide.png"), side + 1, 1, Opaque));
    ASSERT_TRUE(qvtest::WritePng(dir.File("small.png"), 4, 2, Opaque));
    ASSERT_TRUE(qvtest::WritePng(dir.File("_tall.png"), 1, side + 1, Opaque));
    ASSERT_TRUE(Parse("<Resources id=\"Wide\"><Image path=\"wide\"/></Resources>"
                      "<Resources id=\"Alpha\"><Image path=\"small\" alphaimage=\"_tall\"/></Resources>"
                      "<Resources id=\"Missing\"><Image path=\"missing\"/></Resources>"));
    // The full message names the entry's path without an extension, then the picture file with its
    // extension and its size.
    const std::string limit = " pixels: a picture may be at most " + std::to_string(side) + " pixels a side.";
    EXPECT_FALSE(rm->LoadResources("Wide"));
    EXPECT_EQ(rm->GetErrorMessage(),
              "Failed to load image: " + dir.File("wide") + ". The picture \"" + dir.File("wide.png") +
                  "\" is 4097 x 1" + limit);
    // Without clearing, the kept Wide error would hide the Alpha group's error.
    rm->ClearError();
    // An alpha image past the limit is named by its own file, not by the main picture.
    EXPECT_FALSE(rm->LoadResources("Alpha"));
    EXPECT_EQ(rm->GetErrorMessage(),
              "Failed to load image: " + dir.File("_tall") + ". The picture \"" + dir.File("_tall.png") +
                  "\" is 1 x 4097" + limit);
    // Another picture that fails says only that.
    rm->ClearError();
    EXPECT_FALSE(rm->LoadResources("Missing"));
    EXPECT_EQ(rm->GetErrorMessage(), "Failed to load image: " + dir.File("missing"));
}

TEST_F(ResFixture, APictureCodedAtACostPastItsPixelsIsNamedWithTheLimit)
{
    // 1024 x 1024 pixels in code blocks of 4 x 4 and precincts of 2 x 2 (five levels), in
    // 103 bytes: decoding it took gigabytes.
    const std::string bomb = std::string("\xFF\x4F\xFF\x51\x00\x29\x00\x00", 8) + std::string("\x00\x00\x04\x00", 4) +
        std::string("\x00\x00\x04\x00", 4) + std::string(8, '\0') + std::string("\x00\x00\x04\x00", 4) +
        std::string("\x00\x00\x04\x00", 4) + std::string(8, '\0') + std::string("\x00\x01\x07\x01\x01", 5) +
        std::string("\xFF\x52\x00\x12\x01\x00\x00\x01\x00\x05\x00\x00\x00\x01", 14) + std::string(6, '\x11') +
        std::string("\xFF\x5C\x00\x13", 4) + std::string(17, '\x40') +
        std::string("\xFF\x90\x00\x0A\x00\x00\x00\x00\x00\x0F\x00\x01\xFF\x93\x00\xFF\xD9", 17);
    // A length check; the byte string is built from pieces.
    ASSERT_EQ(bomb.size(), 103u);
    dir.Write("blocks.j2k", bomb);
    ASSERT_TRUE(Parse("<Resources id=\"Blocks\"><Image path=\"blocks\"/></Resources>"
                      "<Resources id=\"Again\"><Image id=\"AGAIN\" path=\"blocks\"/></Resources>"));
    // The codec is loaded before either load and freed only after both.
    ImageLib::LoadJ2kCodec();
    // Both loads must produce this exact text: the entry path, the file with its extension, and
    // the counts.
    const std::string message = "Failed to load image: " + dir.File("blocks") + ". The picture \"" +
        dir.File("blocks.j2k") +
        "\" declares 2095616 code blocks and precincts: a picture of its size may have at most 32868.";
    EXPECT_FALSE(rm->LoadResources("Blocks"));
    EXPECT_EQ(rm->GetErrorMessage(), message);
    // The same picture again, from the shared entry of its first load.
    rm->ClearError();
    EXPECT_FALSE(rm->LoadResources("Again"));
    EXPECT_EQ(rm->GetErrorMessage(), message);
    ImageLib::FreeJ2kCodec();
}

TEST_F(ResFixture, StepByStepLoadCountsProgressAndKeepsItsOwnPosition)
{
    for (const char* n : {"a", "b", "c", "s"})
        ASSERT_TRUE(qvtest::WritePng(dir.File(std::string(n) + ".png"), 2, 2, Opaque));
    ASSERT_TRUE(Parse("<Resources id=\"General\"><Image path=\"a\"/><Image path=\"!program\" id=\"p\"/>"
                      "<Image path=\"b\"/><Sound path=\"snd\"/><Image path=\"c\"/></Resources>"
                      "<Resources id=\"Script\"><Image path=\"s\"/></Resources>"));
    // The program image is left out of the count, so the walk below takes four steps.
    int total = rm->CountGroupResources("General");
    EXPECT_EQ(total, 4);
    // Sets the walk's position. Each LoadNextEntry then loads one entry and returns false once
    // none remain.
    rm->BeginGroupLoad("General");
    int steps = 0;
    std::vector<std::string> seen;
    while (rm->LoadNextEntry()) {
        ++steps;
        if (steps == 2) { // a script's own group load in the middle leaves this walk where it was
            EXPECT_TRUE(rm->LoadResources("Script"));
        }
    }
    // The program image takes no step, and the nested Script load did not move or shorten the
    // walk.
    EXPECT_EQ(steps, total);
    for (const char* id : {"a", "b", "c", "s"})
        EXPECT_NE(Image(id), nullptr) << id;
    EXPECT_GE(rm->FindSound("snd"), 0);
    EXPECT_FALSE(rm->HasError());
    // Loaded entries are passed over: a second walk finds nothing to do.
    rm->BeginGroupLoad("General");
    // Entries that are already loaded are skipped, so the walk has nothing left.
    EXPECT_FALSE(rm->LoadNextEntry());
    // An unknown group gives an empty walk rather than an error.
    rm->BeginGroupLoad("NoSuchGroup");
    EXPECT_FALSE(rm->LoadNextEntry());
}

TEST_F(ResFixture, LoadingThreadAndMainThreadShareTheManager)
{
    // Each General pass adds one image and one sound, so the loader's walk takes 80 steps.
    std::string body = "<Resources id=\"General\">";
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(qvtest::WritePng(dir.File("g" + std::to_string(i) + ".png"), 3, 3, Opaque));
        body += "<Image path=\"g" + std::to_string(i) + "\"/><Sound path=\"s" + std::to_string(i) + "\"/>";
    }
    body += "</Resources><Resources id=\"Main\">";
    for (int i = 0; i < 40; ++i)
        body += "<Image path=\"g" + std::to_string(i) + "\" id=\"m" + std::to_string(i) + "\" variant=\"m\"/>";
    ASSERT_TRUE(Parse(body + "</Resources>"));
    std::atomic<int> progress{0};
    rm->BeginGroupLoad("General");
    // The loader thread walks General while the main thread loads Main on the same manager.
    std::thread loader([&] {
        while (rm->LoadNextEntry())
            ++progress;
    });
    bool mainOk = rm->LoadResources("Main");
    int found = 0;
    // The main thread keeps looking up General images until the loader reports 80 steps; the hit
    // count itself is not checked.
    while (progress < 80)
        for (int i = 0; i < 40; ++i)
            found += rm->FindImage("g" + std::to_string(i)).GetImage() != nullptr;
    loader.join();
    EXPECT_TRUE(mainOk);
    EXPECT_EQ(progress.load(), 80);
    for (int i = 0; i < 40; ++i) {
        EXPECT_NE(Image("g" + std::to_string(i)), nullptr);
        EXPECT_NE(Image("m" + std::to_string(i)), nullptr);
    }
    // Each of the 40 sound entries took a distinct id from the fake manager.
    EXPECT_EQ(host.mSounds.mLoaded.size(), 40u);
    (void)found;
}

TEST_F(ResFixture, AlphaFilesAndSharedImages)
{
    ASSERT_TRUE(qvtest::WritePng(dir.File("pic.png"), 4, 2, Opaque));
    // The mask's low byte, x * 16 + y, becomes the alpha of the matching pixel of pic.
    ASSERT_TRUE(
        qvtest::WritePng(dir.File("mask.png"), 4, 2, [](int x, int y) { return 0xFF000000u | uint32_t(x * 16 + y); }));
    ASSERT_TRUE(qvtest::WritePng(dir.File("narrow.png"), 3, 2, Opaque));
    ASSERT_TRUE(qvtest::WritePng(dir.File("cels.png"), 8, 4, Opaque)); // 4 x 2 cels of 2 x 2
    // Each grid pixel's low byte is x * 2 + y + 1, and each cel of cels takes its alpha from the
    // grid.
    ASSERT_TRUE(qvtest::WritePng(dir.File("grid.png"), 2, 2, [](int x, int y) { return uint32_t(x * 2 + y + 1); }));
    ASSERT_TRUE(Parse("<Resources id=\"A\">"
                      "<Image path=\"pic\" alphaimage=\"mask\" nopal=\"1\"/>"
                      "<Image path=\"pic\" id=\"same\" alphaimage=\"narrow\"/>"
                      "<Image path=\"pic\" id=\"other\" variant=\"x\" alphaimage=\"narrow\"/>"
                      "<Image path=\"cels\" rows=\"2\" cols=\"4\" alphagrid=\"grid\" nopal=\"1\"/>"
                      "<Image path=\"cels\" id=\"badgrid\" variant=\"y\" rows=\"1\" cols=\"4\" alphagrid=\"grid\"/>"
                      "</Resources>"));
    // The load fails because "other" has its own variant, so it applies the 3-wide "narrow" mask
    // itself and the sizes do not match.
    EXPECT_FALSE(rm->LoadResources("A"));
    EXPECT_EQ(rm->GetErrorMessage(),
              "AlphaImage size mismatch between " + dir.Path() + "/pic and " + dir.Path() + "/narrow");
    Kivo::MemoryImage* pic = Image("pic");
    ASSERT_NE(pic, nullptr);
    // Index 5 in a 4-wide picture is (1, 1), so the mask gives alpha 1 * 16 + 1 = 17 over
    // Opaque(1, 1)'s colour.
    EXPECT_EQ(pic->GetPixelBits()[5], (Opaque(1, 1) & 0xFFFFFF) | 17u << 24);
    // The same path and variant share one image; its creator applied the alpha file.
    EXPECT_EQ(Image("same"), pic);
    EXPECT_EQ(Image("other"), nullptr);
    Kivo::MemoryImage* cels = Image("cels");
    ASSERT_NE(cels, nullptr);
    EXPECT_EQ(cels->mNumRows, 2);
    EXPECT_EQ(cels->mNumCols, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(cels->GetPixelBits()[y * 8 + x] >> 24, uint32_t((x % 2) * 2 + (y % 2) + 1));
    // One row of four columns makes 2 x 4 cels, which do not match the 2 x 2 grid.
    EXPECT_EQ(Image("badgrid"), nullptr);

    // A fresh manager is needed, because rm keeps its first error, the AlphaImage mismatch. Two
    // columns make 4 x 4 cels here, and the grid is 2 x 2.
    ResourceManager again(nullptr, &host);
    dir.Write("g.xml",
              "<ResourceManifest><Resources id=\"A\"><Image path=\"" + dir.Path() +
                  "/cels\" variant=\"z\" cols=\"2\" alphagrid=\"" + dir.Path() +
                  "/grid\"/></Resources></ResourceManifest>");
    ASSERT_TRUE(again.ParseResourcesFile(dir.File("g.xml")));
    EXPECT_FALSE(again.LoadResources("A"));
    EXPECT_EQ(again.GetErrorMessage(),
              "GridAlphaImage size mismatch between " + dir.Path() + "/cels and " + dir.Path() + "/grid");
}

TEST_F(ResFixture, RequireLookupsThrow)
{
    ASSERT_TRUE(qvtest::WritePng(dir.File("i.png"), 1, 1, Opaque));
    ASSERT_TRUE(Parse("<Resources id=\"A\"><Image path=\"i\"/><Sound path=\"s\"/></Resources>"));
    try {
        // Before the group loads, a declared sound is still "not found" for the Require lookups.
        rm->RequireSound("s");
        FAIL() << "no throw";
    } catch (const Kivo::ResourceManagerException& e) {
        EXPECT_STREQ(e.what(), "Sound resource not found: s");
    }
    EXPECT_THROW(rm->RequireImage("i"), Kivo::ResourceManagerException);
    EXPECT_THROW(rm->RequireFont("f"), Kivo::ResourceManagerException);
    ASSERT_TRUE(rm->LoadResources("A"));
    // After loading, the Require lookups return the resources instead of throwing.
    EXPECT_NE(rm->RequireImage("i").GetImage(), nullptr);
    EXPECT_GE(rm->RequireSound("s"), 0);
    // The Find and Get lookups return null for unknown ids instead of throwing.
    EXPECT_EQ(rm->FindImage("nothing").GetImage(), nullptr);
    EXPECT_EQ(rm->GetFont("nothing"), nullptr);
}

TEST_F(ResFixture, FontsSystemImageAndReferences)
{
    // The widths 5, 7 and 9 add up to 21, the width of strip.png, and that is the width
    // StringWidth("abc") must give.
    dir.Write("font.txt",
              "SetDefaultPointSize 16;\n"
              "Define Widths (5 7 9);\n"
              "CreateHorzSpanRectList Rects (0 0 0 16) Widths;\n"
              "CreateLayer Main;\n"
              "LayerSetImage Main 'strip.png';\n"
              "LayerSetImageMap Main ('a' 'b' 'c') Rects;\n"
              "LayerSetCharWidths Main ('a' 'b' 'c') Widths;\n");
    ASSERT_TRUE(qvtest::WritePng(dir.File("strip.png"), 21, 16, Opaque));
    ASSERT_TRUE(Parse("<Resources id=\"A\">"
                      "<Font path=\"!ref:Main\" id=\"Copy\"/>"
                      "</Resources><Resources id=\"B\">"
                      "<Font path=\"font.txt\" id=\"Main\" tags=\"bold, glow\"/>"
                      "<Font path=\"!sys:Sans\" id=\"Sys\" size=\"12\" bold=\"\" shadow=\"\"/>"
                      "</Resources><Resources id=\"C\"><Font path=\"nofont.txt\" id=\"Bad\"/></Resources>"));
    // Group A refers to Main before group B has loaded it, so the reference fails.
    EXPECT_FALSE(rm->LoadResources("A"));
    EXPECT_EQ(rm->GetErrorMessage(), "Ref font not found: Main");
    ASSERT_TRUE(rm->LoadResources("B")) << rm->GetErrorMessage();
    auto* main = dynamic_cast<Kivo::ImageFont*>(rm->GetFont("Main"));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->HasTag("bold"));
    EXPECT_TRUE(main->HasTag("glow"));
    EXPECT_EQ(main->StringWidth("abc"), 21);
    auto* sys = dynamic_cast<Kivo::SysFont*>(rm->GetFont("Sys"));
    ASSERT_NE(sys, nullptr);
    // The shadow attribute turns shadow on, but the empty bold attribute leaves mSimulateBold
    // false here.
    EXPECT_TRUE(sys->mDrawShadow);
    EXPECT_FALSE(sys->mSimulateBold);
    EXPECT_GT(sys->GetHeight(), 0);
    // With Main now loaded, the same group's reference resolves.
    ASSERT_TRUE(rm->LoadResources("A"));
    EXPECT_NE(rm->GetFont("Copy"), nullptr);
    // The reference yields a separate font object, not the Main font itself.
    EXPECT_NE(rm->GetFont("Copy"), rm->GetFont("Main"));
    EXPECT_FALSE(rm->LoadResources("C"));
    // A font file that does not exist is reported with its full path.
    EXPECT_EQ(rm->GetErrorMessage(), "Failed to load font: " + dir.Path() + "/nofont.txt");
    EXPECT_EQ(rm->GetFont("Bad"), nullptr);
}

TEST(ResourceManagerAlone, LoadsImagesWithoutAnApplication)
{
    qvtest::TempDir dir;
    ASSERT_TRUE(qvtest::WritePng(dir.File("pic.png"), 3, 2, Opaque));
    dir.Write("r.xml",
              "<ResourceManifest><Resources id=\"A\"><SetDefaults path=\"" + dir.Path() +
                  "\"/><Image path=\"pic\"/><Sound path=\"snd\"/></Resources></ResourceManifest>");
    // Without a host there are no sound ids, but pictures still load.
    ResourceManager rm(nullptr);
    ASSERT_TRUE(rm.ParseResourcesFile(dir.File("r.xml")));
    EXPECT_FALSE(rm.LoadResources("A")); // no sound manager
    // The sound fails with this message after the image has already loaded.
    EXPECT_EQ(rm.GetErrorMessage(), "Out of free sound ids");
    Kivo::MemoryImage* img = rm.FindImage("pic").GetMemoryImage();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->mWidth, 3);
    // Index 4 in a 3-wide picture is (1, 1).
    EXPECT_EQ(img->GetPixelBits()[4], Opaque(1, 1));
}
