// Loading one entry of the resource manager: an image with its alpha files and storage
// wishes, a sound into a free sound id, or a font.
#include "engine/resources/ResourceManager.h"

#include "engine/core/SystemInfo.h"
#include "engine/graphics/ImageFont.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/SysFont.h"
#include "engine/resources/ImageLib.h"
#include "engine/resources/ResourceHost.h"
#include "engine/sound/SoundManager.h"

#include <memory>

namespace Kivo {
namespace {

// "Failed to load image: PATH", followed by why when a picture was refused for what its
// headers declare.
std::string FailedImage(const std::string& path, const std::string& refusal)
{
    // Example: path "a.png" with refusal text R gives "Failed to load image: a.png. R"; an empty
    // refusal adds nothing after the path.
    return "Failed to load image: " + path + (refusal.empty() ? std::string() : ". " + refusal);
}

} // namespace

bool ResourceManager::LoadImageEntry(ImageRes* res)
{
    ResourceHost* host = Host();
    if (!host)
        return Fail("Failed to load image: " + res->mPath);
    bool created = false;
    // AlphaOnlyColour is set to the entry's colour only around the acquire call and put back to
    // 0xFFFFFF right after, so later loads see that value again.
    ImageLib::AlphaOnlyColour = res->mAlphaColor;
    // created comes back true when this call made the image rather than finding one already
    // shared.
    SharedImageHandle handle = host->AcquireSharedImage(res->mPath, res->mVariant, &created);
    ImageLib::AlphaOnlyColour = 0xFFFFFF;
    MemoryImage* image = handle.GetMemoryImage();
    if (!image)
        return Fail(FailedImage(res->mPath, handle.GetRefusal()));

    // The alpha files go only into the image this entry created; a shared one has them already.
    if (created) {
        if (!res->mAlphaImage.empty() && !ApplyAlphaImage(res, image))
            return false;
        if (!res->mAlphaGridImage.empty() && !ApplyAlphaGridImage(res, image))
            return false;
    }

    // Alpha flags are refreshed after the alpha files may have rewritten the pixel bits.
    image->UpdateAlphaFlags();
    image->mPurgeBits = res->mPurgeBits;
    if (res->mDDSurface) {
        image->UpdateAlphaFlags();
        // Only an image without alpha is handed to the host for a display surface; its purge flag
        // is then forced on, so its software bits are released below.
        if (!image->mHasAlpha) {
            host->WantDisplaySurface(image);
            image->mPurgeBits = true;
        }
    }
    // When the host already holds a display surface for the image, palettizing is deferred through
    // mWantPal; otherwise it happens now on the pixel bits.
    if (res->mPalletize) {
        if (host->HasDisplaySurface(image))
            image->mWantPal = true;
        else
            image->MakePalletized();
    }
    if (res->mMinimizeSubdivisions)
        image->mD3DFlags |= MemoryImage::HintMinSubdivide;
    if (res->mA4R4G4B4)
        image->mD3DFlags |= MemoryImage::HintA4R4G4B4;
    if (res->mA8R8G8B8)
        image->mD3DFlags |= MemoryImage::HintA8R8G8B8;
    // The image gets its own copy of the animation info, and only when the entry declares an
    // animation type.
    if (res->mAnimInfo.mType != CelAnimation::None)
        image->mAnimInfo = std::make_unique<CelAnimation>(res->mAnimInfo);
    image->mNumRows = res->mRows;
    image->mNumCols = res->mCols;
    // Releasing comes last, after every step that reads or rewrites the pixels.
    if (image->mPurgeBits)
        image->ReleaseSoftwareBits();

    {
        // The handle is stored under mLock, as the sound and font results are, before the loaded
        // hook runs.
        ScopedLock lock(mLock);
        res->mImage = handle;
    }
    EntryLoadedHook(res);
    return true;
}

bool ResourceManager::ApplyAlphaImage(ImageRes* res, MemoryImage* image)
{
    std::string refusal;
    std::unique_ptr<ImageLib::Image> alpha(ImageLib::LoadImageFile(res->mAlphaImage, true, &refusal));
    if (!alpha)
        return Fail(FailedImage(res->mAlphaImage, refusal));
    // Pixels are paired by index, so both sizes must match exactly.
    if (alpha->mWidth != image->mWidth || alpha->mHeight != image->mHeight)
        return Fail("AlphaImage size mismatch between " + res->mPath + " and " + res->mAlphaImage);
    uint32_t* bits = image->GetPixelBits();
    if (!bits)
        return Fail("Failed to load image: " + res->mPath);
    size_t n = size_t(image->mWidth) * image->mHeight;
    // Each pixel keeps its low 24 bits and takes the low byte of the alpha file's pixel at the
    // same index as its top byte; e.g. 0x00336699 with alpha pixel 0xFF0000C0 becomes 0xC0336699.
    for (size_t i = 0; i < n; ++i)
        bits[i] = (bits[i] & 0x00FFFFFF) | (alpha->mBits[i] & 0xFF) << 24;
    image->MarkBitsChanged();
    return true;
}

bool ResourceManager::ApplyAlphaGridImage(ImageRes* res, MemoryImage* image)
{
    std::string refusal;
    std::unique_ptr<ImageLib::Image> grid(ImageLib::LoadImageFile(res->mAlphaGridImage, true, &refusal));
    if (!grid)
        return Fail(FailedImage(res->mAlphaGridImage, refusal));
    // The grid file holds one cell's alpha, repeated over every cell; e.g. a 256x64 image with 4
    // columns and 1 row needs a 64x64 grid.
    int celWidth = image->mWidth / res->mCols;
    int celHeight = image->mHeight / res->mRows;
    if (grid->mWidth != celWidth || grid->mHeight != celHeight || celWidth <= 0 || celHeight <= 0)
        return Fail("GridAlphaImage size mismatch between " + res->mPath + " and " + res->mAlphaGridImage);
    uint32_t* bits = image->GetPixelBits();
    if (!bits)
        return Fail("Failed to load image: " + res->mPath);
    for (int y = 0; y < image->mHeight; ++y) {
        // Image row y uses grid row y mod celHeight and column x uses grid column x mod celWidth;
        // with celWidth 64, pixel x=130 takes grid column 2.
        const uint32_t* from = grid->mBits + size_t(y % celHeight) * celWidth;
        uint32_t* row = bits + size_t(y) * image->mWidth;
        for (int x = 0; x < image->mWidth; ++x)
            row[x] = (row[x] & 0x00FFFFFF) | (from[x % celWidth] & 0xFF) << 24;
    }
    image->MarkBitsChanged();
    return true;
}

bool ResourceManager::LoadSoundEntry(SoundRes* res)
{
    ResourceHost* host = Host();
    SoundManager* sm = host ? host->GetSoundManager() : nullptr;
    // -1 covers no host, no sound manager and no free id alike, so all three give the same error.
    int id = sm ? sm->FindFreeSoundId() : -1;
    if (id < 0)
        return Fail("Out of free sound ids");
    if (!sm->LoadSoundFile(id, res->mPath))
        return Fail("Failed to load sound: " + res->mPath);
    // A negative volume or a zero pan leaves the sound manager's default untouched.
    if (res->mVolume >= 0)
        sm->SetDefaultVolume(id, res->mVolume);
    if (res->mPanning != 0)
        sm->SetDefaultPan(id, res->mPanning);
    {
        ScopedLock lock(mLock);
        res->mSoundId = id;
    }
    EntryLoadedHook(res);
    return true;
}

bool ResourceManager::LoadFontEntry(FontRes* res)
{
    ResourceHost* host = Host();
    std::unique_ptr<Font> font;
    std::unique_ptr<Image> fontImage;
    if (res->mSysFont) {
        bool bold = res->mBold;
        bool simulateBold = false;
        // On Windows 9x bold is not requested from the system font; SysFont is told to simulate it
        // instead.
        if (IsWindows9x() && bold) {
            bold = false;
            simulateBold = true;
        }
        // The first five characters of the path are dropped; the rest is the font name.
        auto sys = std::make_unique<SysFont>(res->mPath.substr(5), res->mSize, bold, res->mItalic, res->mUnderline);
        sys->mDrawShadow = res->mShadow;
        sys->mSimulateBold = simulateBold;
        font = std::move(sys);
    } else if (!res->mImagePath.empty()) {
        std::string refusal;
        // The image is owned by fontImage and passed on to res->mImage at the end, while the
        // ImageFont only gets its raw pointer.
        fontImage.reset(host ? host->LoadImageFile(res->mImagePath, true, &refusal) : nullptr);
        if (!fontImage)
            return Fail(FailedImage(res->mImagePath, refusal));
        font = std::make_unique<ImageFont>(fontImage.get(), res->mPath);
    } else if (res->mPath.compare(0, 5, "!ref:") == 0) {
        // A path "!ref:ID" clones the font already loaded under ID.
        std::string refId = res->mPath.substr(5);
        Font* ref = GetFont(refId);
        if (!ref)
            return Fail("Ref font not found: " + refId);
        font.reset(ref->Clone());
        if (!font)
            return Fail("Failed to load font: " + res->mPath);
    } else {
        // Any other path goes to an ImageFont with the host's font host, or null without a host.
        font = std::make_unique<ImageFont>(host ? host->GetFontHost() : nullptr, res->mPath);
    }

    if (auto* imageFont = dynamic_cast<ImageFont*>(font.get())) {
        if (!imageFont->IsLoaded())
            return Fail("Failed to load font: " + res->mPath);
        if (!res->mTags.empty()) {
            std::string tag;
            // The appended comma flushes the last tag; commas and whitespace separate tags and
            // empty runs are skipped, so "a, b,,c" adds a, b and c.
            for (char c : res->mTags + ",") {
                if (c == ',' || c == ' ' || c == '\r' || c == '\n' || c == '\t') {
                    if (!tag.empty())
                        imageFont->AddTag(tag);
                    tag.clear();
                } else {
                    tag += c;
                }
            }
            imageFont->EnsureActiveLayers();
        }
    }
    {
        ScopedLock lock(mLock);
        // Ownership of the font and its image passes to the entry under mLock.
        res->mFont = font.release();
        res->mImage = fontImage.release();
    }
    EntryLoadedHook(res);
    return true;
}

} // namespace Kivo
