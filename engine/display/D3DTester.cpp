/*
 * Decides whether the adapter can run the 3D display mode. It identifies the adapter, checks video
 * memory against the configured limits and picks a test texture format. It then draws textured
 * quads under several blend setups into a 100×100 off-screen 3D surface and compares the read-back
 * pixels with expected colours. Device calls go through CheckResult, which throws; the try blocks
 * in DoTest and BlendTest turn the exception into the failure reason. Results are cached in the
 * registry, keyed by cache version, memory limits and adapter GUID, and Run drives the order:
 * DoTest, RunBlendTests, SaveCache, Cleanup.
 */
#include "engine/display/D3DTester.h"

#include "engine/core/Paths.h"
#include "engine/core/SystemInfo.h"
#include "engine/core/Text.h"
#include "engine/display/D3DInterface.h"
#include "engine/display/DisplayHost.h"
#include "engine/display/TextureData.h"
#include "platform/fs/FileSystem.h"
#include "platform/raster3d/Direct3D.h"
#include "platform/registry/RegistryStore.h"
#include "platform/time/Clock.h"

#include <cstring>

namespace Kivo {

using namespace plat;

// Set by DoTest from the offered formats; it selects both the test textures' pixel format and
// whether UploadTile packs 4-byte or 2-byte texels.
bool gTestUsesA8R8G8B8 = true;

namespace {
// A stored Version that differs makes LoadCache treat the whole cache as absent.
constexpr uint32_t kCacheVersion = 2;
constexpr uint32_t kMaxText = 4096;

// Moves the mask's field so that its highest bit lands on bit top.
uint32_t Align(uint32_t p, uint32_t mask, int top)
{
    int high = 0;
    for (int i = 31; i >= 0; --i)
        if (mask & (1u << i)) {
            high = i;
            break;
        }
    uint32_t v = p & mask;
    // For a 16-bit red mask 0xF800 the top bit is 15, so with top 23 the field shifts left by 8
    // into bits 19..23. Its low three bits stay zero, so full red reads back as 0xF8. A zero mask
    // yields 0.
    return high < top ? v << (top - high) : v >> (high - top);
}
} // namespace

D3DTester::D3DTester(DisplayHost* app) : mApp(app) { }

D3DTester::~D3DTester()
{
    Cleanup();
}

void D3DTester::SetVidMemoryLimits(uint32_t minimumMB, uint32_t recommendedMB)
{
    mMinVidMemory = minimumMB;
    mRecVidMemory = recommendedMB;
}

std::string D3DTester::CacheKeyPath() const
{
    std::string key = mApp ? mApp->GetDisplayOptions().mRegistryKey : std::string();
    return "SOFTWARE\\" + WithoutTrailingSlash(key) + "\\Test3D";
}

// Returns false so a test can end with return SetFailure(...) and stop the test chain.
bool D3DTester::SetFailure(const std::string& text)
{
    mFailureReason = text;
    return false;
}

// Returns true, so a warning lets the chain go on; a later warning replaces an earlier one.
bool D3DTester::SetWarning(const std::string& text)
{
    mWarning = text;
    return true;
}

// Negative results are failures; the exception carries the label and error name up to the catch in
// DoTest or BlendTest.
void D3DTester::CheckResult(HRESULT hr, const char* label)
{
    if (hr < 0)
        throw TestException(std::string("DXError - ") + label + ": " + DirectXErrorName(hr));
}

void D3DTester::Cleanup()
{
    SafeRelease(mDD7);
    SafeRelease(mD3D);
    SafeRelease(mDevice);
    SafeRelease(mTestSurface);
    SafeRelease(mTexture1);
    SafeRelease(mTexture2);
    // With the flag cleared, LoadCache and SaveCache do nothing until DoTest opens the key again.
    mRegKeyOpen = false;
}

void D3DTester::Run(Window* window, DirectDraw* dd7)
{
    // During demo playback no test runs; the result fields are only passed to the demo sync calls
    // below.
    if (!(mApp && mApp->IsPlayingDemo())) {
        mSaveWanted = false;
        if (DoTest(window, dd7))
            RunBlendTests();
        // Still false only when DoTest stopped before its cache check (memory failure or early
        // error) or on a cached success. The result then counts as new only if no FailureReason
        // value was stored.
        if (!mSaveWanted) {
            RegistryStore* reg = mApp ? mApp->GetRegistry() : nullptr;
            uint32_t type = 0, size = kMaxText;
            std::string buffer(kMaxText, '\0');
            mIsNewResult = !mRegKeyOpen || !reg ||
                !reg->ReadValue(HKEY_CURRENT_USER, CacheKeyPath(), "FailureReason", type, &buffer[0], size);
            mSaveWanted = true;
        }
        // Reached on every non-demo path, so a memory failure or early error is also written
        // whenever the key is open.
        SaveCache();
        Cleanup();
    }
    if (mApp) {
        mApp->SyncStringWithDemo(mFailureReason);
        mApp->SyncStringWithDemo(mWarning);
        mApp->SyncBoolWithDemo(mIsNewResult);
    }
}

bool D3DTester::DoTest(Window*, DirectDraw* dd7)
{
    try {
        Cleanup();
        mDriverYear = 0;
        RegistryStore* reg = mApp ? mApp->GetRegistry() : nullptr;
        mRegKeyOpen = reg && reg->CreateKey(HKEY_CURRENT_USER, CacheKeyPath());

        // A borrowed interface gets its own reference, so Cleanup's release balances it.
        if (dd7) {
            dd7->AddRef();
            mDD7 = dd7;
        } else {
            CheckResult(DirectDrawCreate(&mDD7), "DirectDrawCreateEx");
        }
        // ProbeD3D8 always returns false, so the identity always comes from the DirectDraw device
        // identifier; strnlen bounds the fixed-size fields.
        if (!ProbeD3D8(mDisplayGUID, mDriver, mDescription)) {
            DeviceIdentifier id;
            CheckResult(mDD7->GetDeviceIdentifier(&id, 0), "GetDeviceIdentifier");
            std::memcpy(mDisplayGUID, id.guid, 16);
            mDriver.assign(id.driver, strnlen(id.driver, sizeof id.driver));
            mDescription.assign(id.description, strnlen(id.description, sizeof id.description));
        }

        // Video memory, with the desktop's own surface counted back in.
        const DisplayConfig& cfg = mDD7->Config();
        uint32_t total = 0, free = 0;
        HRESULT hr = mDD7->GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, &total, &free);
        if (Failed(hr)) {
            SetWarning(FormatString("GetAvailableVidMem failed: %s", DirectXErrorName(hr).c_str()));
        } else {
            // Adds the desktop's bytes to the reported total. A 32-bit 1024×768 desktop adds 4 ×
            // 786,432 = 3,145,728 bytes, i.e. 3 MB; >> 20 gives whole MB, rounded down.
            uint32_t mb =
                (cfg.desktopFormat.bits / 8 * uint32_t(cfg.desktopWidth) * uint32_t(cfg.desktopHeight) + total) >> 20;
            // This check runs before the cache is consulted, so it is decided afresh on every run.
            if (mb < mMinVidMemory)
                return SetFailure("Not enough video memory.");
            if (mb < mRecVidMemory)
                SetWarning("Low video memory.");
        }
        // Only a cached success returns here and skips the drawing tests; a cached failure falls
        // through, and the whole test runs again with cleared results.
        if (LoadCache())
            return false;
        mSaveWanted = true;
        mFailureReason.clear();
        mWarning.clear();

        // Driver date.
        std::string path = mDriver;
        // The driver file's year must be known before IsSupportedCard, whose fallback rule reads
        // it.
        if (!path.empty()) {
            FileStatus st;
            if (GetFileStatus(path, st))
                mDriverYear = UtcYearOf(st.modifiedSeconds);
        }
        if (!IsSupportedCard(mDescription))
            SetWarning(FormatString("Unsupported video card: %s", mDescription.c_str()));

        CheckResult(QueryDirect3D(mDD7, &mD3D), "QueryInterface IID_IDirect3D7");
        CheckResult(mDD7->SetCooperativeLevel(nullptr, DDSCL_NORMAL), "SetCooperativeLevel");
        SurfaceDesc d;
        d.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        d.width = d.height = 100;
        d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        // This 100×100 surface is the render target that CopyPrimary later reads into the equally
        // sized test image.
        CheckResult(mDD7->CreateSurface(d, &mTestSurface), "CreateSurface (Primary)");
        mTestImage.Resize(100, 100);
        CheckResult(mD3D->CreateDevice(mTestSurface, &mDevice), "CreateDevice");
        uint32_t formats = 0;
        CheckResult(mDevice->EnumTextureFormats([&](const PixelFormat& pf) {
            formats |= TextureFormatCode(pf);
            return true;
        }),
                    "EnumTextureFormats");
        // A8R8G8B8 is preferred; A4R4G4B4 is accepted with a warning, and lacking both is a
        // failure.
        if (formats & kTexA8R8G8B8) {
            gTestUsesA8R8G8B8 = true;
        } else {
            SetWarning("A8R8G8B8 texture format not supported.");
            if (!(formats & kTexA4R4G4B4))
                return SetFailure("A4R4G4B4 and A8R8G8B8 texture formats not supported.");
            gTestUsesA8R8G8B8 = false;
        }
        SurfaceDesc t;
        t.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
        // Every test tile is uploaded into a 64×64 texture, which is why DrawTile's texture
        // coordinates divide by 64.
        t.width = t.height = 64;
        t.caps = DDSCAPS_TEXTURE;
        t.caps2 = DDSCAPS2_TEXTUREMANAGE;
        t.pixelFormat = gTestUsesA8R8G8B8 ? PixelFormat::A8R8G8B8() : PixelFormat::A4R4G4B4();
        CheckResult(mDD7->CreateSurface(t, &mTexture1), "CreateSurface (TextureSurface1)");
        CheckResult(mDD7->CreateSurface(t, &mTexture2), "CreateSurface (TextureSurfacd2)");
        return true;
    } catch (const TestException& e) {
        mFailureReason = e.what();
        return false;
    }
}

