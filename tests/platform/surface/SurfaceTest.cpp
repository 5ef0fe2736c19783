/*
 * Exercises the emulated DirectDraw layer through its public calls: pixel formats and pitch,
 * locking, blits with colour keys, stretching, clipping and overlap, the primary and its flip
 * chain under exclusive mode, video memory accounting, injected failures, palettes, and the two
 * presenters that hand out the primary's pixels. Each test builds a Display, which owns one
 * DirectDraw object for the test's scope, and creates surfaces through it. The tests release their
 * own surfaces, clippers and palettes. Pixels are written and read either natively or as ARGB, so
 * the expected values below are worked through the format conversions.
 */
#include "platform/surface/DirectDraw.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace plat;

namespace {

// Owns one DirectDraw built from the given config; Release in the destructor drops the reference
// taken by new.
struct Display {
    explicit Display(DisplayConfig cfg = DisplayConfig{}) : dd(new DirectDraw(cfg)) { }
    ~Display() { dd->Release(); }
    // Creates a plain offscreen surface of w x h. The pixel format flag is set only when a format
    // is passed; otherwise the description carries no format. A failed creation is recorded by the
    // EXPECT and yields whatever s holds, nullptr unless CreateSurface set it.
    Surface* Offscreen(int w, int h, const PixelFormat* pf = nullptr, uint32_t caps = DDSCAPS_OFFSCREENPLAIN)
    {
        SurfaceDesc d;
        d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (pf ? uint32_t(DDSD_PIXELFORMAT) : 0u);
        d.width = w;
        d.height = h;
        d.caps = caps;
        if (pf)
            d.pixelFormat = *pf;
        Surface* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(d, &s), DD_OK);
        return s;
    }
    DirectDraw* dd;
};

// Converts the ARGB colour to the surface's own format and writes it to every pixel, row by row.
void Fill(Surface* s, uint32_t argb)
{
    for (int y = 0; y < s->Height(); ++y)
        for (int x = 0; x < s->Width(); ++x)
            s->WriteNative(x, y, ARGBToNative(argb, s->Format()));
}

} // namespace

TEST(Surface, FormatsPitchAndLockRoundTrip)
{
    DisplayConfig cfg;
    // Twelve padding bytes per row make the pitch differ from width times bytes per pixel, so the
    // pointer arithmetic below would land on the wrong row if it used the width.
    cfg.pitchPaddingBytes = 12;
    Display d(cfg);
    const PixelFormat formats[] = {PixelFormat::XRGB8888(), PixelFormat::RGB565(), PixelFormat::RGB555(),
                                   PixelFormat::XBGR8888()};
    for (const PixelFormat& pf : formats) {
        Surface* s = d.Offscreen(5, 3, &pf);
        SurfaceDesc desc;
        ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT), DD_OK);
        // Row bytes are rounded up to a multiple of four, then the padding is added. At 16 bits, 5
        // pixels are 10 bytes, rounded to 12, plus 12 gives 24. At 32 bits, 20 bytes stay 20 and
        // give 32.
        EXPECT_EQ(desc.pitch, int(((5 * pf.bits / 8 + 3) & ~3u) + 12));
        EXPECT_EQ(desc.pixelFormat, pf);
        // Row 2, column 4 through the pitch, read back through the surface's own accessor.
        StorePixel(static_cast<uint8_t*>(desc.surface) + 2 * desc.pitch + 4 * pf.BytesPerPixel(), pf.BytesPerPixel(),
                   ARGBToNative(0xFFFF8000, pf));
        EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT), DD_OK); // nested locks only count
        EXPECT_EQ(s->Unlock(), DD_OK);
        EXPECT_EQ(s->Unlock(), DD_OK);
        // Two locks need two unlocks; the third reports that the surface is no longer locked.
        EXPECT_EQ(s->Unlock(), DDERR_NOTLOCKED);
        uint32_t back = s->ReadARGB(4, 2);
        // The mask keeps the top five bits of each colour channel, which every listed format
        // stores, so 0xFF8000 compares as 0xF88000 in 5, 6 or 8 bits; the bit depth is printed on
        // failure.
        EXPECT_EQ(back & 0xF8F8F8, 0xF88000u) << pf.bits;
        s->Release();
    }
    // Channel expansion repeats the top bits, so full fields read back as 255.
    EXPECT_EQ(NativeToARGB(0xFFFF, PixelFormat::RGB565()), 0xFFFFFFFFu);
    EXPECT_EQ(NativeToARGB(0x7C00, PixelFormat::RGB555()), 0xFFFF0000u);
    // 0x8F84 splits into the 4-bit fields 8, F, 8 and 4, and each nibble is doubled to 0x88, 0xFF,
    // 0x88 and 0x44.
    EXPECT_EQ(NativeToARGB(0x8F84, PixelFormat::A4R4G4B4()), 0x88FF8844u);
    // The reverse keeps each channel's top four bits: 0x80, 0xFF, 0x80 and 0x40 become 8, F, 8 and
    // 4.
    EXPECT_EQ(ARGBToNative(0x80FF8040, PixelFormat::A4R4G4B4()), 0x8F84u);
    // RGB565 drops alpha. Red 0xFF gives 0x1F at bit 11 (0xF800), green 0x80 gives 0x20 at bit 5
    // (0x400) and blue 0x40 gives 0x08, together 0xFC08.
    EXPECT_EQ(ARGBToNative(0x80FF8040, PixelFormat::RGB565()), 0xFC08u);
}

