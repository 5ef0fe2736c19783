/*
 * Turns a software image into a grid of 3D textures and reads them back. Refresh rebuilds only
 * when the image's size, change count or hints differ from the record. Build picks a texel format,
 * lays the grid out again through Layout and GetTextureSize when anything but the pixels changed,
 * creates one surface per piece and uploads each piece's part of the image. GetPiece maps an image
 * point to its piece and texture coordinates, and CopyToBits converts all pieces back to ARGB
 * words.
 */
#include "engine/display/TextureData.h"

#include "engine/display/D3DInterface.h"
#include "engine/graphics/MemoryImage.h"
#include "platform/raster3d/Device3D.h"
#include "platform/surface/DirectDraw.h"

#include <algorithm>

namespace Kivo {

using namespace plat;

namespace {

bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

int NextPowerOfTwo(int v)
{
    int c = 1;
    while (c < v)
        c <<= 1;
    return c;
}

uint32_t BytesPerTexel(uint32_t format)
{
    return format == kTexA8R8G8B8 ? 4 : format == kTexPalette8 ? 1 : 2;
}

uint32_t ToTexel(uint32_t c, uint32_t format)
{
    switch (format) {
    // Keeps the top four bits of each 8-bit channel of ARGB c.
    case kTexA4R4G4B4: return (c >> 16 & 0xF000) | (c >> 12 & 0x0F00) | (c >> 8 & 0x00F0) | (c >> 4 & 0x000F);
    // Keeps the top five, six and five bits of red, green and blue; alpha is dropped.
    case kTexR5G6B5: return (c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F);
    default: return c;
    }
}

uint32_t FromTexel(uint32_t t, uint32_t format, const uint32_t* palette)
{
    switch (format) {
    case kTexA4R4G4B4:
        // Each field goes back to the top of its channel with zero low bits, so a white 0xFFFF
        // reads back as 0xF0F0F0F0.
        return ((t >> 12) & 0xF) << 28 | ((t >> 8) & 0xF) << 20 | ((t >> 4) & 0xF) << 12 | (t & 0xF) << 4;
    case kTexR5G6B5: return 0xFF000000 | ((t >> 11) & 0x1F) << 19 | ((t >> 5) & 0x3F) << 10 | (t & 0x1F) << 3;
    case kTexPalette8: return palette[t & 0xFF];
    default: return t;
    }
}

// Copies the image part at (x, y) into the piece, repeating the last column and row once where
// the image ends inside the texture.
void Upload(D3DInterface* d3d, MemoryImage* image, Surface* surface, int x, int y, int texW, int texH, uint32_t format)
{
    SurfaceDesc d;
    // A true result from CheckResult ends here, before anything is written or unlocked.
    if (d3d->CheckResult(surface->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY), "Lock Texture"))
        return;
    // Clipped to the image, so the last column or row may copy less than the piece holds.
    const int cols = std::min(texW, image->GetWidth() - x), rows = std::min(texH, image->GetHeight() - y);
    const uint32_t bpt = BytesPerTexel(format);
    uint8_t* base = static_cast<uint8_t*>(d.surface);
    if (cols > 0 && rows > 0) {
        const bool palette = image->HasPaletteForm();
        const uint32_t* bits = palette ? nullptr : image->GetPixelBits();
        for (int r = 0; r < rows; ++r) {
            uint8_t* row = base + size_t(r) * d.pitch;
            for (int c = 0; c < cols; ++c) {
                size_t i = size_t(y + r) * image->GetWidth() + size_t(x + c);
                uint32_t texel = format == kTexPalette8 ? image->mColorIndices[i]
                    : palette                           ? ToTexel(image->mColorTable[image->mColorIndices[i]], format)
                                                        : ToTexel(bits[i], format);
                StorePixel(row + size_t(c) * bpt, bpt, texel);
            }
            // Only the single texel column past the image's edge gets the edge copy; the last row
            // is copied whole below.
            if (cols < texW)
                std::copy_n(row + size_t(cols - 1) * bpt, bpt, row + size_t(cols) * bpt);
        }
        if (rows < texH)
            std::copy_n(base + size_t(rows - 1) * d.pitch, size_t(d.pitch), base + size_t(rows) * d.pitch);
    }
    d3d->CheckResult(surface->Unlock(), "Texture Unlock");
}

} // namespace