bool D3DTester::LoadCache()
{
    mIsNewResult = true;
    RegistryStore* reg = mApp ? mApp->GetRegistry() : nullptr;
    if (!mRegKeyOpen || !reg)
        return false;
    const std::string key = CacheKeyPath();
    // Each value is read with its type and length checked: a value of another shape is no cache.
    auto dword = [&](const char* name, uint32_t& out) {
        uint32_t type = 0, size = 4;
        uint8_t buf[4];
        if (!reg->ReadValue(HKEY_CURRENT_USER, key, name, type, buf, size) || type != REG_DWORD || size != 4)
            return false;
        out = uint32_t(buf[0]) | uint32_t(buf[1]) << 8 | uint32_t(buf[2]) << 16 | uint32_t(buf[3]) << 24;
        return true;
    };
    auto text = [&](const char* name, std::string& out) {
        uint32_t type = 0, size = kMaxText;
        std::string buf(kMaxText, '\0');
        if (!reg->ReadValue(HKEY_CURRENT_USER, key, name, type, &buf[0], size) || type != REG_SZ)
            return false;
        // Keeps the reported length, then cuts at the first NUL so the stored terminator is
        // dropped.
        buf.resize(size);
        out.assign(buf.c_str(), strnlen(buf.c_str(), buf.size()));
        return true;
    };
    uint32_t v = 0;
    if (!dword("Version", v) || v != kCacheVersion)
        return false;
    if (!dword("MinVidMemory", v) || v != mMinVidMemory)
        return false;
    if (!dword("RecVidMemory", v) || v != mRecVidMemory)
        return false;
    uint8_t guid[16];
    uint32_t type = 0, size = 16;
    // The GUID must match the current adapter byte for byte; another card invalidates the cache.
    if (!reg->ReadValue(HKEY_CURRENT_USER, key, "DisplayGUID", type, guid, size) || type != REG_BINARY || size != 16 ||
        std::memcmp(guid, mDisplayGUID, 16) != 0)
        return false;
    std::string failure, warning;
    if (!text("FailureReason", failure) || !text("Warning", warning))
        return false;
    mFailureReason = failure;
    mWarning = warning;
    mIsNewResult = false;
    // True only for a matching cache that recorded no failure.
    return mFailureReason.empty();
}

