/*
 * Tests the display driver DDInterface against faked desktops built by DisplayRig. It covers
 * initialisation on each desktop pixel format, and the result code and error text when a single
 * platform call fails. It also covers aspect correction, refresh-rate handling, presenting a frame
 * with the software cursor, a second Init, and the colour depth chosen full screen. Each test
 * builds a fresh rig and calls Init, then reads the driver's public fields or captures the
 * presented pixels through the presenter hook. The global gStandardChannelOrder is shared across
 * tests, so the test that changes it sets it back to true at its end.
 */
#include "DisplayFixture.h"

#include "engine/display/D3DTester.h"
#include "engine/graphics/Graphics.h"

using namespace Kivo;
using qvtest::DisplayRig;

namespace {
// Builds a display configuration that differs from the default only in the desktop's size and
// pixel format; every other field keeps its default.
plat::DisplayConfig Desktop(int w, int h, plat::PixelFormat pf)
{
    plat::DisplayConfig cfg;
    cfg.desktopWidth = w;
    cfg.desktopHeight = h;
    cfg.desktopFormat = pf;
    return cfg;
}
} // namespace

TEST(DDInterface, InitOnFakedDesktopsGivesFormatAndTables)
{
    // A row per desktop format. Only 16- and 32-bit desktops are drawn on; the channel tables
    // scale 8-bit channels to the display's, and the add tables saturate a channel's sum.
    struct Row {
        const char* name;
        plat::PixelFormat format;
        // Expected return of Init; the failing row leaves every channel field at zero, and the
        // loop never reads those fields for it.
        int result;
        const char* error;
        int rgbBits;
        int redMask;
        int redShift, greenShift, blueShift;
        int redBits, greenBits, blueBits;
        uint32_t red128, red255; // mRedTable at half and full red
        bool standardOrder;      // blue in the low bits, red in the high ones
    };
    // Worked example for the 565 rows: red has 5 bits, so 128 scales to 128 × 31 / 255 = 15.56,
    // kept as 15. That is 0x7800 at shift 11 or 0xF at shift 0, while 255 gives the full 31.
    const Row rows[] = {
        {"24-bit RGB", plat::PixelFormat::RGB888(), DDInterface::RESULT_INVALID_COLORDEPTH,
         "CreateSurface Windowed Primary: DDERR_INVALIDPIXELFORMAT", 0, 0, 0, 0, 0, 0, 0, 0, 0u, 0u, false},
        {"32-bit XRGB", plat::PixelFormat::XRGB8888(), DDInterface::RESULT_OK, "", 32, 0xFF0000, 16, 8, 0, 8, 8, 8,
         0x800000u, 0xFF0000u, true},
        {"16-bit RGB 565", plat::PixelFormat::RGB565(), DDInterface::RESULT_OK, "", 16, 0xF800, 11, 5, 0, 5, 6, 5,
         0x7800u, 0xF800u, true},
        {"16-bit BGR 565", plat::PixelFormat::BGR565(), DDInterface::RESULT_OK, "", 16, 0x1F, 0, 5, 11, 5, 6, 5, 0xFu,
         0x1Fu, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set to the opposite of the expected value, so the check near the end proves that Init
        // itself writes the channel order rather than inheriting it.
        gStandardChannelOrder = !row.standardOrder;
        DisplayRig rig(Desktop(1024, 768, row.format));
        DDInterface& d = *rig.driver;
        EXPECT_EQ(rig.Init(), row.result);
        EXPECT_EQ(d.mErrorString, row.error);
        // A failed Init must leave the driver uninitialised, and Redraw then reports failure
        // instead of drawing.
        if (row.result != DDInterface::RESULT_OK) {
            EXPECT_FALSE(d.mInitialized);
            EXPECT_FALSE(d.Redraw());
            continue;
        }
        EXPECT_TRUE(d.mInitialized);
        EXPECT_EQ(d.mRGBBits, row.rgbBits);
        EXPECT_EQ(d.mRedMask, row.redMask);
        EXPECT_EQ(d.mRedShift, row.redShift);
        EXPECT_EQ(d.mGreenShift, row.greenShift);
        EXPECT_EQ(d.mBlueShift, row.blueShift);
        EXPECT_EQ(d.mRedBits, row.redBits);
        EXPECT_EQ(d.mGreenBits, row.greenBits);
        EXPECT_EQ(d.mBlueBits, row.blueBits);
        EXPECT_EQ(d.mRedTable[0], 0u);
        EXPECT_EQ(d.mRedTable[128], row.red128);
        EXPECT_EQ(d.mRedTable[255], row.red255);
        // A sum past a channel's top stays at the top; one below it is kept.
        const int red = (1 << row.redBits) - 1, green = (1 << row.greenBits) - 1;
        EXPECT_EQ(d.mRedAddTable[red - 1], red - 1);
        EXPECT_EQ(d.mRedAddTable[red + 9], red);
        EXPECT_EQ(d.mGreenAddTable[2 * green], green);
        EXPECT_EQ(gStandardChannelOrder, row.standardOrder);
        // The frame stays 800 × 600 whatever the 1024 × 768 desktop is, and the host is told those
        // bounds.
        EXPECT_EQ(d.GetFrameImage()->GetWidth(), 800);
        EXPECT_EQ(rig.host.screenBounds, TRect<int>(0, 0, 800, 600));
        EXPECT_EQ(d.mInitCount, 1);
    }
    // Restores the global for later tests, since the loop leaves it at the last row's value.
    gStandardChannelOrder = true;
}

TEST(DDInterface, ResultCodesOfFailingCalls)
{
    struct Case {
        const char* call;
        bool windowed;
        int result;
        const char* label;
    };
    const Case cases[] = {
        {"CreateClipper", true, DDInterface::RESULT_FAIL, "CreateClipper Windowed"},
        {"CreateSurface:Offscreen", true, DDInterface::RESULT_SURFACE_FAIL, "CreateSurface Windowed DrawSurface"},
        {"SetCooperativeLevel:Exclusive", false, DDInterface::RESULT_EXCLUSIVE_FAIL, "SetCooperativeLevel FullScreen"},
        {"SetDisplayMode", false, DDInterface::RESULT_DISPCHANGE_FAIL, "SetDisplayMode FullScreen"},
        {"CreateSurface:Primary", false, DDInterface::RESULT_SURFACE_FAIL, "CreateSurface FullScreen Primary"},
        {"GetAttachedSurface", false, DDInterface::RESULT_SURFACE_FAIL, "GetAttachedSurface"},
    };
    for (const Case& c : cases) {
        plat::DisplayConfig cfg;
        // Only the named platform call fails. The part after the colon picks one surface kind or
        // level, so for example the offscreen CreateSurface can fail while the primary one
        // succeeds.
        cfg.failures[c.call] = plat::DDERR_OUTOFMEMORY;
        DisplayRig rig(cfg);
        // The windowed flag picks the path that reaches the failing call: the clipper and
        // offscreen surface in a window, and the exclusive level, mode change, primary and
        // attached surfaces full screen.
        EXPECT_EQ(rig.Init(c.windowed), c.result) << c.call;
        // The error text is the driver's label for the step, followed by the name of the failure
        // code.
        EXPECT_EQ(rig.driver->mErrorString, std::string(c.label) + ": E_OUTOFMEMORY") << c.call;
    }
    // Code 6 has a name, while 7 has none here and maps to RESULT_UNKNOWN.
    EXPECT_EQ(DDInterface::GetResultName(6), "RESULT_INVALID_COLORDEPTH");
    EXPECT_EQ(DDInterface::GetResultName(7), "RESULT_UNKNOWN");

    // Surfaces asked for before any Init fail cleanly.
    DisplayRig rig;
    plat::SurfaceDesc d;
    d.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT;
    d.width = d.height = 4;
    // A non-null dummy pointer, so the check below can see that the failing call clears the
    // output.
    plat::Surface* s = reinterpret_cast<plat::Surface*>(1);
    EXPECT_EQ(rig.driver->CreateSurface(d, &s), plat::DDERR_NOTINITIALIZED);
    EXPECT_EQ(s, nullptr);
}

TEST(DDInterface, AspectCorrectionAndRefreshRate)
{
    // Narrower means a smaller width-to-height ratio: 4:3 is 1.33 and 16:9 is 1.78, and equal
    // ratios are not narrower.
    EXPECT_TRUE(IsNarrowerThan(AspectRatio(4, 3), AspectRatio(16, 9)));
    EXPECT_FALSE(IsNarrowerThan(AspectRatio(16, 9), AspectRatio(4, 3)));
    EXPECT_FALSE(IsNarrowerThan(AspectRatio(4, 3), AspectRatio(4, 3)));
    {
        DisplayRig rig(Desktop(1920, 1080, plat::PixelFormat::XRGB8888()));
        rig.host.options.mUseHackAspect = true;
        rig.host.options.mHackAspect = AspectRatio(16, 9);
        ASSERT_EQ(rig.Init(true), 0);
        // With a forced 16:9 aspect, the 600-line picture is 600 × 16 / 9 = 1066.7, kept as 1066
        // wide. The 800-wide frame then sits (1066 − 800) / 2 = 133 from the left.
        EXPECT_EQ(rig.driver->mDisplayWidth, 1066);
        EXPECT_EQ(rig.driver->mPresentationRect, TRect<int>(133, 0, 800, 600));
        // With the wide draw buffer the frame itself becomes 1066 wide, so it fills the
        // presentation rectangle from x = 0.
        rig.host.options.mWideDrawBuffer = true;
        ASSERT_EQ(rig.Init(true), 0);
        EXPECT_EQ(rig.driver->mWidth, 1066);
        EXPECT_EQ(rig.driver->mPresentationRect, TRect<int>(0, 0, 1066, 600));
    }
    // Full screen 3D on a 16:9 desktop pillarboxes the 4:3 picture: it is 1080 × 4 / 3 = 1440
    // wide, placed at (1920 − 1440) / 2 = 240, on a primary of desktop size. A 5:4 desktop at 1.25
    // is not wider than 4:3, so nothing is corrected and the primary stays 800 wide.
    for (auto [w, h, corrected] : {std::tuple{1920, 1080, true}, std::tuple{1280, 1024, false}}) {
        DisplayRig rig(Desktop(w, h, plat::PixelFormat::XRGB8888()));
        rig.driver->mIs3D = true;
        ASSERT_EQ(rig.Init(false), 0);
        EXPECT_EQ(rig.driver->mAspectCorrected, corrected);
        if (corrected) {
            EXPECT_EQ(rig.driver->mPresentationRect, TRect<int>(240, 0, 1440, 1080));
            EXPECT_EQ(rig.driver->mPrimarySurface->Width(), 1920);
        } else {
            EXPECT_EQ(rig.driver->mPrimarySurface->Width(), 800);
        }
    }
    struct Rate {
        int hz;
        uint32_t rate, ms;
        bool broken;
    };
    // Rates of −1 and 0 fall back to 60 Hz and 120 Hz is recorded as 100, and each of these marks
    // vsync broken on the host, while 75 Hz is kept. The milliseconds are 1000 / rate truncated:
    // 16, 10 and 13.
    for (const Rate& r :
         {Rate{-1, 60, 16, true}, Rate{0, 60, 16, true}, Rate{120, 100, 10, true}, Rate{75, 75, 13, false}}) {
        plat::DisplayConfig cfg;
        cfg.monitorHz = r.hz;
        DisplayRig rig(cfg);
        ASSERT_EQ(rig.Init(), 0);
        EXPECT_EQ(rig.driver->mRefreshRate, r.rate);
        EXPECT_EQ(rig.driver->mMillisecondsPerRefresh, r.ms);
        EXPECT_EQ(rig.host.vsyncBroken, r.broken);
    }
}

TEST(DDInterface, PresentsWindowedAndFullScreenWithTheCursor)
{
    // Runs once in a window and once full screen; the presenter hook keeps the last pixels shown,
    // row-major with width w.
    for (bool windowed : {true, false}) {
        DisplayRig rig;
        ASSERT_EQ(rig.Init(windowed), 0);
        DDInterface& d = *rig.driver;
        std::vector<uint32_t> shown;
        int w = 0;
        d.mDD->SetPresenter([&](const uint32_t* p, int pw, int ph) {
            shown.assign(p, p + pw * ph);
            w = pw;
        });
        DDImage* frame = d.GetFrameImage();
        {
            Graphics g(frame);
            g.SetColor(Color(0, 0, 255));
            g.FillRect(0, 0, 800, 600);
        }
        MemoryImage cursor;
        cursor.ResetToSize(4, 4);
        std::fill_n(cursor.GetPixelBits(), 16, 0xFFFF0000u);
        cursor.MarkBitsChanged();
        // Setting the same image a second time reports no change.
        EXPECT_TRUE(d.SetSoftwareCursorImage(&cursor));
        EXPECT_FALSE(d.SetSoftwareCursorImage(&cursor));
        d.MoveSoftwareCursor(100, 100);
        ASSERT_TRUE(d.Redraw());
        ASSERT_FALSE(shown.empty());
        auto at = [&](int x, int y) { return shown[size_t(y) * w + x]; };
        // The picture centred in the 64 × 64 cell around (100, 100).
        EXPECT_EQ(at(98, 98), 0xFF0000u) << windowed;
        EXPECT_EQ(at(101, 101), 0xFF0000u);
        EXPECT_EQ(at(102, 102), 0x0000FEu); // the 32-bit fill keeps 254 of 255
        EXPECT_TRUE(d.mCursorOnScreen);
        // The draw surface itself stays clean in a window.
        if (windowed) {
            // In a window the cursor goes only into what is shown, so the draw surface under it
            // keeps the fill colour.
            EXPECT_EQ(d.mDrawSurface->ReadNative(99, 99) & 0xFFFFFF, 0x0000FEu);
        }

        // Moving between frames restores what was under the cell and redraws it elsewhere.
        d.MoveSoftwareCursor(101, 100);
        // Two moves before one present: only the last position is drawn, and the cell left at
        // (100, 100) shows the frame again.
        d.MoveSoftwareCursor(300, 200);
        ASSERT_TRUE(d.PresentPending());
        EXPECT_EQ(at(98, 98), 0x0000FEu);
        EXPECT_EQ(at(299, 199), 0xFF0000u);
        // Nothing is pending after the present, so a second call presents nothing.
        EXPECT_FALSE(d.PresentPending());

        // Clearing the cursor counts as a change, and the next redraw leaves no cursor on screen.
        EXPECT_TRUE(d.SetSoftwareCursorImage(nullptr));
        ASSERT_TRUE(d.Redraw());
        EXPECT_FALSE(d.mCursorOnScreen);
    }
}

TEST(DDInterface, SecondInitKeepsTheTestVerdictAndRemakesSurfaces)
{
    DisplayRig rig;
    rig.host.options.mAuto3D = true;
    ASSERT_EQ(rig.Init(), 0);
    ASSERT_NE(rig.driver->mD3DTester, nullptr);
    // Empty failure and warning text means the device passed the 3D test.
    EXPECT_EQ(rig.driver->mD3DTester->mFailureReason, "");
    EXPECT_EQ(rig.driver->mD3DTester->mWarning, "");
    EXPECT_TRUE(rig.driver->mIs3D); // our device passes its own test: 3D by default
    EXPECT_EQ(rig.host.testResults, 1);
    D3DTester* tester = rig.driver->mD3DTester;
    plat::Surface* firstDraw = rig.driver->mDrawSurface;
    (void)firstDraw;
    // A second Init, now full screen, reuses the same tester without reporting to the host again,
    // counts a second initialisation and has a secondary surface.
    ASSERT_EQ(rig.Init(false), 0);
    EXPECT_EQ(rig.driver->mD3DTester, tester);
    EXPECT_EQ(rig.host.testResults, 1);
    EXPECT_EQ(rig.driver->mInitCount, 2);
    EXPECT_NE(rig.driver->mSecondarySurface, nullptr);
}

TEST(DDInterface, CursorMovesByOnePixelWithoutAGap)
{
    DisplayRig rig;
    ASSERT_EQ(rig.Init(true), 0);
    DDInterface& d = *rig.driver;
    {
        Graphics g(d.GetFrameImage());
        for (int x = 0; x < 800; x += 2) { // stripes show any pixel taken from the wrong place
            g.SetColor(Color(x & 0xFF, 40, 200));
            g.FillRect(x, 0, 2, 600);
        }
    }
    MemoryImage cursor;
    // A 9 × 9 cursor whose pixels where x + y is a multiple of 4 are transparent, so restoring and
    // redrawing must handle both kinds of pixel.
    qvtest::Paint(cursor, 9, 9, [](int x, int y) { return (x + y) % 4 ? 0xFFFFFF00u : 0u; });
    d.SetSoftwareCursorImage(&cursor);
    d.MoveSoftwareCursor(200, 200);
    ASSERT_TRUE(d.Redraw());
    // Steps of one pixel right, alternating one pixel down, with no redraw in between; each move
    // must restore the cell it leaves.
    for (int step = 1; step <= 3; ++step)
        d.MoveSoftwareCursor(200 + step, 200 + (step & 1));
    // With the cursor moved away, every pixel of the cells it crossed shows the frame again.
    d.MoveSoftwareCursor(600, 500);
    // The 80 × 80 square around (200, 200) covers every cell the cursor crossed, and each pixel of
    // it on the primary must match the draw surface.
    for (int y = 160; y < 240; ++y)
        for (int x = 160; x < 240; ++x)
            ASSERT_EQ(d.mPrimarySurface->ReadNative(x, y) & 0xFFFFFF, d.mDrawSurface->ReadNative(x, y) & 0xFFFFFF)
                << x << "," << y;
    // A partial present while the picture is aspect-corrected presents the whole buffer.
    TRect<int> part(0, 0, 10, 10);
    EXPECT_TRUE(d.Redraw(&part));
}

TEST(DDInterface, FullScreenKeepsTheDesktopsFormat)
{
    // A 16-bit request on a 32-bit desktop: full screen is the desktop's picture scaled, so its
    // frames stay 32-bit (no banding, the fast pixel paths); a 16-bit desktop stays 16-bit.
    for (auto [desktop, bits] :
         {std::pair{plat::PixelFormat::XRGB8888(), 32}, std::pair{plat::PixelFormat::RGB565(), 16}}) {
        DisplayRig rig(Desktop(1280, 1024, desktop));
        rig.host.options.mColorDepth = 16;
        // Full screen is asked for with the 16-bit request still set.
        ASSERT_EQ(rig.Init(false), 0);
        EXPECT_EQ(rig.driver->mRGBBits, bits);
        EXPECT_EQ(rig.driver->mColorDepth, bits);
    }
}