int PieceSizeFor(int size)
{
    // Built once, by the static initializer on the first call.
    static int table[1024];
    static bool built = [] {
        for (int i = 0; i < 1024; ++i) {
            int c = NextPowerOfTwo(std::max(i, 1));
            // A power of two that overshoots i by at most 64 is used whole: 200 gives 256.
            if (c - i <= 64) {
                table[i] = c;
                continue;
            }
            int d = c / 2;
            // Otherwise d is halved until i % d is under 64 or a power of two: 400 stops at 128
            // (16 left), 384 at 256 (128 left), 300 at 256 (44 left).
            while (d > 1 && i % d >= 64 && !IsPowerOfTwo(i % d))
                d /= 2;
            table[i] = d;
        }
        return true;
    }();
    (void)built;
    return table[std::clamp(size, 0, 1023)];
}

void GetTextureSize(int& width, int& height, bool powerOfTwo, bool applyLimits, uint32_t hints)
{
    // Bit 2 fixes 64 by 64, skipping the minimum and aspect rules.
    if (hints & 2) {
        width = height = 64;
        return;
    }
    if (applyLimits) {
        // HintMinSubdivide or powerOfTwo forces the next power of two; otherwise the table size is
        // used, and Layout gives its leftover a smaller last piece.
        if (!powerOfTwo && !(hints & MemoryImage::HintMinSubdivide)) {
            width = width >= gMaxTextureWidth ? gMaxTextureWidth : PieceSizeFor(width);
            height = height >= gMaxTextureHeight ? gMaxTextureHeight : PieceSizeFor(height);
        } else {
            width = width >= gMaxTextureWidth ? gMaxTextureWidth : NextPowerOfTwo(std::max(width, 1));
            height = height >= gMaxTextureHeight ? gMaxTextureHeight : NextPowerOfTwo(std::max(height, 1));
        }
    }
    width = std::max(width, gMinTextureWidth);
    height = std::max(height, gMinTextureHeight);
    const int64_t aspect = gMaxTextureAspectRatio;
    // Doubles the shorter side until the ratio fits: with a limit of 8, 512 by 16 becomes 512 by
    // 64. The 64-bit product cannot overflow.
    if (height < width)
        while (aspect * height < width)
            height *= 2;
    else if (width < height)
        while (aspect * width < height)
            width *= 2;
}

void TextureData::Layout(MemoryImage* image)
{
    const int W = image->GetWidth(), H = image->GetHeight();
    int pw = W, ph = H;
    GetTextureSize(pw, ph, false, true, mImageFlags);
    mPieceWidth = pw;
    mPieceHeight = ph;
    int lastColW = pw, lastColH = ph, lastRowW = pw, lastRowH = ph;
    // A leftover gets its own power-of-two piece: 300 wide with 256-wide pieces leaves 44, rounded
    // to 64 before the minimum and aspect rules.
    if (W % pw > 0) {
        lastColW = W % pw;
        lastColH = ph;
        GetTextureSize(lastColW, lastColH, true, true, mImageFlags);
    }
    if (H % ph > 0) {
        lastRowW = pw;
        lastRowH = H % ph;
        GetTextureSize(lastRowW, lastRowH, true, true, mImageFlags);
    }
    int cornerW = lastColW, cornerH = lastRowH;
    GetTextureSize(cornerW, cornerH, true, true, mImageFlags);
    mColumns = (W + pw - 1) / pw;
    mRows = (H + ph - 1) / ph;
    // Main size everywhere, then the last column, then the last row, then the corner, so the
    // corner keeps its own size.
    mPieces.assign(size_t(mColumns) * mRows, TexturePiece{nullptr, pw, ph});
    if (mColumns > 0 && mRows > 0) {
        for (int r = 0; r < mRows; ++r)
            mPieces[size_t(r) * mColumns + mColumns - 1] = TexturePiece{nullptr, lastColW, lastColH};
        for (int c = 0; c < mColumns; ++c)
            mPieces[size_t(mRows - 1) * mColumns + c] = TexturePiece{nullptr, lastRowW, lastRowH};
        mPieces.back() = TexturePiece{nullptr, cornerW, cornerH};
    }
    // Image extent in piece units: 300 / 256 is about 1.17.
    mMaxTotalU = float(W) / float(pw);
    mMaxTotalV = float(H) / float(ph);
}

