/*
 * Tests how the application loads and shares images. It covers loading-thread progress and its
 * single run, shared images keyed case-insensitively by name and variant with refusal reasons
 * kept, a second acquirer waiting for a load in flight, tinted copies, duplicates, the set of live
 * memory images, and image lifetimes against the application's. ImageApp counts loads and runs. It
 * can hold a load in a spin so another thread meets the entry while it loads. Its loading thread
 * sets four tasks and completes three.
 */
#include "AppTestSupport.h"
#include "common/TestPictures.h"

#include "engine/core/Text.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ImageLib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace Kivo;

namespace {

class ImageApp : public qvtest::TestApp {
public:
    // The count rises before the spin, so a test can wait for loads to become nonzero and know a
    // load is in flight.
    MemoryImage* LoadImageFile(const std::string& path, bool commit, std::string* refusal) override
    {
        ++loads;
        while (holdLoads)
            std::this_thread::yield();
        return KivoAppBase::LoadImageFile(path, commit, refusal);
    }
    void RunLoadingThread() override
    {
        ++runs;
        // Four tasks with three done makes the progress after the run 3 / 4 = 0.75.
        SetLoadingTaskCount(4);
        for (int i = 0; i < 3; ++i)
            CountCompletedLoadingTask();
    }
    // These counters are atomic because the test threads below touch them while the main thread
    // reads them.
    std::atomic<int> loads{0};
    std::atomic<int> runs{0};
    std::atomic<bool> holdLoads{false};
};

class LoadingImagesTest : public ::testing::Test {
protected:
    // A 2 x 1 PNG: opaque red, then half-transparent blue.
    std::string WritePng(const std::string& name)
    {
        const uint32_t pixels[2] = {0xFFFF0000u, 0x800000FFu};
        std::string path = folders.Tmp().File(name);
        EXPECT_TRUE(qvtest::WritePng(path, pixels, 2, 1));
        return path;
    }

    qvtest::UserFolders folders;
    ImageApp app;
};

} // namespace

TEST_F(LoadingImagesTest, ProgressAndOneRun)
{
    EXPECT_EQ(app.GetLoadingThreadProgress(), 0.0);
    app.LaunchLoadingThread();
    // A second launch does not start a second run: runs stays at 1.
    app.LaunchLoadingThread();
    app.WaitForLoadingThread();
    EXPECT_EQ(app.runs, 1);
    EXPECT_TRUE(app.LoadingThreadCompleted());
    EXPECT_DOUBLE_EQ(app.GetLoadingThreadProgress(), 0.75);
    for (int i = 0; i < 6; ++i) // 9 done of 4
        app.CountCompletedLoadingTask();
    // With 9 done of 4 the progress caps at 1.0, and a task count of 0 reads as 0.0.
    EXPECT_EQ(app.GetLoadingThreadProgress(), 1.0);
    app.SetLoadingTaskCount(0);
    EXPECT_EQ(app.GetLoadingThreadProgress(), 0.0);
    // Completion on the main thread sets mLoaded, clears the yield flag and leaves the progress at
    // 1.0.
    app.RunUntil(app.fakeNow + 30); // completes on the main thread
    EXPECT_TRUE(app.mLoaded);
    EXPECT_FALSE(app.mYieldToLoadingThread);
    EXPECT_EQ(app.GetLoadingThreadProgress(), 1.0);
}

