// Developer aids of the application object: the debug keys, screenshots, the image report, the
// video statistics and the text that identifies the run in a crash report.
#include "engine/app/KivoAppBase.h"
#include "engine/app/MainWindow.h"

#include "engine/app/DemoSession.h"
#include "engine/app/LiveConstants.h"
#include "engine/app/PerfRecorder.h"
#include "engine/app/PerfTimer.h"
#include "engine/core/Numbers.h"
#include "engine/core/Paths.h"
#include "engine/core/Text.h"
#include "engine/display/D3DInterface.h"
#include "engine/display/DDImage.h"
#include "engine/display/DDInterface.h"
#include "engine/display/TextureData.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/SysFont.h"
#include "engine/resources/ImageLib.h"
#include "engine/sound/SoundManager.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileSystem.h"
#include "platform/surface/DirectDraw.h"
#include "platform/surface/SurfaceDesc.h"
#include "platform/time/Clock.h"
#include "platform/window/Messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace Kivo {

namespace {

// Virtual-key codes for the function keys handled below.
enum : int { VK_F2 = 0x71, VK_F3 = 0x72, VK_F8 = 0x77, VK_F11 = 0x7A };

// Writes borrowed pixels through the image writers, which otherwise own what they write.
bool WriteBits(const std::string& path, uint32_t* bits, int width, int height, bool jpeg)
{
    ImageLib::Image image;
    image.mWidth = width;
    image.mHeight = height;
    image.mBits = bits;
    bool ok = jpeg ? ImageLib::WriteJPEG(path, &image) : ImageLib::WritePNG(path, &image);
    // Detached before the local image is destroyed, so the writer's image never frees the caller's
    // pixels.
    image.mBits = nullptr;
    return ok;
}

// The bytes one image holds, part by part.
struct ImageBytes {
    MemoryImage* image = nullptr;
    // Byte counts are estimates from dimensions and flags, not allocator figures. Total sums all
    // seven parts.
    int64_t bits = 0, palette = 0, surface = 0, texture = 0, nativeAlpha = 0, rlAlpha = 0, rlAdditive = 0;
    uint32_t textureFormat = 0;
    int64_t Total() const { return bits + palette + surface + texture + nativeAlpha + rlAlpha + rlAdditive; }
};

// Worked case: a 100 x 50 image holding bits and colour indices gives bits 20000 and palette 5000
// + 1024 = 6024. A surface is counted only for DDImage objects that hold one.
ImageBytes MeasureImage(MemoryImage* image)
{
    ImageBytes b;
    b.image = image;
    const int64_t pixels = int64_t(image->mWidth) * image->mHeight;
    if (image->mBits)
        b.bits = 4 * pixels;
    auto* dd = dynamic_cast<DDImage*>(image);
    if (dd && dd->mSurface)
        b.surface = 4 * pixels;
    const bool palettised = image->mColorIndices != nullptr;
    if (palettised)
        b.palette = pixels + 1024;
    // With colour indices present, native alpha is counted as a flat 1024 bytes; otherwise it is
    // counted as 4 bytes per pixel.
    if (image->mNativeAlphaData)
        b.nativeAlpha = palettised ? 1024 : 4 * pixels;
    if (image->mRLAlphaData)
        b.rlAlpha = pixels;
    if (image->mRLAdditiveData)
        b.rlAdditive = pixels;
    if (image->mD3DData) {
        b.texture = image->mD3DData->mTexMem;
        b.textureFormat = image->mD3DData->mPixelFormat;
    }
    return b;
}

// Formats not listed give an empty name, so the report cell shows no format.
const char* TextureFormatName(uint32_t kind)
{
    switch (kind) {
    case kTexA8R8G8B8: return "A8R8G8B8";
    case kTexA4R4G4B4: return "A4R4G4B4";
    case kTexR5G6B5: return "R5G6B5";
    case kTexPalette8: return "Palette8";
    default: return "";
    }
}

std::string Separated(int64_t n)
{
    // Clamped into int32 range before formatting, so 3000000000 is shown as 2,147,483,647.
    return WithThousandsSeparators(int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)));
}

std::string Cell(bool present, const std::string& text)
{
    // Empty cells get a non-breaking space so the table still draws their border.
    return "<TD>" + (present ? text : std::string("&nbsp;")) + "</TD>\n";
}

} // namespace

// ---------------------------------------------------------------- debug keys