void D3DTester::SaveCache()
{
    RegistryStore* reg = mApp ? mApp->GetRegistry() : nullptr;
    if (!mRegKeyOpen || !reg)
        return;
    const std::string key = CacheKeyPath();
    auto dword = [&](const char* name, uint32_t v) {
        uint8_t buf[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        reg->WriteValue(HKEY_CURRENT_USER, key, name, REG_DWORD, buf, 4);
    };
    dword("Version", kCacheVersion);
    dword("MinVidMemory", mMinVidMemory);
    dword("RecVidMemory", mRecVidMemory);
    reg->WriteValue(HKEY_CURRENT_USER, key, "DisplayGUID", REG_BINARY, mDisplayGUID, 16);
    // Strings are written with their terminating NUL, hence size + 1.
    reg->WriteValue(HKEY_CURRENT_USER, key, "FailureReason", REG_SZ, mFailureReason.c_str(),
                    uint32_t(mFailureReason.size() + 1));
    reg->WriteValue(HKEY_CURRENT_USER, key, "Warning", REG_SZ, mWarning.c_str(), uint32_t(mWarning.size() + 1));
}

bool D3DTester::ListContains(std::FILE* file, const std::string& description)
{
    char line[4000];
    while (std::fgets(line, sizeof line, file)) {
        std::string pattern = TrimWhitespace(line);
        // Each non-empty trimmed line is matched case-insensitively as a substring of the
        // description; lines longer than the buffer arrive in pieces, each its own pattern.
        if (!pattern.empty() && FindNoCase(description.c_str(), pattern.c_str()) >= 0)
            return true;
    }
    return false;
}

bool D3DTester::IsSupportedCard(const std::string& description)
{
    // A match in vhwb.dat marks the card unsupported regardless of the other rules.
    if (std::FILE* black = plat::OpenFileForReading("vhwb.dat")) {
        bool listed = ListContains(black, description);
        std::fclose(black);
        if (listed)
            return false;
    }
    // When vhw.dat exists it alone decides: a card not listed there is unsupported even if it
    // would pass the fallback rule.
    if (std::FILE* white = plat::OpenFileForReading("vhw.dat")) {
        bool listed = ListContains(white, description);
        std::fclose(white);
        return listed;
    }
    // With neither file present, a driver dated 2002 or later or a description naming one of these
    // vendors counts as supported; mDriverYear stays 0 when the date is unknown.
    return mDriverYear >= 2002 || FindNoCase(description.c_str(), "nvidia") >= 0 ||
        FindNoCase(description.c_str(), "radeon") >= 0 || FindNoCase(description.c_str(), "ati ") >= 0;
}

bool D3DTester::ProbeD3D8(uint8_t*, std::string&, std::string&)
{
    // No library is loaded by name to identify the adapter: the DirectDraw identity serves.
    return false;
}

void D3DTester::UploadTile(const D3DTestImage& image, Surface* texture, int tileX, int tileY, int tileWidth,
                           int tileHeight)
{
    SurfaceDesc d;
    CheckResult(texture->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY), "Lock Texture");
    // Clips the tile to the image; for a 100-wide image the tile at tileX 64 copies only 36
    // columns.
    const int w = std::min(tileWidth, image.mWidth - tileX), h = std::min(tileHeight, image.mHeight - tileY);
    uint8_t* base = static_cast<uint8_t*>(d.surface);
    // A partial tile first zeroes the whole locked surface, so the uncovered texels are
    // transparent black rather than leftovers from the previous tile.
    if (w < tileWidth || h < tileHeight)
        std::memset(base, 0, size_t(d.pitch) * d.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p = image.mPixels[size_t(tileY + y) * image.mWidth + tileX + x];
            // The 2-byte path keeps the top four bits of each channel: 0x80FF0000 becomes 0x8F00.
            if (gTestUsesA8R8G8B8)
                StorePixel(base + size_t(y) * d.pitch + size_t(x) * 4, 4, p);
            else
                StorePixel(base + size_t(y) * d.pitch + size_t(x) * 2, 2,
                           (p >> 16 & 0xF000) | (p >> 12 & 0xF00) | (p >> 8 & 0xF0) | (p >> 4 & 0xF));
        }
    CheckResult(texture->Unlock(), "Texture Unlock");
}

