/*
 * Covers MemoryImage storage: empty and resized buffers with their trailing guard word, alpha
 * flags, the premultiplied native cache and its round trip, run-length alpha and additive tables,
 * and palette form with its 256-colour limit. It also checks host registration through ScopedHost
 * and FakeHost from GraphicsTestUtil.h, storage flags, reference counting in SharedImageHandle,
 * and drawing through CreateGraphics. Tests that register with a host create a ScopedHost first so
 * the fake host records their calls.
 */
#include <gtest/gtest.h>

#include "GraphicsTestUtil.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/SharedImageHandle.h"

using namespace Kivo;
using namespace Kivo::test;

TEST(MemoryImageTest, EmptyAndResetImages)
{
    MemoryImage img(nullptr);
    uint32_t* bits = img.GetPixelBits();
    ASSERT_NE(bits, nullptr);
    // An image with no size still hands out a buffer, holding only the guard word.
    EXPECT_EQ(bits[0], MemoryImage::kGuardWord);
    img.MarkBitsChanged();
    img.UpdateAlphaFlags();
    EXPECT_FALSE(img.mHasTrans);
    EXPECT_FALSE(img.mHasAlpha);

    // Resizing zeroes all 16 pixels and places the guard word at index 16; both flags stay set
    // until UpdateAlphaFlags recomputes them, and all-zero pixels count as transparent but not
    // partially alpha.
    img.ResetToSize(4, 4);
    EXPECT_TRUE(img.mHasTrans && img.mHasAlpha);
    bits = img.GetPixelBits();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bits[i], 0u);
    EXPECT_EQ(bits[16], MemoryImage::kGuardWord);
    EXPECT_TRUE(img.mHasTrans && img.mHasAlpha);
    img.UpdateAlphaFlags();
    EXPECT_TRUE(img.mHasTrans);
    EXPECT_FALSE(img.mHasAlpha);
}

TEST(MemoryImageTest, AssignBitsAllocatesWhenArrayMissing)
{
    MemoryImage img(nullptr);
    img.ResetToSize(2, 2); // same size as below, no pixel array
    uint32_t px[4] = {1, 2, 3, 0x80000004};
    img.AssignBits(px, 2, 2, true);
    ASSERT_NE(img.mBits, nullptr);
    EXPECT_EQ(Pixels(img), (std::vector<uint32_t>{1, 2, 3, 0x80000004}));
    EXPECT_EQ(img.mBits[4], MemoryImage::kGuardWord);
    EXPECT_TRUE(img.mHasTrans);
    EXPECT_TRUE(img.mHasAlpha);
    int before = img.mBitsChangedCount;
    img.AssignBits(img.mBits, 2, 2, true); // its own array: nothing
    EXPECT_EQ(img.mBitsChangedCount, before);
}

// Native words are premultiplied: 0x80FF0000 becomes 0x80800000, and dividing back gives 0xFE
// rather than 0xFF; a fully transparent pixel turns into all zeros.
TEST(MemoryImageTest, NativeCacheRoundTrip32)
{
    struct Case {
        uint32_t pixel, native, back;
    } cases[] = {
        {0x80FF0000, 0x80800000, 0x80FE0000},
        {0x80808080, 0x80404040, 0x807F7F7F},
        {0xFF123456, 0xFF123456, 0xFF123456},
        {0x00FFFFFF, 0x00000000, 0x00000000},
    };
    for (const Case& c : cases) {
        auto img = MakeImage(1, 1, c.pixel);
        EXPECT_EQ(img->GetNativeAlphaBits(&NativeDisplay::Default32())[0], c.native) << std::hex << c.pixel;
        // With the software bits gone, Px has to rebuild pixels from the native cache, which is
        // why the expected values are the rounded ones.
        img->ReleaseSoftwareBits();
        EXPECT_EQ(img->mBits, nullptr);
        EXPECT_EQ(Px(*img, 0, 0), c.back) << std::hex << c.pixel;
    }
}