TEST(Surface, BltCopiesKeysStretchesAndChecksRectangles)
{
    Display d;
    PixelFormat pf = PixelFormat::RGB565();
    Surface* src = d.Offscreen(2, 1, &pf);
    Surface* dst = d.Offscreen(8, 2, &pf);
    src->WriteNative(0, 0, 0x1111);
    src->WriteNative(1, 0, 0xF81F); // the key colour
    // A range whose low and high are the same value keys out exactly that one colour.
    ColorKey key{0xF81F, 0xF81F};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    // Opaque black is native 0 in RGB565, which is what the keyed pixel must still read.
    Fill(dst, 0xFF000000);

    SurfaceRect to{0, 0, 2, 1};
    ASSERT_EQ(dst->Blt(&to, src, nullptr, DDBLT_WAIT | DDBLT_KEYSRC), DD_OK);
    EXPECT_EQ(dst->ReadNative(0, 0), 0x1111u);
    EXPECT_EQ(dst->ReadNative(1, 0), 0u); // keyed pixel left alone

    // Nearest stretch of 2 columns onto 4 samples 0, 0, 1, 1.
    SurfaceRect wide{2, 1, 6, 2};
    // No key flag is passed here, so the key colour is copied like any other.
    ASSERT_EQ(dst->Blt(&wide, src, nullptr, DDBLT_WAIT), DD_OK);
    EXPECT_EQ(dst->ReadNative(2, 1), 0x1111u);
    EXPECT_EQ(dst->ReadNative(3, 1), 0x1111u);
    EXPECT_EQ(dst->ReadNative(4, 1), 0xF81Fu);
    EXPECT_EQ(dst->ReadNative(5, 1), 0xF81Fu);

    // Unclipped surfaces refuse rectangles outside them; a clipper cuts them instead.
    SurfaceRect outside{6, 0, 10, 1};
    EXPECT_EQ(dst->Blt(&outside, src, nullptr, DDBLT_WAIT), DDERR_INVALIDRECT);
    SurfaceRect badSource{1, 0, 3, 1};
    EXPECT_EQ(dst->Blt(&to, src, &badSource, DDBLT_WAIT), DDERR_INVALIDRECT);
    SurfaceRect empty{1, 0, 1, 1};
    // A rectangle with equal left and right is empty and is also rejected.
    EXPECT_EQ(dst->Blt(&empty, src, nullptr, DDBLT_WAIT), DDERR_INVALIDRECT);
    Clipper* clipper = nullptr;
    // With a clipper attached, a destination reaching past the right edge is cut to column 7
    // instead of refused, and that column receives source column 0.
    ASSERT_EQ(d.dd->CreateClipper(0, &clipper), DD_OK);
    dst->SetClipper(clipper);
    clipper->Release();
    SurfaceRect partly{7, 0, 9, 1};
    EXPECT_EQ(dst->Blt(&partly, src, nullptr, DDBLT_WAIT), DD_OK);
    EXPECT_EQ(dst->ReadNative(7, 0), 0x1111u);

    // No blit while either side is locked; a key is needed for keyed blits.
    SurfaceDesc desc;
    src->Lock(nullptr, &desc, DDLOCK_WAIT);
    // The lock on the source alone is enough to refuse the blit.
    EXPECT_EQ(dst->Blt(&to, src, nullptr, DDBLT_WAIT), DDERR_SURFACEBUSY);
    src->Unlock();
    // dst has no source colour key set, so a keyed blit from it fails.
    EXPECT_EQ(src->Blt(nullptr, dst, nullptr, DDBLT_KEYSRC), DDERR_NOCOLORKEY);
    src->MarkLost();
    EXPECT_EQ(dst->Blt(&to, src, nullptr, DDBLT_WAIT), DDERR_SURFACELOST);

    // Overlapping blit within one surface reads the original pixels.
    Surface* row = d.Offscreen(4, 1, &pf);
    for (int x = 0; x < 4; ++x)
        row->WriteNative(x, 0, uint32_t(x + 1));
    SurfaceRect from{0, 0, 3, 1}, shifted{1, 0, 4, 1};
    // The row holds 1, 2, 3, 4. Copying columns 0..2 onto 1..3 must give 1, 1, 2, 3, whereas a
    // plain left-to-right copy would reread its own output and give 1, 1, 1, 1.
    ASSERT_EQ(row->Blt(&shifted, row, &from, DDBLT_WAIT), DD_OK);
    EXPECT_EQ(row->ReadNative(1, 0), 1u);
    EXPECT_EQ(row->ReadNative(3, 0), 3u);

    // Colour fill and conversion between formats.
    BltFx fx;
    // Fill colours are given in the destination's native format: 0x07E0 sets all six green bits of
    // RGB565, which reads back as opaque pure green.
    fx.fillColor = 0x07E0;
    // A null rectangle and a null source fill the whole of dst.
    ASSERT_EQ(dst->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_EQ(dst->ReadARGB(0, 0), 0xFF00FF00u);
    PixelFormat x8 = PixelFormat::XRGB8888();
    Surface* wideFmt = d.Offscreen(8, 2, &x8);
    ASSERT_EQ(wideFmt->Blt(nullptr, dst, nullptr, DDBLT_WAIT), DD_OK);
    // The top byte of XRGB8888 is unused, so only the colour bits are compared.
    EXPECT_EQ(wideFmt->ReadNative(3, 1) & 0xFFFFFF, 0x00FF00u);
    for (Surface* s : {src, dst, row, wideFmt})
        s->Release();
}

TEST(Surface, PrimaryFlipChainModesAndVideoMemory)
{
    DisplayConfig cfg;
    // A 24-bit desktop with a separate 16-bit format lets the test tell which of the two a surface
    // took.
    cfg.desktopFormat = PixelFormat::RGB888();
    cfg.format16 = PixelFormat::RGB555();
    cfg.videoMemoryBytes = 3u << 20;
    Display d(cfg);

    SurfaceDesc primary;
    primary.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    primary.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    primary.backBufferCount = 1;
    Surface* front = nullptr;
    // Both a flipping primary and a mode change require exclusive mode first.
    EXPECT_EQ(d.dd->CreateSurface(primary, &front), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(d.dd->SetDisplayMode(800, 600, 16), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(d.dd->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    // 24 bits is refused here even though the desktop uses it.
    EXPECT_EQ(d.dd->SetDisplayMode(800, 600, 24), DDERR_INVALIDMODE);
    ASSERT_EQ(d.dd->SetDisplayMode(800, 600, 16), DD_OK);
    ASSERT_EQ(d.dd->CreateSurface(primary, &front), DD_OK);
    // The 16-bit mode uses the configured format16, so the primary is RGB555, not RGB565.
    EXPECT_EQ(front->Format(), PixelFormat::RGB555());
    EXPECT_EQ(front->Width(), 800);
    Surface* back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(DDSCAPS_BACKBUFFER, &back), DD_OK);
    back->WriteNative(0, 0, 0x7C00);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    // After the flip, the front shows what was written to the back buffer.
    EXPECT_EQ(front->ReadNative(0, 0), 0x7C00u);
    EXPECT_EQ(back->Flip(), DDERR_NOTFLIPPABLE);

    // Two 800 x 600 x 2 buffers leave about 1.1 MB of the 3 MB.
    uint32_t total = 0, free = 0;
    ASSERT_EQ(d.dd->GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, &total, &free), DD_OK);
    EXPECT_EQ(total, 3u << 20);
    // 3 << 20 is 3,145,728 bytes. The two 800 x 600 16-bit buffers take 1,920,000, leaving
    // 1,225,728.
    EXPECT_EQ(free, (3u << 20) - 2 * 800 * 600 * 2);
    SurfaceDesc big;
    big.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    big.pixelFormat = PixelFormat::XRGB8888();
    big.width = 800;
    big.height = 600;
    big.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    Surface* s = nullptr;
    // An 800 x 600 XRGB8888 surface needs 1,920,000 bytes, more than is left; the same request in
    // system memory succeeds.
    EXPECT_EQ(d.dd->CreateSurface(big, &s), DDERR_OUTOFVIDEOMEMORY);
    big.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    ASSERT_EQ(d.dd->CreateSurface(big, &s), DD_OK);
    s->Release();
    big.width = 0;
    // A zero width is rejected as bad parameters.
    EXPECT_EQ(d.dd->CreateSurface(big, &s), DDERR_INVALIDPARAMS);
    back->Release();
    front->Release();

    // Windowed again: the desktop's 24-bit format comes back for a new primary.
    d.dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    SurfaceDesc windowed;
    windowed.flags = DDSD_CAPS;
    windowed.caps = DDSCAPS_PRIMARYSURFACE;
    ASSERT_EQ(d.dd->CreateSurface(windowed, &front), DD_OK);
    EXPECT_EQ(front->Format().bits, 24u);
    EXPECT_EQ(front->Width(), cfg.desktopWidth);
    Surface* second = nullptr;
    // A second primary is refused while one exists.
    EXPECT_EQ(d.dd->CreateSurface(windowed, &second), DDERR_PRIMARYSURFACEALREADYEXISTS);
    front->Release();
}

TEST(Surface, ConfigurationQueriesAndInjectedFailures)
{
    DisplayConfig cfg;
    // A negative monitor rate makes the frequency query fail.
    cfg.monitorHz = -1;
    // Failures are injected by method name: the named call returns that code and leaves its output
    // pointer null.
    cfg.failures["CreateClipper"] = DDERR_OUTOFMEMORY;
    Display d(cfg);
    uint32_t hz = 0;
    EXPECT_TRUE(Failed(d.dd->GetMonitorFrequency(&hz)));
    Clipper* c = nullptr;
    EXPECT_EQ(d.dd->CreateClipper(0, &c), DDERR_OUTOFMEMORY);
    EXPECT_EQ(c, nullptr);
    DeviceIdentifier id;
    ASSERT_EQ(d.dd->GetDeviceIdentifier(&id, 0), DD_OK);
    EXPECT_STREQ(id.description, DisplayConfig::DefaultIdentifier().description);
    uint32_t line = 0;
    HRESULT scan = d.dd->GetScanLine(&line);
    // Either code is accepted, since the answer depends on the moment of the call.
    EXPECT_TRUE(scan == DD_OK || scan == DDERR_VERTICALBLANKINPROGRESS);

    PaletteEntry entries[256];
    entries[3] = {10, 20, 30, 40};
    Palette* pal = nullptr;
    ASSERT_EQ(d.dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA, entries, &pal), DD_OK);
    // Entry 3's fields 10, 20, 30 and 40 come back as red 0x0A, green 0x14, blue 0x1E and alpha
    // 0x28, with the fourth field appearing as alpha.
    EXPECT_EQ(pal->ARGB(3), 0x280A141Eu);
    pal->Release();
}

TEST(Surface, HandsOverOnlyTheBandsThatChanged)
{
    DisplayConfig cfg;
    cfg.desktopWidth = 100;
    cfg.desktopHeight = 80;
    Display d(cfg);
    std::vector<std::vector<SurfaceRect>> calls;
    // The region presenter receives the desktop's size and the list of changed rectangles. Each
    // call's rectangles are copied so they can be checked after the call.
    d.dd->SetRegionPresenter([&](const uint32_t*, int w, int h, const SurfaceRect* r, int n) {
        EXPECT_EQ(w, 100);
        EXPECT_EQ(h, 80);
        calls.emplace_back(r, r + n);
    });
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS;
    desc.caps = DDSCAPS_PRIMARYSURFACE;
    Surface* primary = nullptr;
    ASSERT_EQ(d.dd->CreateSurface(desc, &primary), DD_OK);
    const int band = DirectDraw::kBandRows;
    // Writes the pixels inside a lock, then asks for a present and returns whether anything
    // changed.
    auto write = [&](const std::vector<std::array<int, 3>>& pixels) {
        SurfaceDesc lock;
        primary->Lock(nullptr, &lock, DDLOCK_WAIT);
        for (const auto& p : pixels)
            primary->WriteNative(p[0], p[1], uint32_t(p[2]));
        primary->Unlock();
        return d.dd->PresentIfChanged();
    };
    // The first picture differs everywhere: one rectangle over all of it.
    EXPECT_TRUE(d.dd->PresentIfChanged());
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 1u);
    EXPECT_EQ(calls[0][0].right - calls[0][0].left, 100);
    EXPECT_EQ(calls[0][0].bottom - calls[0][0].top, 80);
    // Written but unchanged (the unused top byte does not count): told so, with no rectangle.
    EXPECT_FALSE(write({{{5, 5, 0x7F000000}}}));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[1].empty());
    // Two far pixels: two rectangles of whole bands, each as wide as its changes.
    EXPECT_TRUE(write({{{3, 1, 0xFF}}, {{90, 70, 0xFF00}}, {{40, 72, 0xFF00}}}));
    ASSERT_EQ(calls.size(), 3u);
    ASSERT_EQ(calls[2].size(), 2u);
    EXPECT_EQ(calls[2][0].left, 3);
    EXPECT_EQ(calls[2][0].right, 4);
    EXPECT_EQ(calls[2][0].top, 0);
    EXPECT_EQ(calls[2][0].bottom, band);
    EXPECT_EQ(calls[2][1].left, 40);
    EXPECT_EQ(calls[2][1].right, 91);
    EXPECT_EQ(calls[2][1].top, 70 / band * band);
    // The last band is cut to the desktop's 80 rows.
    EXPECT_EQ(calls[2][1].bottom, std::min(80, (70 / band + 1) * band));
    // Nothing written at all: not even asked.
    EXPECT_FALSE(d.dd->PresentIfChanged());
    EXPECT_EQ(calls.size(), 3u);
    primary->Release();
}

