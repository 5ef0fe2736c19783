/*
 * Keeps a software image's pixels in one or more forms: 32-bit ARGB bits ending in a guard word, a
 * palette form of table and indices, and premultiplied native-format data. Run-length tables for
 * alpha class and additive colour are derived and cached from whichever form exists. Each getter
 * builds its form lazily from the others and caches it. MarkBitsChanged drops the derived caches
 * after a pixel edit. The image registers with its host on construction and unregisters on
 * destruction.
 */
#include "engine/graphics/MemoryImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageHost.h"

namespace Kivo {

namespace {

// Negative or zero sizes count 0 pixels. The product is taken in size_t so large images do not
// overflow int.
size_t PixelCount(const Image& image)
{
    if (image.mWidth <= 0 || image.mHeight <= 0)
        return 0;
    return size_t(image.mWidth) * size_t(image.mHeight);
}

// One word past the pixels holds kGuardWord; a count of 0 still allocates that word.
uint32_t* NewPixelArray(size_t count)
{
    uint32_t* bits = new uint32_t[count + 1];
    bits[count] = MemoryImage::kGuardWord;
    return bits;
}

// A null source stays null, so caches the original lacks stay absent in the copy.
template <typename T> T* CopyArray(const T* from, size_t count)
{
    if (!from)
        return nullptr;
    T* to = new T[count];
    if (count)
        std::memcpy(to, from, count * sizeof(T));
    return to;
}

// Per row, the remaining length of each pixel's run of one class, capped at 255.
template <typename ClassOf> void BuildRuns(uint8_t* runs, int width, int height, ClassOf classOf)
{
    // Scans each row right to left so each entry knows the run ahead of it: the classes 0, 0, 1
    // give the runs 2, 1, 1.
    for (int y = 0; y < height; ++y) {
        uint8_t* row = runs + size_t(y) * size_t(width);
        int count = 0;
        int next = -1;
        for (int x = width - 1; x >= 0; --x) {
            int c = classOf(size_t(y) * size_t(width) + size_t(x));
            count = (c == next) ? count + 1 : 1;
            next = c;
            row[x] = uint8_t(std::min(count, 255));
        }
    }
}

// Class 0 is fully transparent, 1 is fully opaque and 2 is partial.
int AlphaClass(uint32_t a)
{
    return a == 0 ? 0 : (a == 255 ? 1 : 2);
}

} // namespace

// The host may be null, and the image then stands alone.
MemoryImage::MemoryImage() : MemoryImage(ImageHost::GetGlobal()) { }

MemoryImage::MemoryImage(ImageHost* host) : mHost(host)
{
    if (mHost)
        mHost->RegisterMemoryImage(this);
}

// Pixel bits are copied when the other image has them. Otherwise they are rebuilt from its native
// data or texture, unless it has a palette form, which is copied instead.
MemoryImage::MemoryImage(const MemoryImage& other)
    : Image(other), mBitsChangedCount(other.mBitsChangedCount), mD3DFlags(other.mD3DFlags),
      mForcedMode(other.mForcedMode), mHasTrans(other.mHasTrans), mHasAlpha(other.mHasAlpha),
      mIsVolatile(other.mIsVolatile), mPurgeBits(other.mPurgeBits), mWantPal(other.mWantPal),
      mBitsChanged(other.mBitsChanged), mHost(other.mHost)
{
    size_t count = PixelCount(other);
    if (other.mBits) {
        mBits = NewPixelArray(count);
        std::memcpy(mBits, other.mBits, count * 4);
    } else if (!other.HasPaletteForm()) {
        mBits = NewPixelArray(count);
        const_cast<MemoryImage&>(other).RebuildPixels(mBits);
    }
    mColorTable = CopyArray(other.mColorTable, 256);
    mColorIndices = CopyArray(other.mColorIndices, count);
    // In palette form the native data has one entry per table colour (256); otherwise it has one
    // per pixel.
    mNativeAlphaData = CopyArray(other.mNativeAlphaData, other.HasPaletteForm() ? 256 : count);
    mRLAlphaData = CopyArray(other.mRLAlphaData, count);
    mRLAdditiveData = CopyArray(other.mRLAdditiveData, count);
    if (mHost)
        mHost->RegisterMemoryImage(this);
}

// The host is told first so that it drops the image's textures before the arrays go.
MemoryImage::~MemoryImage()
{
    if (mHost)
        mHost->UnregisterMemoryImage(this);
    delete[] mBits;
    FreeCaches();
    FreePalette();
}

Graphics* MemoryImage::CreateGraphics()
{
    return new Graphics(this);
}

// Without a host, or before the host has a display, the default 32-bit format is used.
const NativeDisplay& MemoryImage::DisplayFormat() const
{
    const NativeDisplay* d = mHost ? mHost->GetNativeDisplay() : nullptr;
    return d ? *d : NativeDisplay::Default32();
}

void MemoryImage::FreePalette()
{
    delete[] mColorTable;
    mColorTable = nullptr;
    delete[] mColorIndices;
    mColorIndices = nullptr;
}

void MemoryImage::FreeCaches()
{
    delete[] mNativeAlphaData;
    mNativeAlphaData = nullptr;
    delete[] mRLAlphaData;
    mRLAlphaData = nullptr;
    delete[] mRLAdditiveData;
    mRLAdditiveData = nullptr;
}

// Sources are tried in order: palette, native data, host texture, and otherwise transparent black.
// Writes the pixels only, not the guard word.
void MemoryImage::RebuildPixels(uint32_t* out)
{
    size_t count = PixelCount(*this);
    if (HasPaletteForm()) {
        for (size_t i = 0; i < count; ++i)
            out[i] = mColorTable[mColorIndices[i]];
        return;
    }
    if (mNativeAlphaData) {
        const NativeDisplay& d = DisplayFormat();
        // Undoes the premultiplication. For an 8-bit red at shift 16, alpha 127 and red 200:
        // stored 100 becomes 100*256/128 = 200. At alpha 0 every channel comes back as 0.
        auto back = [](uint32_t t, uint32_t a, uint32_t mask, uint32_t shift, uint32_t bits) -> uint32_t {
            return ((((t & mask) << 8) / (a + 1)) & mask) << 8 >> (shift + bits);
        };
        for (size_t i = 0; i < count; ++i) {
            uint32_t t = mNativeAlphaData[i];
            uint32_t a = t >> 24;
            uint32_t r = back(t, a, uint32_t(d.mRedMask), uint32_t(d.mRedShift), uint32_t(d.mRedBits));
            uint32_t g = back(t, a, uint32_t(d.mGreenMask), uint32_t(d.mGreenShift), uint32_t(d.mGreenBits));
            uint32_t b = back(t, a, uint32_t(d.mBlueMask), uint32_t(d.mBlueShift), uint32_t(d.mBlueBits));
            out[i] = (a << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
        }
        return;
    }
    // A false result from the host falls through to the zero fill.
    if (mD3DData && mHost && mHost->CopyTextureBits(this, out))
        return;
    std::fill(out, out + count, 0u);
}

// Once bits exist they are the source, so a palette form is dropped along with its 256-entry
// native data, whose layout no longer matches per-pixel reads.
uint32_t* MemoryImage::GetPixelBits()
{
    if (mBits)
        return mBits;
    size_t count = PixelCount(*this);
    uint32_t* bits = NewPixelArray(count);
    bool palette = HasPaletteForm();
    RebuildPixels(bits);
    mBits = bits;
    if (palette) {
        FreePalette();
        delete[] mNativeAlphaData;
        mNativeAlphaData = nullptr;
    }
    return mBits;
}

// Each channel is multiplied by (alpha+1)/256 and moved into the display's mask; alpha keeps the
// top byte. In palette form only the 256 table entries are converted. The flags are refreshed
// first so that they match the current pixels.
uint32_t* MemoryImage::GetNativeAlphaBits(const NativeDisplay* display)
{
    if (mNativeAlphaData)
        return mNativeAlphaData;
    UpdateAlphaFlags();
    const NativeDisplay& d = display ? *display : DisplayFormat();
    bool palette = HasPaletteForm();
    const uint32_t* from = palette ? mColorTable : GetPixelBits();
    size_t count = palette ? 256 : PixelCount(*this);
    uint32_t* native = new uint32_t[count ? count : 1];
    uint32_t rm = uint32_t(d.mRedMask), gm = uint32_t(d.mGreenMask), bm = uint32_t(d.mBlueMask);
    // Each shift keeps the top bits of the 8-bit channel: for a 5-bit red it is 19, so 0xFF0000
    // becomes 0x1F.
    uint32_t rDown = uint32_t(24 - d.mRedBits), gDown = uint32_t(16 - d.mGreenBits), bDown = uint32_t(8 - d.mBlueBits);
    for (size_t i = 0; i < count; ++i) {
        uint32_t s = from[i];
        uint32_t a = s >> 24;
        uint32_t h = a + 1;
        uint32_t b = (((s & 0xFF) * h >> 8) >> bDown << d.mBlueShift) & bm;
        uint32_t r = (((s & 0xFF0000) * h >> 8) >> rDown << d.mRedShift) & rm;
        uint32_t g = (((s & 0xFF00) * h >> 8) >> gDown << d.mGreenShift) & gm;
        native[i] = r | g | b | (a << 24);
    }
    mNativeAlphaData = native;
    return mNativeAlphaData;
}

// Prefers the palette, then native data when no bits exist (to avoid rebuilding bits), then the
// bits. Premultiplying leaves alpha unchanged, so the native top byte classifies the same.
uint8_t* MemoryImage::GetRLAlphaRuns()
{
    UpdateAlphaFlags();
    if (mRLAlphaData)
        return mRLAlphaData;
    int w = std::max(mWidth, 0), h = std::max(mHeight, 0);
    uint8_t* runs = new uint8_t[PixelCount(*this) + 1];
    if (HasPaletteForm()) {
        const uint32_t* table = mColorTable;
        const uint8_t* idx = mColorIndices;
        BuildRuns(runs, w, h, [&](size_t i) { return AlphaClass(table[idx[i]] >> 24); });
    } else if (mNativeAlphaData && !mBits) {
        const uint32_t* native = mNativeAlphaData;
        BuildRuns(runs, w, h, [&](size_t i) { return AlphaClass(native[i] >> 24); });
    } else {
        const uint32_t* bits = GetPixelBits();
        BuildRuns(runs, w, h, [&](size_t i) { return AlphaClass(bits[i] >> 24); });
    }
    mRLAlphaData = runs;
    return mRLAlphaData;
}

// Class 1 marks pixels whose premultiplied colour is nonzero; class-0 runs add nothing in an
// additive draw.
uint8_t* MemoryImage::GetRLAdditiveRuns(const NativeDisplay* display)
{
    if (mRLAdditiveData)
        return mRLAdditiveData;
    int w = std::max(mWidth, 0), h = std::max(mHeight, 0);
    const uint32_t* native = GetNativeAlphaBits(display);
    uint8_t* runs = new uint8_t[PixelCount(*this) + 1];
    if (HasPaletteForm()) {
        const uint8_t* idx = mColorIndices;
        BuildRuns(runs, w, h, [&](size_t i) { return (native[idx[i]] & 0xFFFFFF) ? 1 : 0; });
    } else {
        BuildRuns(runs, w, h, [&](size_t i) { return (native[i] & 0xFFFFFF) ? 1 : 0; });
    }
    mRLAdditiveData = runs;
    return mRLAdditiveData;
}

// mPurgeBits is set so that ApplyStorageFlags repeats the release later. When the 3D path draws,
// bits and palette are freed only if texture data already holds the pixels.
void MemoryImage::ReleaseSoftwareBits()
{
    mPurgeBits = true;
    if (mHost && mHost->IsDrawingWith3D()) {
        if (!mD3DData)
            return;
        delete[] mBits;
        mBits = nullptr;
        FreePalette();
        return;
    }
    // Native data is built first so that it remains a pixel source once the bits are deleted.
    if (!mBits && !HasPaletteForm())
        return;
    GetNativeAlphaBits(nullptr);
    delete[] mBits;
    mBits = nullptr;
}

// When native data is the only pixel source, the bits are rebuilt first so that freeing the caches
// loses no pixels.
void MemoryImage::FreeSoftwareCaches()
{
    if (!mBits && !HasPaletteForm())
        GetPixelBits();
    FreeCaches();
}

void MemoryImage::FreeTextureData()
{
    if (mHost)
        mHost->RemoveImageTextures(this);
}

void MemoryImage::FreeAllCaches()
{
    FreeSoftwareCaches();
    FreeTextureData();
}

// Palettizing comes first; releasing the bits first would make MakePalletized rebuild them from
// native data.
void MemoryImage::ApplyStorageFlags()
{
    if (mWantPal)
        MakePalletized();
    if (mPurgeBits)
        ReleaseSoftwareBits();
}

// The caches are derived from the old pixels, so they go; the alpha flags are rescanned lazily.
void MemoryImage::MarkBitsChanged()
{
    ++mBitsChangedCount;
    mBitsChanged = true;
    FreeCaches();
}

// With neither bits nor palette the image is assumed to have transparency but no partial alpha.
// Forced flags are never rescanned.
void MemoryImage::UpdateAlphaFlags()
{
    if (!mBitsChanged || mForcedMode)
        return;
    mHasAlpha = false;
    auto scan = [this](const uint32_t* colors, size_t count) {
        mHasTrans = false;
        for (size_t i = 0; i < count; ++i) {
            uint32_t a = colors[i] >> 24;
            if (a == 0)
                mHasTrans = true;
            else if (a != 255)
                mHasAlpha = true;
            // Nothing more to learn: loading a saved board rescans every picture it rebuilds.
            if (mHasTrans && mHasAlpha)
                break;
        }
    };
    if (mBits)
        scan(mBits, PixelCount(*this));
    else if (HasPaletteForm())
        scan(mColorTable, 256);
    else
        mHasTrans = true;
    mBitsChanged = false;
}

// The alpha runs are kept, while the additive runs go with the native data they were built from.
void MemoryImage::FreeNativeCaches()
{
    if (!mBits && !HasPaletteForm())
        GetPixelBits();
    delete[] mNativeAlphaData;
    mNativeAlphaData = nullptr;
    delete[] mRLAdditiveData;
    mRLAdditiveData = nullptr;
}

// GetPixelBits ensures that an array exists; zero is transparent black.
void MemoryImage::ClearBits()
{
    uint32_t* bits = GetPixelBits();
    std::fill(bits, bits + PixelCount(*this), 0u);
    MarkBitsChanged();
}

// Example: AssignBits(nullptr, 4, 2, false) on an empty image allocates 9 words, zeroes 8 and
// places the guard at index 8. With commit set, the flags are scanned now rather than on next use.
void MemoryImage::AssignBits(const uint32_t* bits, int width, int height, bool commit)
{
    if (bits && bits == mBits)
        return;
    FreePalette();
    width = std::max(width, 0);
    height = std::max(height, 0);
    // A missing array is allocated even when the size matches (after a release or a resize).
    if (width != mWidth || height != mHeight || !mBits) {
        delete[] mBits;
        mBits = nullptr;
        mWidth = width;
        mHeight = height;
        mBits = NewPixelArray(PixelCount(*this));
    }
    size_t count = PixelCount(*this);
    if (bits)
        std::memcpy(mBits, bits, count * 4);
    else
        std::fill(mBits, mBits + count, 0u);
    mBits[count] = kGuardWord;
    MarkBitsChanged();
    if (commit)
        UpdateAlphaFlags();
}

// No array is allocated; both flags become true until a rescan. A palette of the same size is kept
// so that pixels can still be rebuilt from it.
void MemoryImage::ResetToSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    delete[] mBits;
    mBits = nullptr;
    // A palette form made for another size cannot be expanded any more.
    if (width != mWidth || height != mHeight)
        FreePalette();
    mWidth = width;
    mHeight = height;
    mHasTrans = true;
    mHasAlpha = true;
    MarkBitsChanged();
}

// Nothing in this class clears mForcedMode, so the flags stay fixed.
void MemoryImage::ForceTransAlphaFlags(bool hasTrans, bool hasAlpha)
{
    mHasTrans = hasTrans;
    mHasAlpha = hasAlpha;
    mForcedMode = true;
}

void MemoryImage::SetVolatileFlag(bool isVolatile)
{
    mIsVolatile = isVolatile;
}

// A failed build (more than 256 colours) keeps the bits and clears mWantPal, so ApplyStorageFlags
// stops retrying. On success the bits and the per-pixel native data go.
bool MemoryImage::MakePalletized()
{
    UpdateAlphaFlags();
    if (HasPaletteForm())
        return true;
    uint32_t* bits = GetPixelBits();
    size_t count = PixelCount(*this);
    mColorIndices = new uint8_t[count ? count : 1];
    mColorTable = new uint32_t[256]();
    bool ok = BuildExactPalette(bits, std::max(mWidth, 0), std::max(mHeight, 0), mColorIndices, mColorTable);
    if (ok) {
        delete[] mBits;
        mBits = nullptr;
        delete[] mNativeAlphaData;
        mNativeAlphaData = nullptr;
    } else {
        FreePalette();
    }
    mWantPal = ok;
    return ok;
}

// The palette is exact, with no quantising. Indices follow first appearance, and the vector stays
// sorted by colour for binary search. A 257th distinct colour returns false and leaves the outputs
// partly written. An empty image returns true.
bool BuildExactPalette(const uint32_t* pixels, int width, int height, uint8_t* indices, uint32_t* palette)
{
    struct Seen {
        uint32_t color;
        uint8_t index;
    };
    std::vector<Seen> sorted;
    sorted.reserve(256);
    size_t count = (width > 0 && height > 0) ? size_t(width) * size_t(height) : 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = pixels[i];
        auto it =
            std::lower_bound(sorted.begin(), sorted.end(), c, [](const Seen& s, uint32_t v) { return s.color < v; });
        if (it != sorted.end() && it->color == c) {
            indices[i] = it->index;
            continue;
        }
        if (sorted.size() == 256)
            return false;
        uint8_t index = uint8_t(sorted.size());
        palette[index] = c;
        sorted.insert(it, Seen{c, index});
        indices[i] = index;
    }
    return true;
}

} // namespace Kivo
