// The application's loading thread and the services it hosts for the display driver and the
// images: the display options, the set of live memory images, the table of shared images,
// decoding files into display images, duplicates and tinted copies.
#include "engine/app/KivoAppBase.h"

#include "engine/app/AppSettings.h"
#include "engine/app/DemoSession.h"
#include "engine/app/FrameClock.h"
#include "engine/core/Text.h"
#include "engine/display/D3DInterface.h"
#include "engine/display/D3DTester.h"
#include "engine/display/DDImage.h"
#include "engine/display/DDInterface.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ImageLib.h"
#include "platform/fs/AtomicFile.h"
#include "platform/sys/ThreadInfo.h"
#include "platform/time/Clock.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Kivo {

namespace {

// Scales each of the four 8-bit channels of an ARGB value by the matching factor, where factor[0]
// is alpha. In the fast path a factor of 256 keeps a channel and 128 halves it: v=200, f=128 gives
// (200*128)>>8 = 100. Because the shift divides by 256, a factor of 255 turns 255 into 254.
uint32_t TintChannels(uint32_t c, const int32_t factor[4], bool exact)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        int shift = 24 - 8 * i; // alpha, red, green, blue
        uint32_t v = (c >> shift) & 0xFF;
        // A negative factor is clamped to 0, so that channel becomes 0.
        uint32_t f = uint32_t(std::max(factor[i], 0));
        // The exact path divides by 255 and caps the result at 255, so factors above 255 brighten
        // a channel. For example, v=200 and f=300 give 60000/255 = 235, and v=200 with f=510 gives
        // 400, capped to 255.
        uint32_t r = exact ? std::min<uint32_t>(255, v * f / 255) : (v * f) >> 8;
        out |= (r & 0xFF) << shift;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- loading thread

void KivoAppBase::LaunchLoadingThread()
{
    // exchange() lets only the first call start the worker, even when two threads race. Every
    // later call returns here.
    if (mLoadingThreadStarted.exchange(true))
        return;
    // While this flag is set, ProcessFrame sleeps after each pass to give the worker the
    // processor. CompleteLoading clears it.
    mYieldToLoadingThread = true;
    // The worker uses this object directly. Run calls WaitForLoadingThread once the main loop has
    // ended.
    mLoadingThread = std::thread([this] {
        // The worker gets less of the processor than the main thread, which keeps the loading
        // screen alive.
        plat::LowerCurrentThreadPriority();
        try {
            RunLoadingThread();
        } catch (const std::exception& e) {
            ShowErrorPopup(std::string(e.what()));
            DoExit(1);
        }
        // The system clock, not the injectable one: the worker may still run while the
        // application is being destroyed.
        DebugTrace("Resource Loading Time: %d\r\n", int(plat::TickMs() - mTimeLoaded));
        // StepUpdate on the main thread sees this flag and calls CompleteLoading there.
        // DrawChangedAreas treats "started and not completed" as loading in progress.
        mLoadingThreadCompleted = true;
    });
}

// ---------------------------------------------------------------- image set

CriticalLock& KivoAppBase::ImageLock()
{
    // The image set and the shared-image table use the display's own critical section once a
    // display exists, and a separate lock before that.
    return mDisplay ? mDisplay->mCritSect : mImageSetLock;
}

// Visits every registered image under the image lock.
void KivoAppBase::ApplyStorageFlagsToImages()
{
    ScopedLock lock(ImageLock());
    for (MemoryImage* image : mMemoryImageSet)
        image->ApplyStorageFlags();
}

// ReinitDisplay calls this before the display is initialised again, so no image keeps native data
// from the old display.
void KivoAppBase::FreeNativeCachesOfImages()
{
    ScopedLock lock(ImageLock());
    for (MemoryImage* image : mMemoryImageSet)
        image->FreeNativeCaches();
}

void KivoAppBase::FreeAllCachesOfImages()
{
    ScopedLock lock(ImageLock());
    for (MemoryImage* image : mMemoryImageSet)
        image->FreeAllCaches();
}

// Deletes every shared image regardless of its reference count or whether it is still loading,
// then empties the table.
void KivoAppBase::DeleteSharedImages()
{
    ScopedLock lock(ImageLock());
    for (auto& entry : mSharedImages) {
        delete entry.second.mImage;
        entry.second.mImage = nullptr;
    }
    mSharedImages.clear();
}

// Unlinks every registered image from this application and clears the global host pointers.
void KivoAppBase::DetachImageHosts()
{
    {
        ScopedLock lock(ImageLock());
        // Images that outlive the application stand alone.
        for (MemoryImage* image : mMemoryImageSet)
            image->mHost = nullptr;
        mMemoryImageSet.clear();
    }
    // A global is reset only when it still points at this application, so a global set by another
    // host is left alone.
    if (ImageHost::GetGlobal() == this)
        ImageHost::SetGlobal(nullptr);
    if (FontHost::GetGlobal() == this)
        FontHost::SetGlobal(nullptr);
    if (ResourceHost::GetGlobal() == this)
        ResourceHost::SetGlobal(nullptr);
}

// ---------------------------------------------------------------- loading and sharing

MemoryImage* KivoAppBase::NewDisplayImage()
{
    // With a display, the new image is a DDImage bound to it. Otherwise it is a plain MemoryImage
    // hosted by this application.
    if (mDisplay)
        return new DDImage(mDisplay.get());
    return new MemoryImage(this);
}

// Decodes the file through ImageLib and copies the bits into a new display image that the caller
// owns. On failure it returns null, and refusal receives whatever reason ImageLib gave. The
// decoded image is freed when this function returns.
MemoryImage* KivoAppBase::LoadImageFile(const std::string& path, bool commit, std::string* refusal)
{
    std::unique_ptr<ImageLib::Image> decoded(ImageLib::LoadImageFile(path, true, refusal));
    if (!decoded)
        return nullptr;
    MemoryImage* image = NewDisplayImage();
    image->mFilePath = path;
    image->AssignBits(decoded->mBits, decoded->mWidth, decoded->mHeight, commit);
    return image;
}

// The name and variant are upper-cased into the key, so "a.png" and "A.PNG" share one entry. The
// first caller inserts the entry, marks it as loading, builds the image outside the lock and then
// stores it. Any caller that finds the entry still loading waits on mSharedLoadDone. The handle is
// returned even when decoding failed; the entry then holds a null image and the refusal text.
SharedImageHandle KivoAppBase::AcquireSharedImage(const std::string& fileName, const std::string& variant,
                                                  bool* created)
{
    SharedImageHandle handle;
    SharedImageEntry* entry = nullptr;
    bool inserted = false;
    bool loading = false;
    {
        ScopedLock lock(ImageLock());
        // try_emplace leaves an existing entry untouched. The entry pointer is used after the lock
        // is released, so entries must not move when other keys are inserted.
        auto result = mSharedImages.try_emplace({UpperCased(fileName), UpperCased(variant)});
        entry = &result.first->second;
        inserted = result.second;
        handle = entry;
        if (inserted)
            mSharedImagesLoading.insert(entry);
        else
            loading = mSharedImagesLoading.count(entry) != 0;
    }
    if (created)
        *created = inserted;
    if (inserted) {
        // Made outside the lock: decoding may take long, and the display may be drawing.
        std::string refusal;
        MemoryImage* image =
            !fileName.empty() && fileName[0] == '!' ? NewDisplayImage() : LoadImageFile(fileName, false, &refusal);
        {
            ScopedLock lock(ImageLock());
            entry->mImage = image;
            entry->mRefusal = refusal;
            // The entry leaves the loading set under the image lock before waiters are woken, so
            // their predicate sees it gone.
            mSharedImagesLoading.erase(entry);
        }
        // Notifying while holding mSharedLoadMutex means a waiter that has just checked its
        // predicate is either already waiting or will see the erase. Without the mutex, the
        // wake-up could be lost.
        std::lock_guard<std::mutex> wake(mSharedLoadMutex);
        mSharedLoadDone.notify_all();
    } else if (loading) {
        std::unique_lock<std::mutex> wait(mSharedLoadMutex);
        // The predicate reads the loading set, so it takes the image lock inside the wait mutex.
        mSharedLoadDone.wait(wait, [&] {
            ScopedLock lock(ImageLock());
            return mSharedImagesLoading.count(entry) == 0;
        });
    }
    return handle;
}

// Runs on every update but does work only after RequestSharedImagePurge has set the flag. It
// deletes entries whose reference count is zero or below.
void KivoAppBase::PurgeUnusedSharedImages()
{
    ScopedLock lock(ImageLock());
    if (!mCleanSharedImages)
        return;
    for (auto it = mSharedImages.begin(); it != mSharedImages.end();) {
        // Entries still loading are kept even at count zero, because a loader still holds a
        // pointer into them.
        if (it->second.mRefCount <= 0 && !mSharedImagesLoading.count(&it->second)) {
            delete it->second.mImage;
            it = mSharedImages.erase(it);
        } else {
            ++it;
        }
    }
    // The flag is cleared, so the next sweep waits for another request.
    mCleanSharedImages = false;
}

// Only a DDImage that already has a surface counts. A plain MemoryImage always gives false.
bool KivoAppBase::HasDisplaySurface(MemoryImage* image)
{
    DDImage* surfaceImage = dynamic_cast<DDImage*>(image);
    return surfaceImage && surfaceImage->mSurface;
}

// Has no effect on images that are not a DDImage.
void KivoAppBase::WantDisplaySurface(MemoryImage* image)
{
    if (DDImage* surfaceImage = dynamic_cast<DDImage*>(image))
        surfaceImage->mSurfaceWanted = true;
}

// ---------------------------------------------------------------- copies

MemoryImage* KivoAppBase::DuplicateImage(Image* image)
{
    return DuplicateImage(image, Rect(0, 0, image->GetWidth(), image->GetHeight()));
}

// The source is drawn shifted by the rectangle's corner. For Rect(10, 20, 32, 32) it is drawn at
// (-10, -20), so only that 32x32 area lands in the copy. The Graphics object is scoped so that
// drawing finishes before the cel layout is copied.
MemoryImage* KivoAppBase::DuplicateImage(Image* image, const Rect& source)
{
    MemoryImage* copy = NewDisplayImage();
    copy->ResetToSize(source.mWidth, source.mHeight);
    {
        Graphics g(copy);
        g.DrawImage(image, -source.mX, -source.mY);
    }
    // The cel layout comes from the whole source image unchanged, even when only a sub-rectangle
    // was copied.
    copy->CopyCelLayoutFrom(*image);
    return copy;
}

// Returns null when the image is not a MemoryImage. Otherwise each channel is multiplied by the
// colour's matching component through TintChannels.
MemoryImage* KivoAppBase::CreateTintedCopy(Image* image, const Color& color)
{
    MemoryImage* source = dynamic_cast<MemoryImage*>(image);
    if (!source)
        return nullptr;
    const int32_t factor[4] = {color.mAlpha, color.mRed, color.mGreen, color.mBlue};
    // Any component above 255 selects the exact path for all four channels. For example, red 510
    // doubles red, with 100 becoming 200. With every component at 255 or below, the shift is used
    // instead.
    bool exact = color.mRed > 255 || color.mGreen > 255 || color.mBlue > 255 || color.mAlpha > 255;
    int w = source->GetWidth(), h = source->GetHeight();
    // Negative sizes count as zero pixels.
    size_t count = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    MemoryImage* copy = NewDisplayImage();
    copy->ResetToSize(w, h);
    // A palette image keeps its indices and tints only the 256 table entries, so the cost does not
    // depend on the image size.
    if (source->HasPaletteForm()) {
        copy->mColorTable = new uint32_t[256];
        // At least one byte is allocated, so a 0-pixel image still gets a valid array.
        copy->mColorIndices = new uint8_t[count ? count : 1];
        std::memcpy(copy->mColorIndices, source->mColorIndices, count);
        for (int i = 0; i < 256; ++i)
            copy->mColorTable[i] = TintChannels(source->mColorTable[i], factor, exact);
    } else {
        const uint32_t* from = source->GetPixelBits();
        uint32_t* to = copy->GetPixelBits();
        for (size_t i = 0; i < count; ++i)
            to[i] = TintChannels(from[i], factor, exact);
    }
    // The pixels were written directly into the buffers, so the change is reported here.
    copy->MarkBitsChanged();
    return copy;
}

// ---------------------------------------------------------------- display and image hosting

DisplayOptions KivoAppBase::GetDisplayOptions()
{
    // Copies the current settings into a value the display driver can keep. The soft vsync wait
    // comes from the kSoftVSyncWait constant rather than a member.
    DisplayOptions o;
    o.mWidth = mWidth;
    o.mHeight = mHeight;
    o.mColorDepth = mColorDepth;
    o.mRegistryKey = mRegistryKey;
    o.mSystemPopupShowing = mSystemPopupShowing;
    o.mFullScreenPageFlip = mFullScreenPageFlip;
    o.mWaitForVSync = mWaitForVSync;
    o.mSoftVSyncWait = kSoftVSyncWait;
    o.mAuto3D = mAuto3D;
    o.mTest3D = mTest3D;
    o.mMinVidMemory = mMinVidMemory;
    o.mRecVidMemory = mRecVidMemory;
    o.mWideDrawBuffer = mWideDrawBuffer;
    o.mUseHackAspect = mUseHackAspect;
    o.mHackAspect = mHackAspect;
    return o;
}

void KivoAppBase::SetScreenBounds(const TRect<int>& bounds)
{
    mScreenBounds = bounds;
}

void KivoAppBase::SetVSyncBroken()
{
    mFrameClock->SetVSyncBroken();
}

bool KivoAppBase::IsMinimized()
{
    return mSizeMinimized;
}

bool KivoAppBase::IsPlayingDemo()
{
    return mDemo->IsPlaying();
}

plat::RegistryStore* KivoAppBase::GetRegistry()
{
    // Returns null while no registry key is set.
    return mRegistryKey.empty() ? nullptr : mSettings->Store().Store();
}

void KivoAppBase::RegisterMemoryImage(MemoryImage* image)
{
    // Chooses its lock the same way ImageLock does.
    ScopedLock lock(mDisplay ? mDisplay->mCritSect : mImageSetLock);
    mMemoryImageSet.insert(image);
}

void KivoAppBase::UnregisterMemoryImage(MemoryImage* image)
{
    ScopedLock lock(mDisplay ? mDisplay->mCritSect : mImageSetLock);
    mMemoryImageSet.erase(image);
    // Dropping an image also removes any textures the display holds for it.
    RemoveImageTextures(image);
}

void KivoAppBase::RemoveImageTextures(MemoryImage* image)
{
    if (mDisplay)
        mDisplay->RemoveImageTextures(image);
}

const NativeDisplay* KivoAppBase::GetNativeDisplay()
{
    // A display that exists but is not yet initialised is reported as null.
    return mDisplay && mDisplay->mInitialized ? mDisplay.get() : nullptr;
}

bool KivoAppBase::IsDrawingWith3D()
{
    return Is3DAccelerated();
}

bool KivoAppBase::CopyTextureBits(MemoryImage* image, uint32_t* bits)
{
    // Returns false when there is no display or no 3D interface.
    return mDisplay && mDisplay->mD3DInterface && mDisplay->mD3DInterface->CopyTexturesToBits(image, bits);
}

void KivoAppBase::RequestSharedImagePurge()
{
    // The purge itself happens in PurgeUnusedSharedImages during the next update.
    mCleanSharedImages = true;
}
void KivoAppBase::BeforeReadSettings() { }

bool KivoAppBase::OverrideWorkingDirectory(const std::string&)
{
    return false;
}

bool KivoAppBase::HandleImmediateDebugKey(int, bool, bool)
{
    return false;
}

bool KivoAppBase::ReservedCheck(int, int)
{
    return false;
}

bool KivoAppBase::CanRestoreWindow()
{
    return !mIsDisabled;
}

bool KivoAppBase::ConsumesAltKey(int character)
{
    // Only the low byte is looked at, lowercased, so 'R' (0x52) and '\r' are taken, making Alt+R
    // and Alt+Enter consumed.
    int c = std::tolower(character & 0xFF);
    return c == '\r' || c == 'r';
}

std::string KivoAppBase::QueryProductVersion(const std::string&)
{
#ifdef QV_PRODUCT_VERSION
    // Comes from the build macro; without it the version is empty.
    return QV_PRODUCT_VERSION;
#else
    return std::string();
#endif
}

std::string KivoAppBase::GetCrashDemoFile()
{
    return std::string();
}

void KivoAppBase::AppendScreensaverErrorLog(const std::string& text)
{
    // The first message of a run starts the log afresh; the log is rewritten whole each time.
    const plat::LocalTime local = plat::LocalTimeNow();
    // Each line adds the message, the local time and the Now() value. The whole accumulated text
    // is written through WriteFileAtomically, so the file holds every message of this run.
    mScreensaverLog +=
        FormatString("%s %02d:%02d:%02d %u\n", text.c_str(), local.hour, local.minute, local.second, unsigned(Now()));
    plat::WriteFileAtomically("ScrError.txt", mScreensaverLog);
}

} // namespace Kivo