void D3DTester::DrawTile(const D3DTestImage& image, Device3D* device, Surface* texture, int x, int y, int tileX,
                         int tileY, int tileWidth, int tileHeight, uint32_t color)
{
    UploadTile(image, texture, tileX, tileY, tileWidth, tileHeight);
    // The half-pixel shift aligns texel centres with pixel centres; u and v cover the drawn part
    // of the 64×64 texture, 1.0 for a full tile.
    const float fx = x - 0.5f, fy = y - 0.5f, u = tileWidth / 64.0f, v = tileHeight / 64.0f;
    TLVertex q[4];
    q[0] = {fx, fy, 0, 1, color, 0, 0, 0};
    q[1] = {fx, fy + tileHeight, 0, 1, color, 0, 0, v};
    q[2] = {fx + tileWidth, fy, 0, 1, color, 0, u, 0};
    q[3] = {fx + tileWidth, fy + tileHeight, 0, 1, color, 0, u, v};
    CheckResult(device->SetTexture(0, texture), "SetTexture theTexture");
    CheckResult(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTLVertexFVF, q, 4, D3DDP_WAIT), "DrawPrimitive");
    CheckResult(device->SetTexture(0, nullptr), "SetTexture NULL");
}

void D3DTester::DrawTo(const D3DTestImage& image, Device3D* device, Surface* texture, int x, int y, uint32_t color)
{
    // Each tile is uploaded into the same texture just before it is drawn, so the tiles go one at
    // a time in row order.
    for (int ty = 0; ty < image.mHeight; ty += 64)
        for (int tx = 0; tx < image.mWidth; tx += 64)
            DrawTile(image, device, texture, x + tx, y + ty, tx, ty, 64, 64, color);
}

