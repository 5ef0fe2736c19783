/*
 * Tests TextureData, which splits an image into texture pieces, and the 3D interface that uploads,
 * reads back and looks up those pieces. Piece sizes and texture sizes are checked against tables
 * under device limits set by LimitsScope. LimitsScope writes the global texture limits and puts
 * the previous values back when it goes out of scope. The upload tests run on Rig3D, a display rig
 * already initialised on the 3D path. They check the chosen texel format, the stored texel, the
 * pixels read back, and when an image's software pixels may be released.
 */
#include "DisplayFixture.h"

#include "engine/display/TextureData.h"

using namespace Kivo;
using qvtest::DisplayRig;
using qvtest::Paint;

namespace {

struct Rig3D : DisplayRig {
    // 3D is chosen before Init, so the 3D interface exists by the time the constructor ends.
    explicit Rig3D(const plat::DisplayConfig& cfg = plat::DisplayConfig{}) : DisplayRig(cfg)
    {
        driver->mIs3D = true;
        EXPECT_EQ(Init(), 0);
    }
};

// Saves and restores the device limits a test changes.
struct LimitsScope {
    // Captured by the member initialiser, which runs before the constructor body overwrites the
    // globals.
    int32_t saved[5] = {gMinTextureWidth, gMinTextureHeight, gMaxTextureWidth, gMaxTextureHeight,
                        gMaxTextureAspectRatio};
    LimitsScope(int32_t minSize, int32_t maxSize, int32_t aspect)
    {
        gMinTextureWidth = gMinTextureHeight = minSize;
        gMaxTextureWidth = gMaxTextureHeight = maxSize;
        gMaxTextureAspectRatio = aspect;
    }
    ~LimitsScope()
    {
        gMinTextureWidth = saved[0];
        gMinTextureHeight = saved[1];
        gMaxTextureWidth = saved[2];
        gMaxTextureHeight = saved[3];
        gMaxTextureAspectRatio = saved[4];
    }
};

} // namespace

TEST(TextureData, PieceSizesAndTextureSizes)
{
    const int table[][2] = {{0, 1},     {1, 1},     {2, 2},     {3, 4},       {64, 64},    {65, 128},  {100, 128},
                            {129, 128}, {192, 256}, {200, 256}, {300, 256},   {400, 128},  {500, 512}, {600, 64},
                            {640, 512}, {700, 128}, {800, 256}, {1000, 1024}, {1023, 1024}};
    // Sizes up to 128 round up to a power of two, while larger ones sometimes come out smaller, as
    // 129 gives 128 and 600 gives 64.
    for (auto& e : table)
        EXPECT_EQ(PieceSizeFor(e[0]), e[1]) << e[0];

    LimitsScope typical(1, 1024, 65536);
    int w = 100, h = 30;
    // 100 × 30 rounds each side up to a power of two, giving 128 × 32.
    GetTextureSize(w, h, true, true, 0);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 32);
    w = 5, h = 900;
    GetTextureSize(w, h, false, true, 2);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    // Square 64 × 64 limits with aspect 1 force this texture to 64 × 64. Scopes unwind in reverse
    // order, restoring first the typical limits and then the originals.
    LimitsScope square(64, 64, 1);
    w = 100, h = 30;
    GetTextureSize(w, h, true, true, 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
}