TEST(MemoryImageTest, NativeCache565)
{
    NativeDisplay d;
    // 5-6-5 masks: red shifted by 11, green 6 bits wide.
    d.SetFormat(16, 0xF800, 0x07E0, 0x001F);
    EXPECT_EQ(d.mRedShift, 11);
    EXPECT_EQ(d.mGreenBits, 6);
    auto img = MakeImage(1, 1, 0xFFFFFFFFu);
    EXPECT_EQ(img->GetNativeAlphaBits(&d)[0], 0xFF00FFFFu);
}

TEST(MemoryImageTest, AlphaAndAdditiveRuns)
{
    // Each byte is the number of pixels left in its run from that position: two transparent, one
    // opaque, two partial; the additive table groups the opaque black pixel with the transparent
    // ones.
    auto img = MakeImage(5, 1, std::vector<uint32_t>{0, 0, 0xFF000000, 0x80FFFFFF, 0x80FFFFFF});
    const uint8_t* runs = img->GetRLAlphaRuns();
    EXPECT_EQ(std::vector<uint8_t>(runs, runs + 5), (std::vector<uint8_t>{2, 1, 1, 2, 1}));
    const uint8_t* add = img->GetRLAdditiveRuns(nullptr);
    EXPECT_EQ(std::vector<uint8_t>(add, add + 5), (std::vector<uint8_t>{3, 2, 1, 2, 1}));

    // Runs are capped at 255, so a 300-pixel row reads 255 and then 45 at index 255.
    auto wide = MakeImage(300, 2, 0xFF00FF00u);
    const uint8_t* w = wide->GetRLAlphaRuns();
    EXPECT_EQ(w[0], 255);
    EXPECT_EQ(w[255], 45);
    EXPECT_EQ(w[299], 1);
    EXPECT_EQ(w[300], 255); // second row starts a new run

    // With one column every row is its own run of 1.
    auto narrow = MakeImage(1, 3, std::vector<uint32_t>{0, 0, 0xFF000000});
    const uint8_t* n = narrow->GetRLAlphaRuns();
    EXPECT_EQ(std::vector<uint8_t>(n, n + 3), (std::vector<uint8_t>{1, 1, 1}));
}

TEST(MemoryImageTest, PaletteForm)
{
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, green = 0xFF00FF00;
    auto img = MakeImage(2, 2, std::vector<uint32_t>{red, blue, red, green});
    // Colours enter the table in first-seen order, and the pixel array is released.
    ASSERT_TRUE(img->MakePalletized());
    EXPECT_EQ(img->mBits, nullptr);
    EXPECT_EQ(img->mColorTable[0], red);
    EXPECT_EQ(img->mColorTable[1], blue);
    EXPECT_EQ(img->mColorTable[2], green);
    EXPECT_EQ(std::vector<uint8_t>(img->mColorIndices, img->mColorIndices + 4), (std::vector<uint8_t>{0, 1, 0, 2}));
    // Unused palette entries count for the alpha flags.
    img->mColorTable[200] = 0x00000000;
    img->MarkBitsChanged();
    img->UpdateAlphaFlags();
    EXPECT_TRUE(img->mHasTrans);
    // The copy keeps the palette form.
    MemoryImage copy(*img);
    EXPECT_TRUE(copy.HasPaletteForm());
    EXPECT_EQ(Pixels(*img), (std::vector<uint32_t>{red, blue, red, green}));
    EXPECT_FALSE(img->HasPaletteForm());
    EXPECT_EQ(Pixels(copy), (std::vector<uint32_t>{red, blue, red, green}));
}

TEST(MemoryImageTest, PaletteLimit)
{
    std::vector<uint32_t> px(257);
    // i * 7919 stays below 2^24 for i < 257, so every pixel is a distinct colour.
    for (uint32_t i = 0; i < 257; ++i)
        px[i] = 0xFF000000u | (i * 7919u);
    auto ok = MakeImage(256, 1, std::vector<uint32_t>(px.begin(), px.begin() + 256));
    EXPECT_TRUE(ok->MakePalletized());
    auto fail = MakeImage(257, 1, px);
    // One colour too many: the attempt fails, clears mWantPal and leaves the pixels unchanged.
    EXPECT_FALSE(fail->MakePalletized());
    EXPECT_FALSE(fail->mWantPal);
    EXPECT_EQ(Pixels(*fail), px);
}