void D3DTester::CopyPrimary()
{
    SurfaceDesc d;
    CheckResult(mTestSurface->Lock(nullptr, &d, DDLOCK_WAIT), "CopyPrimary Lock");
    const PixelFormat& pf = d.pixelFormat;
    // Only 16-bit and 32-bit targets are read; the surface is unlocked before throwing so it is
    // not left locked.
    if (pf.bits != 16 && pf.bits != 32) {
        mTestSurface->Unlock();
        throw TestException(pf.bits == 24 ? "Can't test 24-bit mode." : "Invalid Color Depth");
    }
    const uint32_t bpp = pf.bits / 8;
    for (int y = 0; y < mTestImage.mHeight && y < d.height; ++y)
        for (int x = 0; x < mTestImage.mWidth && x < d.width; ++x) {
            uint32_t p = LoadPixel(static_cast<const uint8_t*>(d.surface) + size_t(y) * d.pitch + size_t(x) * bpp, bpp);
            // Moves each channel's top bit to the top of its byte (red bit 23, green 15, blue 7)
            // and forces opaque alpha; only the overlap of image and surface is copied.
            mTestImage.mPixels[size_t(y) * mTestImage.mWidth + x] = 0xFF000000 | (Align(p, pf.redMask, 23) & 0xFF0000) |
                (Align(p, pf.greenMask, 15) & 0xFF00) | (Align(p, pf.blueMask, 7) & 0xFF);
        }
    mTestSurface->Unlock();
}