TEST(TextureData, LayoutOfTypicalImages)
{
    struct Case {
        int w, h;
        uint32_t hints;
        int pieceW, pieceH, cols, rows, lastColW, lastRowH, cornerW, cornerH;
        float maxU, maxV;
    };
    // At 800 × 600, 256-wide pieces make 4 columns, the last 800 − 3 × 256 = 32 wide. 64-high
    // pieces make 10 rows, the last holding 24 lines on a 32-high texture. The totals are 800 /
    // 256 = 3.125 and 600 / 64 = 9.375, and hint 1 puts the whole image on one 1024 × 1024
    // texture.
    const Case cases[] = {
        {800, 600, 0, 256, 64, 4, 10, 32, 32, 32, 32, 3.125f, 9.375f},
        {640, 480, 0, 512, 512, 2, 1, 128, 512, 128, 512, 1.25f, 0.9375f},
        {300, 300, 0, 256, 256, 2, 2, 64, 64, 64, 64, 300 / 256.0f, 300 / 256.0f},
        {64, 64, 0, 64, 64, 1, 1, 64, 64, 64, 64, 1, 1},
        {800, 600, 1, 1024, 1024, 1, 1, 1024, 1024, 1024, 1024, 800 / 1024.0f, 600 / 1024.0f},
    };
    LimitsScope typical(1, 1024, 65536);
    for (const Case& c : cases) {
        MemoryImage img;
        img.ResetToSize(c.w, c.h);
        TextureData td;
        td.mImageFlags = c.hints;
        td.Layout(&img);
        EXPECT_EQ(td.mPieceWidth, c.pieceW) << c.w;
        EXPECT_EQ(td.mPieceHeight, c.pieceH) << c.w;
        EXPECT_EQ(td.mColumns, c.cols);
        EXPECT_EQ(td.mRows, c.rows);
        // Pieces are stored row by row, so index cols − 1 ends the first row and (rows − 1) × cols
        // starts the last one.
        EXPECT_EQ(td.mPieces[size_t(c.cols - 1)].mWidth, c.lastColW);
        EXPECT_EQ(td.mPieces[size_t(c.rows - 1) * c.cols].mHeight, c.lastRowH);
        EXPECT_EQ(td.mPieces.back().mWidth, c.cornerW);
        EXPECT_EQ(td.mPieces.back().mHeight, c.cornerH);
        EXPECT_FLOAT_EQ(td.mMaxTotalU, c.maxU);
        EXPECT_FLOAT_EQ(td.mMaxTotalV, c.maxV);
    }
    // Under 64 × 64 limits, 100 × 30 needs two pieces side by side, and the second is still a full
    // 64 × 64 texture.
    LimitsScope tiny(64, 64, 1);
    MemoryImage img;
    img.ResetToSize(100, 30);
    TextureData td;
    td.Layout(&img);
    EXPECT_EQ(td.mPieces.size(), 2u);
    EXPECT_EQ(td.mPieces[1].mWidth, 64);
    EXPECT_EQ(td.mPieces[1].mHeight, 64);
}