void TextureData::ReleaseTextures()
{
    for (TexturePiece& p : mPieces)
        SafeRelease(p.mSurface);
    mPieces.clear();
    mTexMem = 0;
    SafeRelease(mPalette);
}

void TextureData::Refresh(MemoryImage* image, D3DInterface* d3d, DirectDraw* dd)
{
    // A zero format means never built or a failed creation, so the build is retried.
    if (mPixelFormat == 0 || mWidth != image->GetWidth() || mHeight != image->GetHeight() ||
        mBitsChangedCount != image->mBitsChangedCount || mImageFlags != image->mD3DFlags)
        Build(image, d3d, dd);
}

void TextureData::Build(MemoryImage* image, D3DInterface* d3d, DirectDraw* dd)
{
    image->FreeSoftwareCaches();
    // Must precede the format test, which reads mHasAlpha and mHasTrans.
    image->UpdateAlphaFlags();
    const uint32_t hints = image->mD3DFlags;
    uint32_t format = kTexA8R8G8B8;
    if (!image->mHasAlpha && !image->mHasTrans && (gTextureFormats & kTexR5G6B5) &&
        !(hints & MemoryImage::HintA8R8G8B8))
        format = kTexR5G6B5;
    Palette* palette = nullptr;
    if (image->HasPaletteForm() && (gTextureFormats & kTexPalette8)) {
        PaletteEntry entries[256];
        for (int i = 0; i < 256; ++i) {
            uint32_t c = image->mColorTable[i];
            entries[i] = PaletteEntry{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
        }
        if (dd && Succeeded(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA, entries, &palette)))
            format = kTexPalette8;
        else
            gTextureFormats &= ~uint32_t(kTexPalette8);
    }
    if (format == kTexA8R8G8B8) {
        if (hints & MemoryImage::HintA4R4G4B4) {
            // A4R4G4B4 is taken with its hint when offered or when A8R8G8B8 is not; without the
            // hint, only when A8R8G8B8 is not offered.
            if ((gTextureFormats & kTexA4R4G4B4) || !(gTextureFormats & kTexA8R8G8B8))
                format = kTexA4R4G4B4;
        } else if (!(gTextureFormats & kTexA8R8G8B8)) {
            format = kTexA4R4G4B4;
        }
    }
    bool make = false;
    // When anything but the pixels changed, or there are no surfaces, the pieces are released,
    // laid out and created; otherwise the surfaces are refilled in place.
    if (mWidth != image->GetWidth() || mHeight != image->GetHeight() || mPixelFormat != format ||
        mImageFlags != hints || mPieces.empty() || mPieces[0].mSurface == nullptr) {
        ReleaseTextures();
        mPixelFormat = format;
        mImageFlags = hints;
        Layout(image);
        make = true;
    }
    if (mPalette != palette) {
        SafeRelease(mPalette);
        mPalette = palette;
    }
    // Adds 256 four-byte entries each time Build made a palette.
    if (palette)
        mTexMem += 1024;
    const uint32_t bpt = BytesPerTexel(format);
    for (int r = 0; r < mRows; ++r)
        for (int c = 0; c < mColumns; ++c) {
            TexturePiece& p = mPieces[size_t(r) * mColumns + c];
            if (make) {
                p.mSurface = d3d->CreatePieceSurface(dd, p.mWidth, p.mHeight, format);
                // Pieces made so far stay listed; the format mismatch on the retry releases them.
                if (!p.mSurface) {
                    mPixelFormat = 0; // unusable until the next refresh tries again
                    return;
                }
                if (mPalette)
                    p.mSurface->SetPalette(mPalette);
                mTexMem += int32_t(uint32_t(p.mWidth) * bpt * uint32_t(p.mHeight));
            }
            Upload(d3d, image, p.mSurface, c * mPieceWidth, r * mPieceHeight, p.mWidth, p.mHeight, format);
        }
    // Recorded last, so a failed creation leaves the record out of date.
    mWidth = image->GetWidth();
    mHeight = image->GetHeight();
    mBitsChangedCount = image->mBitsChangedCount;
}