// A shared picture refused for what its header declares keeps the reason with its entry, for
// whoever acquires it.
TEST_F(LoadingImagesTest, ASharedPictureRefusedForItsSizeKeepsTheReason)
{
    const std::string path = folders.Tmp().File("wide.png");
    // The picture is one pixel wider than kMaxPictureSide, so the header alone is enough to refuse
    // it.
    ASSERT_TRUE(qvtest::WritePng(path, ImageLib::kMaxPictureSide + 1, 1, [](int, int) { return 0xFF000000u; }));
    const std::string why =
        "The picture \"" + path + "\" is 4097 x 1 pixels: a picture may be at most 4096 pixels a side.";
    bool created = false;
    SharedImageHandle wide = app.AcquireSharedImage(path, "", &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(wide.GetImage(), nullptr);
    EXPECT_EQ(wide.GetRefusal(), why);
    // The second acquire finds the existing entry, created is false, and the entry still carries
    // the same reason.
    SharedImageHandle again = app.AcquireSharedImage(path, "", &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(again.GetRefusal(), why);
    // A file that does not exist gives no image and an empty reason, unlike a refusal for size.
    SharedImageHandle missing = app.AcquireSharedImage(folders.Tmp().File("none.png"), "", &created);
    EXPECT_EQ(missing.GetImage(), nullptr);
    EXPECT_EQ(missing.GetRefusal(), "");
}

TEST_F(LoadingImagesTest, SharedImagesAreOnePerNameAndVariantInAnyCase)
{
    std::string path = WritePng("shared.png");
    bool created = false;
    SharedImageHandle a = app.AcquireSharedImage(path, "v", &created);
    EXPECT_TRUE(created);
    ASSERT_NE(a.GetImage(), nullptr);
    EXPECT_EQ(a.GetImage()->GetWidth(), 2);
    // Path and variant are compared without case, so b shares a's image and nothing is loaded
    // again.
    SharedImageHandle b = app.AcquireSharedImage(UpperCased(path), "V", &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(a.GetImage(), b.GetImage());
    SharedImageHandle c = app.AcquireSharedImage(path, "other", &created);
    EXPECT_TRUE(created);
    EXPECT_NE(c.GetImage(), a.GetImage());
    EXPECT_EQ(app.loads, 2);

    // "!scratch" gives an empty image without calling LoadImageFile; loads only rises to 3 for the
    // missing file.
    SharedImageHandle empty = app.AcquireSharedImage("!scratch", "", &created);
    ASSERT_NE(empty.GetImage(), nullptr);
    EXPECT_EQ(empty.GetImage()->GetWidth(), 0);
    SharedImageHandle missing = app.AcquireSharedImage(folders.Tmp().File("none.png"), "", &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(missing.GetImage(), nullptr);
    EXPECT_EQ(app.loads, 3);

    // c is the only entry left with no holder, so the purge takes the four entries down to three
    // and clears the flag.
    c.Release();
    EXPECT_TRUE(app.mCleanSharedImages);
    app.PurgeUnusedSharedImages();
    EXPECT_EQ(app.mSharedImages.size(), 3u);
    EXPECT_FALSE(app.mCleanSharedImages);
}

TEST_F(LoadingImagesTest, SecondAcquirerWaitsForTheImageBeingLoaded)
{
    std::string path = WritePng("slow.png");
    // The first acquire stays inside LoadImageFile, so the waiter has to block on that entry
    // rather than load the file itself.
    app.holdLoads = true;
    SharedImageHandle first, second;
    std::thread loader([&] { first = app.AcquireSharedImage(path, "", nullptr); });
    while (app.loads == 0)
        std::this_thread::yield();
    std::atomic<bool> secondDone{false};
    std::thread waiter([&] {
        second = app.AcquireSharedImage(path, "", nullptr);
        secondDone = true;
    });
    // Had the waiter not blocked, it would have finished within 30 ms; loads stays at 1
    // afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(secondDone);
    app.holdLoads = false;
    loader.join();
    waiter.join();
    ASSERT_NE(second.GetImage(), nullptr);
    EXPECT_EQ(second.GetImage(), first.GetImage());
    EXPECT_EQ(app.loads, 1);
}

TEST_F(LoadingImagesTest, TintedCopies)
{
    MemoryImage source;
    source.ResetToSize(2, 1);
    source.GetPixelBits()[0] = 0xFF804020u;
    source.GetPixelBits()[1] = 0x10FFFFFFu;
    source.MarkBitsChanged();
    std::unique_ptr<MemoryImage> same(app.CreateTintedCopy(&source, Color(255, 255, 255, 255)));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->GetPixelBits()[0], 0xFE7F3F1Fu); // each channel at most one step darker
    EXPECT_EQ(same->GetPixelBits()[1], 0x0FFEFEFEu);
    // Red at 256 and green at 255 leave 0x80 and 0x40 alone, while blue at 128 halves 0x20 to 0x10
    // and turns 0xFF into 0x80.
    std::unique_ptr<MemoryImage> bright(app.CreateTintedCopy(&source, Color(256, 255, 128, 255)));
    EXPECT_EQ(bright->GetPixelBits()[0], 0xFF804010u); // exact path, clamped at 255
    EXPECT_EQ(bright->GetPixelBits()[1], 0x10FFFF80u);

    ASSERT_TRUE(source.MakePalletized());
    // A palettized source gives a palettized copy, and red 0 takes the 0x80 red out entirely.
    std::unique_ptr<MemoryImage> pal(app.CreateTintedCopy(&source, Color(0, 255, 255, 255)));
    EXPECT_TRUE(pal->HasPaletteForm());
    EXPECT_EQ(pal->GetPixelBits()[0], 0xFE003F1Fu);

    Image notMemory;
    // A plain Image that is not a MemoryImage gets no copy.
    EXPECT_EQ(app.CreateTintedCopy(&notMemory, Color::White), nullptr);
}

TEST_F(LoadingImagesTest, DuplicatesAndTheImageSet)
{
    // Loading with commit set adds the image to mMemoryImageSet.
    std::unique_ptr<MemoryImage> loaded(app.LoadImageFile(WritePng("dup.png"), true, nullptr));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(app.mMemoryImageSet.count(loaded.get()), 1u);
    loaded->mNumCols = 2;
    // Rect(1, 0, 1, 1) picks the second pixel only, and mNumCols goes with it into the copy.
    std::unique_ptr<MemoryImage> part(app.DuplicateImage(loaded.get(), Rect(1, 0, 1, 1)));
    EXPECT_EQ(part->GetWidth(), 1);
    EXPECT_EQ(part->mNumCols, 2);
    // The copy is drawn in: the blue pixel of the source, not its red neighbour.
    EXPECT_GE(part->GetPixelBits()[0] & 0xFF, 0x7Fu);
    EXPECT_EQ((part->GetPixelBits()[0] >> 16) & 0xFF, 0u);
    std::unique_ptr<MemoryImage> whole(app.DuplicateImage(loaded.get()));
    EXPECT_EQ(whole->GetWidth(), 2);
    EXPECT_GE((whole->GetPixelBits()[0] >> 16) & 0xFF, 0xFEu);
    // Deleting the copy takes it out of the set, which the count checks through the pointer after
    // deletion.
    MemoryImage* raw = part.release();
    delete raw;
    EXPECT_EQ(app.mMemoryImageSet.count(raw), 0u);
}

TEST(LoadingImagesLifetime, ImagesOutliveTheApplication)
{
    qvtest::UserFolders folders;
    std::unique_ptr<MemoryImage> image;
    {
        // The image made while the app lives takes the app as its host, and is cleared from it
        // when the app goes.
        qvtest::TestApp app;
        image = std::make_unique<MemoryImage>();
        EXPECT_EQ(image->mHost, static_cast<ImageHost*>(&app));
    }
    EXPECT_EQ(image->mHost, nullptr);
    EXPECT_EQ(ImageHost::GetGlobal(), nullptr);
}

TEST(LoadingImagesLifetime, SharedDisplayImagesGoBeforeTheDisplay)
{
    qvtest::UserFolders folders;
    auto app = std::make_unique<qvtest::TestApp>();
    // Initialize must succeed so the app has a display for the shared image.
    app->Initialize();
    ASSERT_TRUE(app->mInitialized);
    {
        SharedImageHandle kept = app->AcquireSharedImage("!kept", "", nullptr);
        ASSERT_NE(kept.GetMemoryImage(), nullptr);
        kept.GetMemoryImage()->ResetToSize(4, 4);
    }
    // The shared image is a display image: it must be gone before its display driver is.
    app.reset();
    // The test passes as long as tearing down the app with the kept entry completes.
    SUCCEED();
}