TEST(TextureData, FormatsUploadReadBackAndLookup)
{
    Rig3D rig;
    D3DInterface* d3d = rig.driver->mD3DInterface;
    struct Case {
        uint32_t pixel, hints;
        uint32_t format, texel, back;
    };
    // 565 worked example: 0x80 >> 3 = 16 at bit 11, 0x40 >> 2 = 16 at bit 5 and 0xC0 >> 3 = 24
    // give 0x8218, and those channels have no low bits, so read-back is exact. For 4-4-4-4,
    // 0x80FF8040 keeps the top nibbles as 0x8F84 and reads back with zero low nibbles. A
    // translucent pixel with no hint gets A8R8G8B8.
    const Case cases[] = {
        {0xFF8040C0, 0, kTexR5G6B5, 0x8218, 0xFF8040C0}, // opaque: 16-bit without alpha
        {0xFF8040C0, MemoryImage::HintA8R8G8B8, kTexA8R8G8B8, 0xFF8040C0, 0xFF8040C0},
        {0x80FF8040, 0, kTexA8R8G8B8, 0x80FF8040, 0x80FF8040},
        {0x80FF8040, MemoryImage::HintA4R4G4B4, kTexA4R4G4B4, 0x8F84, 0x80F08040},
    };
    for (const Case& c : cases) {
        MemoryImage img;
        img.ResetToSize(2, 2);
        std::fill_n(img.GetPixelBits(), 4, c.pixel);
        img.MarkBitsChanged();
        img.mD3DFlags = c.hints;
        ASSERT_TRUE(d3d->EnsureTextures(&img));
        ASSERT_NE(img.mD3DData, nullptr);
        EXPECT_EQ(img.mD3DData->mPixelFormat, c.format);
        EXPECT_EQ(img.mD3DData->mPieces[0].mSurface->ReadNative(1, 1), c.texel);
        uint32_t back[4] = {};
        ASSERT_TRUE(d3d->CopyTexturesToBits(&img, back));
        EXPECT_EQ(back[3], c.back);
        // A pixel change makes the record stale until the next draw refreshes it.
        img.MarkBitsChanged();
        EXPECT_FALSE(d3d->CopyTexturesToBits(&img, back));
        EXPECT_TRUE(rig.driver->mD3DInterface->mTexturedImages.count(&img));
    }
    // Each image leaving scope unregisters itself through the host, which removes its textures.
    EXPECT_EQ(rig.driver->mD3DInterface->mTexturedImages.size(), 0u); // dropped with the images
    // 565 read-back keeps the low bits clear.
    MemoryImage opaque;
    opaque.ResetToSize(1, 1);
    opaque.GetPixelBits()[0] = 0xFFFF8040;
    opaque.MarkBitsChanged();
    ASSERT_TRUE(d3d->EnsureTextures(&opaque));
    // 0xFF >> 3 = 31 at bit 11, 0x80 >> 2 = 32 at bit 5 and 0x40 >> 3 = 8 give 0xFC08. Read-back
    // shifts each field up again, so red 31 becomes 0xF8.
    EXPECT_EQ(opaque.mD3DData->mPieces[0].mSurface->ReadNative(0, 0), 0xFC08u);
    uint32_t back = 0;
    ASSERT_TRUE(d3d->CopyTexturesToBits(&opaque, &back));
    EXPECT_EQ(back, 0xFFF88040u);

    // 300 × 300: the piece of column 1 is a 64 × 256 texture whose column 44 repeats column 43.
    MemoryImage big;
    Paint(big, 300, 300, [](int x, int y) { return 0xFF000000u | uint32_t(x) << 8 | uint32_t(y & 0xFF); });
    big.mD3DFlags = MemoryImage::HintA8R8G8B8;
    ASSERT_TRUE(d3d->EnsureTextures(&big));
    const TextureData& td = *big.mD3DData;
    // Column 1 holds x from 256 to 299, which is 44 columns on a 64-wide texture; texture column
    // 43 is x = 299, and the column past the image copies it.
    plat::Surface* piece = td.mPieces[1].mSurface;
    EXPECT_EQ(piece->Width(), 64);
    EXPECT_EQ(piece->Height(), 256);
    EXPECT_EQ(piece->ReadNative(43, 7), 0xFF000000u | 299u << 8 | 7u);
    EXPECT_EQ(piece->ReadNative(44, 7), piece->ReadNative(43, 7));
    int w = 20, h = 5;
    float uL, vT, uR, vB;
    // A 20 × 5 request at (290, 10) lies inside column 1: u runs from 290 − 256 = 34 to 54 over
    // 64, and v from 10 to 15 over 256.
    EXPECT_EQ(td.GetPiece(290, 10, w, h, uL, vT, uR, vB), piece);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 5);
    EXPECT_FLOAT_EQ(uL, 34 / 64.0f);
    EXPECT_FLOAT_EQ(uR, 54 / 64.0f);
    EXPECT_FLOAT_EQ(vT, 10 / 256.0f);
    EXPECT_FLOAT_EQ(vB, 15 / 256.0f);
    w = 20;
    // A request from x = 250 is cut at the piece edge, giving width 256 − 250 = 6 and ending at u
    // = 1.
    EXPECT_EQ(td.GetPiece(250, 0, w, h, uL, vT, uR, vB), td.mPieces[0].mSurface);
    EXPECT_EQ(w, 6);
    EXPECT_FLOAT_EQ(uR, 1.0f);
}

TEST(TextureData, SoftwarePixelsGoOnlyWithAUsableTexture)
{
    Rig3D rig;
    D3DInterface* d3d = rig.driver->mD3DInterface;
    MemoryImage img;
    Paint(img, 4, 4, [](int, int) { return 0xFF00FF00u; });
    // With this set, a usable texture lets the image drop its pixel copy, as the end of the test
    // checks.
    img.mPurgeBits = true;
    // Texture surfaces fail: the record stays unusable and the pixels stay.
    plat::DirectDraw* failing = new plat::DirectDraw([] {
        plat::DisplayConfig c;
        c.failures["CreateSurface:Texture"] = plat::DDERR_OUTOFVIDEOMEMORY;
        return c;
    }());
    // The texture device is swapped for one whose texture surfaces fail, and put back before the
    // failing one is released.
    plat::DirectDraw* saved = d3d->mDD7;
    d3d->mDD7 = failing;
    EXPECT_FALSE(d3d->EnsureTextures(&img));
    EXPECT_NE(img.mBits, nullptr);
    EXPECT_EQ(img.mD3DData->mPixelFormat, 0u);
    // The failed record is dropped, so the next call builds a fresh one on the working device.
    d3d->RemoveImageTextures(&img);
    d3d->mDD7 = saved;
    failing->Release();
    // A usable texture lets them go.
    EXPECT_TRUE(d3d->EnsureTextures(&img));
    EXPECT_EQ(img.mBits, nullptr);
}