Surface* TextureData::GetPiece(int x, int y, int& width, int& height, float& uLeft, float& vTop, float& uRight,
                               float& vBottom) const
{
    if (mPieces.empty() || x < 0 || y < 0)
        return nullptr;
    const size_t index = size_t(y / mPieceHeight) * mColumns + size_t(x / mPieceWidth);
    if (index >= mPieces.size())
        return nullptr;
    const TexturePiece& p = mPieces[index];
    const int px = x % mPieceWidth, py = y % mPieceHeight;
    // Example: 256-wide pieces, a 64-wide last column, x = 300, width 100: px 44, right 64, width
    // 20, u from 0.6875 to 1.
    const int right = std::min(px + width, p.mWidth), bottom = std::min(py + height, p.mHeight);
    width = right - px;
    height = bottom - py;
    uLeft = float(px) / float(p.mWidth);
    vTop = float(py) / float(p.mHeight);
    uRight = float(right) / float(p.mWidth);
    vBottom = float(bottom) / float(p.mHeight);
    return p.mSurface;
}

bool TextureData::CopyToBits(D3DInterface* d3d, uint32_t* bits, int imageWidth, int imageHeight) const
{
    uint32_t palette[256] = {};
    // Palette entries go back to ARGB with flags as alpha; without a palette every index reads as
    // 0.
    if (mPixelFormat == kTexPalette8 && mPalette) {
        PaletteEntry entries[256];
        mPalette->GetEntries(0, 256, entries);
        for (int i = 0; i < 256; ++i)
            palette[i] = uint32_t(entries[i].flags) << 24 | uint32_t(entries[i].red) << 16 |
                uint32_t(entries[i].green) << 8 | entries[i].blue;
    }
    const uint32_t bpt = BytesPerTexel(mPixelFormat);
    for (int r = 0; r < mRows; ++r)
        for (int c = 0; c < mColumns; ++c) {
            const TexturePiece& p = mPieces[size_t(r) * mColumns + c];
            // Returns false at the first missing surface or failed lock, with the earlier pieces
            // already in bits.
            if (!p.mSurface)
                return false;
            SurfaceDesc d;
            if (d3d->CheckResult(p.mSurface->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY), "Lock Texture"))
                return false;
            const int cols = std::min(p.mWidth, imageWidth - c * mPieceWidth);
            const int rows = std::min(p.mHeight, imageHeight - r * mPieceHeight);
            for (int y = 0; y < rows; ++y) {
                const uint8_t* row = static_cast<const uint8_t*>(d.surface) + size_t(y) * d.pitch;
                uint32_t* out = bits + size_t(r * mPieceHeight + y) * imageWidth + size_t(c) * mPieceWidth;
                for (int x = 0; x < cols; ++x)
                    out[x] = FromTexel(LoadPixel(row + size_t(x) * bpt, bpt), mPixelFormat, palette);
            }
            d3d->CheckResult(p.mSurface->Unlock(), "Texture Unlock");
        }
    return true;
}

} // namespace Kivo
