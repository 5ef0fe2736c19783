// Draws one scene of every kind of drawing through the display driver on each path (software
// surfaces and the 3D device, windowed and full screen), compares the paths and writes what the
// screen showed as PNG files under the test output folder.
#include "DisplayFixture.h"
#include "common/TestPictures.h"

#include "engine/graphics/Graphics.h"

#include <cmath>
#include <cstdio>

using namespace Kivo;
using qvtest::DisplayRig;
using qvtest::Paint;

namespace {

// The last picture the presenter received, row-major and w pixels wide.
struct Shown {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
};

Shown DrawScene(bool threeD, bool windowed)
{
    DisplayRig rig;
    // The 3D choice must be made before Init, which builds the surfaces for the chosen path.
    rig.driver->mIs3D = threeD;
    EXPECT_EQ(rig.Init(windowed), 0);
    DDInterface& d = *rig.driver;
    Shown shown;
    // Each present copies the whole frame, so the result holds the final Redraw's picture.
    d.mDD->SetPresenter([&](const uint32_t* p, int w, int h) {
        shown.pixels.assign(p, p + size_t(w) * h);
        shown.w = w;
        shown.h = h;
    });

    // Declared after the rig, so these images are destroyed before the driver they were made for.
    DDImage backdrop(&d), ball(&d), sprite(&d), glow(&d);
    Paint(backdrop, 200, 150, [](int x, int y) {
        return 0xFF000000u | uint32_t(40 + x / 2) << 16 | uint32_t(60 + y / 2) << 8 | uint32_t(120 + (x + y) / 6);
    });
    Paint(ball, 64, 64, [](int x, int y) {
        double r = std::hypot(x - 31.5, y - 31.5);
        // Alpha is full inside radius 28 and falls from 252 at r = 28 to 0 at r = 32, which gives
        // the ball a soft edge.
        uint32_t a = r < 28 ? 255 : r < 32 ? uint32_t((32 - r) * 63) : 0;
        return a << 24 | 0xF0C020u;
    });
    Paint(sprite, 48, 48, [](int x, int y) {
        // Fully transparent 8 × 8 checker squares inside the sprite, leaving a solid border around
        // them.
        bool hole = (x / 8 + y / 8) % 2 == 0 && x > 8 && y > 8 && x < 40 && y < 40;
        return hole ? 0u : (0xFF000000u | uint32_t(x * 5) << 16 | 0x30u << 8 | uint32_t(y * 5));
    });
    Paint(glow, 64, 64, [](int x, int y) {
        double r = std::hypot(x - 31.5, y - 31.5);
        uint32_t v = r < 32 ? uint32_t(255 * (1 - r / 32)) : 0;
        return 0xFF000000u | v << 16 | (v / 2) << 8 | (v / 4);
    });

    Image* frame = d.GetFrameImage();
    Graphics g(frame);
    g.SetColor(Color(20, 24, 40));
    g.FillRect(0, 0, 800, 600);
    g.DrawImage(&backdrop, Rect(20, 20, 400, 300), Rect(0, 0, 200, 150)); // stretched
    g.DrawImage(&backdrop, 450, 20);
    g.SetColor(Color(255, 255, 255, 96));
    g.FillRect(460, 40, 150, 60);
    g.SetColor(Color(255, 80, 80));
    g.DrawLine(20, 350, 420, 420);
    g.DrawLine(20, 440, 420, 440);
    g.DrawImage(&ball, 500, 200);
    g.DrawImage(&sprite, 600, 200);
    g.DrawImageRotated(&sprite, 660.0f, 300.0f, 0.5);
    g.DrawImageMirrored(&sprite, 600, 260, Rect(0, 0, 48, 48));
    // The two glows overlap while draw mode 1 is set, so the overlap shows how that mode combines
    // them; mode 0 is restored right after.
    g.SetDrawMode(1);
    g.DrawImage(&glow, 480, 380);
    g.DrawImage(&glow, 510, 390);
    g.SetDrawMode(0);
    g.SetTintImages(true);
    g.SetColor(Color(80, 255, 120, 200));
    g.DrawImage(&ball, 600, 400);
    g.SetTintImages(false);

    MemoryImage cursor;
    // A 12 × 12 triangle that is white on and below the diagonal and transparent above it.
    Paint(cursor, 12, 12, [](int x, int y) { return x <= y ? 0xFFFFFFFFu : 0u; });
    d.SetSoftwareCursorImage(&cursor);
    d.MoveSoftwareCursor(300, 500);
    EXPECT_TRUE(d.Redraw());
    return shown;
}

} // namespace

TEST(MixedScene, EveryPathShowsTheSamePicture)
{
    const struct {
        bool threeD, windowed;
        const char* name;
    } paths[] = {{false, true, "scene-2d-windowed"},
                 {false, false, "scene-2d-fullscreen"},
                 {true, true, "scene-3d-windowed"},
                 {true, false, "scene-3d-fullscreen"}};
    Shown reference;
    for (const auto& p : paths) {
        Shown s = DrawScene(p.threeD, p.windowed);
        ASSERT_EQ(s.w, 800) << p.name;
        ASSERT_EQ(s.h, 600) << p.name;
        // Each path's picture is written out whether or not it matches the others.
        EXPECT_TRUE(qvtest::WriteOutputPicture(std::string(p.name) + ".png", s.pixels.data(), s.w, s.h, true));
        // The cursor is on the picture.
        EXPECT_EQ(s.pixels[size_t(500) * 800 + 300] & 0xF0F0F0, 0xF0F0F0u) << p.name;
        // The first path, 2D in a window, becomes the reference that the other paths are compared
        // with.
        if (reference.pixels.empty()) {
            reference = s;
            continue;
        }
        // The paths differ only in rounding and filtering: compare the picture on average.
        double total = 0;
        for (size_t i = 0; i < s.pixels.size(); ++i)
            for (int shift = 0; shift < 24; shift += 8)
                total += std::abs(int(s.pixels[i] >> shift & 0xFF) - int(reference.pixels[i] >> shift & 0xFF));
        // The mean absolute difference per colour channel over all 480,000 pixels must stay under
        // 3 of 255; alpha is not compared.
        EXPECT_LT(total / (s.pixels.size() * 3.0), 3.0) << p.name;
    }
}