bool D3DTester::BlendTest(uint32_t srcBlend, const char* srcLabel, uint32_t destBlend, const char* destLabel,
                          bool modulateAlpha, const Drawing* drawings, int count, bool stripes, uint32_t expected,
                          const char* failure, const char* warning)
{
    try {
        CheckResult(mDevice->BeginScene(), "");
        // Clearing to opaque black gives every test the same known background.
        CheckResult(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), "Clear");
        CheckResult(mDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1),
                    "D3DRENDERSTATE_ALPHABLENDENABLE, TRUE");
        CheckResult(mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, srcBlend), srcLabel);
        CheckResult(mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, destBlend), destLabel);
        CheckResult(mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE),
                    "D3DRENDERSTATE_CULLMODE, D3DCULL_NONE");
        if (modulateAlpha)
            CheckResult(mDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
                        "D3DTSS_ALPHAOP, D3DTOP_MODULATE");
        D3DTestImage image(64, 64);
        for (int i = 0; i < count; ++i) {
            if (drawings[i].stripes)
                image.FillStripes();
            else
                image.Fill(0, 0, 64, 64, drawings[i].fill);
            DrawTo(image, mDevice, mTexture1, drawings[i].x, drawings[i].y, drawings[i].colour);
        }
        mDevice->EndScene();
        CopyPrimary();
    } catch (const TestException& e) {
        // The scene is ended even on failure, since the error may come after BeginScene succeeded.
        mDevice->EndScene();
        return SetFailure(e.what());
    }
    // The clipping test draws stripes at (-2, -2); a two-column shift keeps parity, so screen
    // column 0 shows a black column. The 62×62 visible part is compared from the origin, and
    // mismatches only warn.
    if (stripes) {
        if (mTestImage.CountStripeMismatches(62, 62, 0, 0) > 0)
            return SetWarning("Clip problem detected.");
        return true;
    }
    int mismatches = 0;
    // Only the top-left 10×10 pixels are judged: any pixel beyond tolerance fails, while a close
    // but varying area only warns.
    const bool uniform = mTestImage.CheckColor(expected, mismatches, 10, 10);
    if (mismatches > 0)
        return SetFailure(failure);
    if (!uniform)
        return SetWarning(warning);
    return true;
}

bool D3DTester::TestAlphaBlend()
{
    // Half-alpha red over opaque blue gives red about 255 × 128 / 255 = 128 and blue 127, both
    // within tolerance of 0x7F.
    const Drawing d[] = {{0xFF0000FF, 0xFFFFFFFF, false, 0, 0}, {0x80FF0000, 0xFFFFFFFF, false, 0, 0}};
    return BlendTest(D3DBLEND_SRCALPHA, "D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA", D3DBLEND_INVSRCALPHA,
                     "D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA", false, d, 2, false, 0x7F007F,
                     "Alpha blend Not Supported", "Alpha blend test not uniform.");
}

bool D3DTester::TestAdditiveBlend()
{
    // 0x40 added twice per channel gives 0x80 in each.
    const Drawing d[] = {{0xFF404040, 0xFFFFFFFF, false, 0, 0}, {0xFF404040, 0xFFFFFFFF, false, 0, 0}};
    return BlendTest(D3DBLEND_ONE, "D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE", D3DBLEND_ONE,
                     "D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE", false, d, 2, false, 0x808080,
                     "Additive blend not supported.", "Additive blend test not uniform.");
}

bool D3DTester::TestAlphaAddBlend()
{
    // Opaque 0x40 first, then 0x80 scaled by alpha 0x80 adds about 0x40, about 0x80 per channel.
    const Drawing d[] = {{0xFF404040, 0xFFFFFFFF, false, 0, 0}, {0x80808080, 0xFFFFFFFF, false, 0, 0}};
    return BlendTest(D3DBLEND_SRCALPHA, "D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA", D3DBLEND_ONE,
                     "D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE", false, d, 2, false, 0x808080,
                     "AlphaAdd blend not supported.", "AlphaAdd blend test not uniform.");
}

bool D3DTester::TestAlphaModulatedBlend()
{
    // Same expected colour as the alpha test, but the half alpha appears only in 0x80FFFFFF, so
    // the mix relies on D3DTOP_MODULATE combining the two alphas.
    const Drawing d[] = {{0xFF0000FF, 0xFFFFFFFF, false, 0, 0}, {0xFFFF0000, 0x80FFFFFF, false, 0, 0}};
    return BlendTest(D3DBLEND_SRCALPHA, "D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA", D3DBLEND_INVSRCALPHA,
                     "D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA", true, d, 2, false, 0x7F007F,
                     "AlphaModulated blend not supported.", "AlphaModulated blend test not uniform.");
}

bool D3DTester::TestClipping()
{
    const Drawing d[] = {{0, 0xFFFFFFFF, true, -2, -2}};
    return BlendTest(D3DBLEND_SRCALPHA, "D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA", D3DBLEND_INVSRCALPHA,
                     "D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA", false, d, 1, true, 0, "", "");
}

bool D3DTester::RunBlendTests()
{
    // Stops at the first test that fails; warnings let the later tests run.
    return TestAlphaBlend() && TestAdditiveBlend() && TestAlphaAddBlend() && TestAlphaModulatedBlend() &&
        TestClipping();
}

} // namespace Kivo