bool KivoAppBase::HandleDebugKey(int key)
{
    using namespace plat;
    // Demo playback updates the mCtrlDown, mAltDown and mShiftDown notes, so the modifier checks
    // also look there.
    auto held = [this](int vk) {
        // The widget manager's table; while a demo plays, the window's own note of the modifiers.
        return mWidgetManager->keyDown[vk] || (vk == VK_CONTROL && mCtrlDown) || (vk == VK_MENU && mAltDown) ||
            (vk == VK_SHIFT && mShiftDown);
    };
    switch (key) {
    case 'R':
        // Alt+R reparses the live constants. On failure the whole key table is cleared, since keys
        // shown as held would otherwise stay down.
        if (held(VK_MENU) && !ReparseLiveConstants()) {
            // The message boxes swallowed the key releases.
            for (int k = 0; k < 255; ++k)
                mWidgetManager->keyDown[k] = false;
        }
        return false;
    // F2 toggles perf recording. Frame timing is reset after the blocking results box, and again
    // just before recording begins.
    case VK_F2: {
        PerfRecorder& perf = PerfRecorder::Get();
        if (perf.IsRecording()) {
            perf.EndRecording();
            ShowMessageBox(perf.GetResultsString(), "Perf Results", MB_OK);
            ResetFrameTiming();
        } else {
            ResetFrameTiming();
            perf.BeginRecording(false);
        }
        return false;
    }
    // Shift+F3 forces the overlay on and alternates the mode between 0 and 1; plain F3 toggles the
    // overlay.
    case VK_F3:
        if (held(VK_SHIFT)) {
            mShowFPS = true;
            mShowFPSMode = (mShowFPSMode + 1) % 2;
        } else {
            mShowFPS = !mShowFPS;
        }
        mWidgetManager->InvalidateAll();
        // Makes the next DrawFPSOverlay redraw at once, showing 0 rather than a rate over a stale
        // interval.
        if (mShowFPS)
            mFPSClockReset = true;
        return false;
    case VK_F8:
        if (held(VK_SHIFT)) {
            Set3DAcceleration(!Is3DAccelerated(), true);
            ShowMessageBox(FormatString("3D-Mode: %s", Is3DAccelerated() ? "ON" : "OFF"), "Mode Switch", MB_OK);
        } else {
            ShowVideoStats();
        }
        // F8, F10 and F11 report true; every other key reports false.
        return true;
    // Ctrl+F10 switches between quarter speed and normal speed. Shift+F10 sets single-step mode 0
    // and resets timing. Plain F10 sets mode 1.
    case VK_F10:
        if (held(VK_CONTROL)) {
            // Slow motion at a quarter of the speed, or back.
            mFrameClock->SetUpdateMultiplier(mFrameClock->UpdateMultiplier() == 0.25 ? 1.0 : 0.25);
        } else if (held(VK_SHIFT)) {
            mFrameClock->SetSingleStepMode(0);
            ResetFrameTiming();
        } else {
            mFrameClock->SetSingleStepMode(1);
        }
        return true;
    case VK_F11:
        if (held(VK_SHIFT))
            DumpImages();
        else
            TakeScreenshot();
        return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- overlays

void KivoAppBase::RedrawOverlay(int which, const std::string& text)
{
    // The font and each overlay image are made on first use. Each image is 50 pixels wide and the
    // font height plus 4 tall. Every redraw clears it to black and draws white text with its
    // baseline at the ascent.
    if (!mOverlayFont)
        mOverlayFont = new SysFont(this, "Tahoma", 8, 0);
    MemoryImage*& image = mOverlayImages[which];
    if (!image) {
        image = NewDisplayImage();
        image->ResetToSize(50, mOverlayFont->GetHeight() + 4);
    }
    mOverlayTexts[which] = text;
    Graphics g(image);
    g.SetColor(Color::Black);
    g.FillRect(0, 0, image->GetWidth(), image->GetHeight());
    g.SetFont(mOverlayFont);
    g.SetColor(Color::White);
    g.DrawText(text, 2, mOverlayFont->GetAscent());
}

void KivoAppBase::DrawFPSOverlay()
{
    ++mFPSFrameCount;
    const uint32_t now = Now();
    const uint32_t elapsed = now - mFPSClockStart;
    if (!mFPSClockReset && elapsed < 1000)
        return;
    // Rounded rate over the interval: 120 frames in 2000 ms gives 60, and 59 frames in 1003 ms
    // gives 59.
    const int fps = mFPSClockReset ? 0 : int(mFPSFrameCount * 1000.0 / elapsed + 0.5);
    mFPSClockReset = false;
    mFPSFrameCount = 0;
    mFPSClockStart = now;
    RedrawOverlay(0, FormatString("FPS: %d", fps));
}

void KivoAppBase::DrawMouseOverlay(int x, int y)
{
    RedrawOverlay(0, FormatString("%d,%d", x, y));
}

void KivoAppBase::DrawDemoOverlay()
{
    const uint32_t now = Now();
    const double speed = mFrameClock->UpdateMultiplier();
    // Refreshes once per second of demo time: at speed 0.25 the period is 4000 ms, and a zero or
    // negative speed uses 1000 ms.
    const double period = speed > 0 ? 1000 / speed : 1000;
    // The unsigned difference stays correct across a wrap of the tick counter. A missing image
    // forces the first draw.
    if (mOverlayImages[1] && uint32_t(now - mDemoOverlayTick) < period)
        return;
    mDemoOverlayTick = now;
    RedrawOverlay(1, DemoTimeLeftText(mFrameClock->UpdateCount()));
}

// Overlay 0 goes 10 pixels in from the bottom-right corner. The demo overlay sits 5 pixels above
// it and is drawn only while a demo plays. Nothing is drawn until overlay 0 exists.
void KivoAppBase::DrawOverlaysIntoFrame()
{
    Image* frame = mWidgetManager->screenImage;
    MemoryImage* first = mOverlayImages[0];
    if (!frame || !first)
        return;
    Graphics g(frame);
    g.DrawImage(first, mWidth - first->GetWidth() - 10, mHeight - first->GetHeight() - 10);
    if (MemoryImage* demo = mOverlayImages[1]; demo && mDemo->IsPlaying())
        g.DrawImage(demo, mWidth - demo->GetWidth() - 10, mHeight - first->GetHeight() - demo->GetHeight() - 15);
}

void KivoAppBase::DeleteOverlays()
{
    for (MemoryImage*& image : mOverlayImages) {
        delete image;
        image = nullptr;
    }
    delete mOverlayFont;
    mOverlayFont = nullptr;
}

// ---------------------------------------------------------------- screenshots

void KivoAppBase::TakeScreenshot()
{
    if (!mDisplay || !mDisplay->mDrawSurface)
        return;
    // Screenshots take the next number after the highest existing one, so gaps are never refilled.
    std::string folder = GetAppDataDirectory() + "_screenshots";
    MakeDirectories(folder, 0700);
    folder += "/";

    int32_t last = 0;
    std::vector<plat::FolderEntry> entries;
    plat::ListFolder(folder, entries, "image*.png");
    for (const plat::FolderEntry& e : entries) {
        // "image" + number + ".png": only digits between.
        const std::string& name = e.name;
        // Strips "image" and ".png": "image12.png" (11 chars) gives substr(5, 2) = "12".
        // "image.png" gives an empty string, which is skipped. At most nine digits keeps stol
        // within int32.
        std::string digits = name.substr(5, name.size() - 9);
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        last = std::max(last, int32_t(std::stol(digits)));
    }

    std::vector<uint32_t> bits;
    int width = 0, height = 0;
    if (ReadFrame(bits, width, height)) {
        // With image3.png and image7.png present, this writes image8.png.
        WriteBits(folder + "image" + std::to_string(last + 1) + ".png", bits.data(), width, height, false);
        ResetFrameTiming();
    }
}

// Copies the current frame into pixels as width x height 32-bit values and returns false when
// there is no surface or it yields no bits.
bool KivoAppBase::ReadFrame(std::vector<uint32_t>& pixels, int& width, int& height)
{
    if (!mDisplay || !mDisplay->mDrawSurface)
        return false;
    // With 3D drawing the open scene is finished first; then the surface holds the frame and
    // software may read it as in 2D.
    const bool is3D = mDisplay->mIs3D;
    if (is3D && mDisplay->mD3DInterface)
        mDisplay->mD3DInterface->FinishScene();
    // mIs3D is cleared so the read goes through the 2D surface path, and restored right after,
    // before any early return.
    mDisplay->mIs3D = false;
    // The frame surface, read through a temporary surface image of its own.
    plat::Surface* surface = mDisplay->mDrawSurface;
    // The added reference is the one temp holds through mSurface for its lifetime.
    surface->AddRef();
    DDImage temp(mDisplay.get());
    temp.mSurface = surface;
    temp.mWidth = mDisplay->mWidth;
    temp.mHeight = mDisplay->mHeight;
    const uint32_t* bits = temp.GetPixelBits();
    mDisplay->mIs3D = is3D;
    if (!bits || temp.mWidth <= 0 || temp.mHeight <= 0)
        return false;
    width = temp.mWidth;
    height = temp.mHeight;
    // Copied out before temp goes out of scope, so the caller keeps the pixels.
    pixels.assign(bits, bits + size_t(width) * size_t(height));
    return true;
}

// ---------------------------------------------------------------- image report

void KivoAppBase::DumpImages()
{
    const std::string folder = GetAppDataDirectory() + "_dump";
    // The dump folder is wiped first, so it only ever holds the latest report.
    DeleteTree(folder);
    MakeDirectories(folder, 0700);
    const std::string prefix = folder + "/";

    std::vector<ImageBytes> images;
    {
        // The lock covers only the measuring pass over the image set.
        ScopedLock lock(ImageLock());
        for (MemoryImage* image : mMemoryImageSet)
            images.push_back(MeasureImage(image));
    }
    // Largest total first; equal totals keep their set order.
    std::stable_sort(images.begin(), images.end(),
                     [](const ImageBytes& a, const ImageBytes& b) { return a.Total() > b.Total(); });

    const std::string when = plat::LocalTimeText();
    ImageBytes sum;
    for (const ImageBytes& b : images) {
        sum.bits += b.bits;
        sum.palette += b.palette;
        sum.surface += b.surface;
        sum.texture += b.texture;
        sum.nativeAlpha += b.nativeAlpha;
        sum.rlAlpha += b.rlAlpha;
        sum.rlAdditive += b.rlAdditive;
    }

    std::ostringstream html;
    html << "<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>" << when << "</B></FONT><BR>";
    html << "Total Image Allocation: " << Separated(sum.Total()) << " bytes<BR>";
    html << "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>";
    for (size_t i = 0; i < images.size(); ++i) {
        const ImageBytes& b = images[i];
        MemoryImage* image = b.image;
        // File names follow the sorted rank, so img0000.png is the largest image.
        const std::string imgName = FormatString("img%04d.png", int(i));
        const std::string thumbName = FormatString("thumb%04d.jpg", int(i));
        html << "<TR>\n";
        html << "<TD><A HREF=" << imgName << "><IMG SRC=" << thumbName << " WIDTH=64 HEIGHT=64></A></TD>\n";
        html << "<TD ALIGN=RIGHT>"
             << FormatString("%d x %d<BR>%s bytes", image->mWidth, image->mHeight, Separated(b.Total()).c_str())
             << "</TD>\n";
        html << Cell(b.bits > 0, "mBits<BR>" + Separated(b.bits));
        html << Cell(b.palette > 0, "Palletized<BR>" + Separated(b.palette));
        html << Cell(b.surface > 0, "DDSurface<BR>" + Separated(b.surface));
        html << Cell(image->mD3DData != nullptr,
                     std::string("Texture<BR>") + TextureFormatName(b.textureFormat) + "<BR>" + Separated(b.texture));
        html << Cell(image->mIsVolatile, "Volatile");
        html << Cell(image->mForcedMode, "Forced");
        html << Cell(image->mHasAlpha, "HasAlpha");
        html << Cell(image->mHasTrans, "HasTrans");
        html << Cell(b.nativeAlpha > 0, "NativeAlpha<BR>" + Separated(b.nativeAlpha));
        html << Cell(b.rlAlpha > 0, "RLAlpha<BR>" + Separated(b.rlAlpha));
        html << Cell(b.rlAdditive > 0, "RLAdditive<BR>" + Separated(b.rlAdditive));
        html << Cell(!image->mFilePath.empty(), image->mFilePath);
        html << "</TR>\n";

        // An empty image has no picture to show.
        const int w = image->mWidth, h = image->mHeight;
        if (w <= 0 || h <= 0)
            continue;
        // Pixel bits are taken from a copy rather than from the listed image itself.
        MemoryImage copy(*image);
        uint32_t* bits = copy.GetPixelBits();
        if (!bits)
            continue;
        std::vector<uint32_t> thumb(64 * 64);
        // Nearest sampling at pixel centres. For w = 200, x = 0 reads column floor(100)/64 = 1 and
        // x = 63 reads floor(12700)/64 = 198; rows work the same way with h.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                thumb[size_t(y) * 64 + x] = bits[size_t(int64_t(std::floor((y + 0.5) * h)) / 64) * size_t(w) +
                                                 size_t(int64_t(std::floor((x + 0.5) * w)) / 64)];
        // A 64 x 64 JPEG thumbnail plus the full image as PNG, matching the link and image names
        // in the row above.
        WriteBits(prefix + thumbName, thumb.data(), 64, 64, true);
        WriteBits(prefix + imgName, bits, w, h, false);
    }
    // Totals line up with the columns: size total, bits, palette, surface and texture, then four
    // blanks under the flag columns, the three alpha parts, and a blank under the path.
    html << "<TR>\n<TD>Totals</TD>\n";
    for (int64_t n : {sum.Total(), sum.bits, sum.palette, sum.surface, sum.texture})
        html << "<TD>" << Separated(n) << "</TD>\n";
    for (int k = 0; k < 4; ++k)
        html << "<TD>&nbsp;</TD>\n";
    for (int64_t n : {sum.nativeAlpha, sum.rlAlpha, sum.rlAdditive})
        html << "<TD>" << Separated(n) << "</TD>\n";
    html << "<TD>&nbsp;</TD>\n</TR>\n";
    html << "</TABLE></CENTER></BODY></HTML>";

    // The whole page is written in one atomic step.
    plat::WriteFileAtomically(prefix + "imagelist.html", html.str());
}

// ---------------------------------------------------------------- video statistics

void KivoAppBase::ShowVideoStats()
{
    uint32_t total = 0, free = 0;
    // Video memory is queried only when the DirectDraw object exists; otherwise both figures stay
    // 0.
    if (mDisplay && mDisplay->mDD7)
        mDisplay->mDD7->GetAvailableVidMem(plat::DDSCAPS_VIDEOMEMORY, &total, &free);
    int64_t textureBytes = 0;
    int32_t count[9] = {};
    int64_t bytes[9] = {};
    int32_t images = 0;
    {
        ScopedLock lock(ImageLock());
        images = int32_t(mMemoryImageSet.size());
        for (MemoryImage* image : mMemoryImageSet) {
            if (!image->mD3DData)
                continue;
            uint32_t kind = image->mD3DData->mPixelFormat;
            textureBytes += image->mD3DData->mTexMem;
            // Only pixel-format values below 9 have counters; other formats still count toward
            // textureBytes.
            if (kind < 9) {
                ++count[kind];
                bytes[kind] += image->mD3DData->mTexMem;
            }
        }
    }
    const char* verdict = Is3DAccelerationRecommended() ? "Recommended"
        : Is3DAccelerationSupported()                   ? "Supported"
                                                        : "Unsupported";
    std::string text =
        FormatString("3D-Mode is %s (3D is %s on this system)\r\n\r\n", Is3DAccelerated() ? "On" : "Off", verdict);
    text += FormatString("Num Images: %d\r\n", images);
    text += FormatString("Num Sounds: %d\r\n", mSoundManager ? int(mSoundManager->GetLoadedSoundCount()) : 0);
    // Used memory is total minus free, in KB.
    text += FormatString("Video Memory: %s/%s KB\r\n", Separated((int64_t(total) - free) / 1024).c_str(),
                         Separated(total / 1024).c_str());
    text += FormatString("Texture Memory: %s KB\r\n", Separated(textureBytes / 1024).c_str());
    for (uint32_t kind : {kTexA8R8G8B8, kTexA4R4G4B4, kTexR5G6B5, kTexPalette8})
        text += FormatString("%s: %d - %s KB\r\n", TextureFormatName(kind), count[kind],
                             Separated(bytes[kind] / 1024).c_str());
    ShowMessageBox(text, "Video Stats", 0);
}

// ---------------------------------------------------------------- crash report

std::string KivoAppBase::GetCrashInfoText()
{
    // Elapsed time since load, as h:m:s: 3725 seconds gives 01:02:05. Hours are not wrapped.
    uint32_t seconds = (Now() - mTimeLoaded) / 1000;
    // The main thread id is shown in hexadecimal.
    const std::string thread = FormatString("%llX", static_cast<unsigned long long>(mMainThreadSystemId));
    return "Product: " + mProductName + "\r\n" + "Version: " + mProductVersion + "\r\n" + "Time Loaded: " +
        FormatString("%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60)) +
        "\r\nFullscreen: " + (mWindow->IsWindowed() ? "No" : "Yes") + "\r\nPrimary ThreadId: " + thread + "\r\n";
}

} // namespace Kivo