TEST(Surface, PresentsChangedPrimaryAsMaskedXrgb)
{
    DisplayConfig cfg;
    cfg.desktopWidth = 4;
    cfg.desktopHeight = 2;
    for (const PixelFormat& pf : {PixelFormat::XRGB8888(), PixelFormat::RGB565()}) {
        cfg.desktopFormat = pf;
        Display d(cfg);
        std::vector<uint32_t> shown;
        int calls = 0;
        d.dd->SetPresenter([&](const uint32_t* p, int w, int h) {
            shown.assign(p, p + w * h);
            ++calls;
        });
        // The visible size limits what the presenter receives to 3 x 2 pixels of the 4 x 2
        // desktop.
        d.dd->SetVisibleSize(3, 2);
        SurfaceDesc desc;
        desc.flags = DDSD_CAPS;
        desc.caps = DDSCAPS_PRIMARYSURFACE;
        Surface* primary = nullptr;
        ASSERT_EQ(d.dd->CreateSurface(desc, &primary), DD_OK);
        // The first present counts as a change. The second, with nothing new, neither returns true
        // nor calls the presenter.
        EXPECT_TRUE(d.dd->PresentIfChanged());
        EXPECT_FALSE(d.dd->PresentIfChanged()); // nothing changed since
        SurfaceDesc lock;
        primary->Lock(nullptr, &lock, DDLOCK_WAIT);
        primary->WriteNative(2, 1, pf.bits == 32 ? 0xAB00FF00 : 0x07E0);
        primary->Unlock();
        ASSERT_TRUE(d.dd->PresentIfChanged());
        ASSERT_EQ(shown.size(), 6u);
        // Pixel (2, 1) is index 1 * 3 + 2 = 5 in the 3-wide picture. 0xAB00FF00 loses its top
        // byte, and RGB565 0x07E0 expands to 0x00FF00, so both passes show 0x00FF00.
        EXPECT_EQ(shown[5], 0x00FF00u);
        EXPECT_EQ(calls, 2);
        primary->Release();
    }
}