TEST(MemoryImageTest, ResetToSizeDropsPaletteOfOtherSize)
{
    auto img = MakeImage(2, 1, std::vector<uint32_t>{0xFF000001, 0xFF000002});
    ASSERT_TRUE(img->MakePalletized());
    // A different size drops the palette and gives 16 zero pixels.
    img->ResetToSize(4, 4);
    EXPECT_FALSE(img->HasPaletteForm());
    EXPECT_EQ(Pixels(*img), std::vector<uint32_t>(16, 0));
}

TEST(MemoryImageTest, CopyRegistrationAndHostServices)
{
    ScopedHost scope;
    {
        MemoryImage a;
        a.ResetToSize(2, 2);
        // Both images register, which makes 2; reading b's pixels leaves a still without an array.
        MemoryImage b(a); // no pixels in a: the copy rebuilds them
        EXPECT_EQ(scope.host.images.size(), 2u);
        EXPECT_EQ(Pixels(b), std::vector<uint32_t>(4, 0));
        EXPECT_EQ(a.mBits, nullptr);
        a.FreeTextureData();
        EXPECT_EQ(scope.host.textureRemovals, 1);
    }
    EXPECT_TRUE(scope.host.images.empty());
    // Destroying a and b adds one texture removal each to the one from FreeTextureData.
    EXPECT_EQ(scope.host.textureRemovals, 3);
}

TEST(MemoryImageTest, StorageFlags)
{
    ScopedHost scope;
    MemoryImage img;
    uint32_t px[2] = {0xFF112233, 0xFF112233};
    img.AssignBits(px, 2, 1, true);
    img.mWantPal = true;
    img.mPurgeBits = true;
    // Palette wish plus purge gives palette form with a native palette the blitters can read.
    img.ApplyStorageFlags();
    EXPECT_TRUE(img.HasPaletteForm());
    ASSERT_NE(img.mNativeAlphaData, nullptr); // the native palette serves the blitters
    EXPECT_EQ(img.mNativeAlphaData[0], 0xFF112233u);
    scope.host.use3D = true;
    MemoryImage img3;
    img3.AssignBits(px, 2, 1, true);
    img3.ReleaseSoftwareBits(); // no texture yet: keeps its pixels
    EXPECT_NE(img3.mBits, nullptr);
}

TEST(SharedImageHandleTest, CountsAndPurgeRequest)
{
    ScopedHost scope;
    SharedImageEntry entry;
    {
        // Construction counts 1; a copy and an assignment raise it to 3, and the two releases
        // bring it back to 1 without a purge request.
        SharedImageHandle h(&entry);
        EXPECT_EQ(entry.mRefCount, 1);
        SharedImageHandle a(h), b;
        b = h;
        EXPECT_EQ(entry.mRefCount, 3);
        a.Release();
        b.Release();
        EXPECT_EQ(scope.host.purgeRequests, 0);
        SharedImageHandle& same = h;
        h = same; // self-assignment keeps the entry
        EXPECT_EQ(entry.mRefCount, 1);
        EXPECT_EQ(scope.host.purgeRequests, 0);
    }
    EXPECT_EQ(entry.mRefCount, 0);
    // The last handle going out of scope drops the count to 0 and makes exactly one purge request.
    EXPECT_EQ(scope.host.purgeRequests, 1);

    MemoryImage img(nullptr);
    SharedImageHandle u;
    // A handle set from a plain MemoryImage returns it as memory image and as image, but has no
    // display image.
    u = &img;
    EXPECT_EQ(u.GetMemoryImage(), &img);
    EXPECT_EQ(u.GetDisplayImage(), nullptr);
    SharedImageHandle copy(u);
    EXPECT_EQ(copy.GetImage(), &img);
}

TEST(MemoryImageTest, CreateGraphicsDrawsIntoImage)
{
    auto img = MakeImage(3, 3, 0xFF000000u);
    std::unique_ptr<Graphics> g(img->CreateGraphics());
    g->SetColor(Color(10, 20, 30));
    g->FillRect(1, 1, 1, 1);
    // The filled pixel holds opaque alpha with red 10 (0x0A), green 20 (0x14) and blue 30 (0x1E).
    EXPECT_EQ(Px(*img, 1, 1), 0xFF0A141Eu);
}
