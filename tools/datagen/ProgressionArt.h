#pragma once
// Pictures and sounds of the progression screens: the two worlds as banded scenes cut into
// floors (lifeless and living), the gods as simple masks with their glows and the sky behind
// them, the amulet place's stone, the satisfaction gauge, the shop's article button in five
// states, and the sounds of danger and of the worlds' floors.
#include "Canvas.h"
#include "Synth.h"

#include <cmath>

namespace datagen {
namespace progression {

// Worlds: 0 sun (dunes that turn into an oasis), 1 moon (ice that turns into a meadow). Each
// floor is one band of the world; floor 0 is the upper one.
inline void DrawFloor(Canvas& c, int world, int floor, bool living)
{
    const Rgba deadTop[2] = {{150, 128, 104}, {132, 140, 156}}, deadBottom[2] = {{96, 80, 66}, {88, 94, 112}};
    const Rgba liveTop[2] = {{120, 196, 232}, {86, 120, 214}}, liveBottom[2] = {{70, 168, 84}, {96, 188, 120}};
    const Rgba top = living ? liveTop[world] : deadTop[world];
    const Rgba bottom = living ? liveBottom[world] : deadBottom[world];
    const int h = c.Height();
    c.VerticalGradient(0, h - 1, floor == 0 ? top : Mix(top, bottom, 0.5), floor == 0 ? Mix(top, bottom, 0.5) : bottom);
    // Ridges: a wave per band, sharper on the lifeless floors.
    for (int band = 0; band < 3; ++band) {
        const double base = h * (0.35 + 0.22 * band);
        const Rgba ridge = Mix(living ? Rgba{40, 120, 60} : Rgba{70, 60, 56}, bottom, 0.3 * band);
        std::vector<Point> pts{{0.0, double(h)}};
        for (int x = 0; x <= c.Width(); x += 8) {
            const double wave = std::sin((x + 37 * band + 91 * world + 53 * floor) / (living ? 23.0 : 11.0));
            pts.push_back({double(x), base + wave * (living ? 5 : 9)});
        }
        pts.push_back({double(c.Width()), double(h)});
        c.Polygon(pts, WithAlpha(ridge, 170));
    }
    if (living) {
        // Trees or flowers along the lower ridge, and a sun or moon on the upper floor.
        for (int x = 14 + 9 * floor; x < c.Width(); x += 34) {
            const double y = h * 0.75 + std::sin(x / 23.0) * 5;
            c.FillCircle(x, y - 8, 7, world == 0 ? Rgba{40, 140, 60} : Rgba{236, 120, 170});
            c.FillCircle(x, y - 8, 3, world == 0 ? Rgba{90, 190, 90} : Rgba{252, 226, 120});
        }
        if (floor == 0)
            c.FillCircle(c.Width() * 0.8, h * 0.25, 9, world == 0 ? Rgba{252, 220, 100} : Rgba{240, 240, 220});
    } else {
        for (int x = 20 + 13 * floor; x < c.Width(); x += 47)
            c.Polygon({{x - 5.0, h * 0.8}, {x + 0.0, h * 0.55}, {x + 5.0, h * 0.8}}, Rgba{60, 54, 50});
    }
}

template <int World, int Floor, bool Living> void DrawFloorOf(Canvas& c)
{
    DrawFloor(c, World, Floor, Living);
}

// A god's mask: a face of its colour with eyes and mouth in ink, crowned by rays or a crescent.
inline void DrawMask(Canvas& c, int god, bool glow)
{
    const double cx = c.Width() / 2.0, cy = c.Height() / 2.0 + 4, r = c.Width() * 0.32;
    const Rgba face = god == 0 ? Rgba{236, 160, 60} : Rgba{120, 150, 230};
    const Rgba ink{30, 24, 34};
    if (glow) {
        c.RadialGlow(cx, cy, c.Width() * 0.5, Rgba{255, 240, 200, 220});
        c.Ring(cx, cy, r + 2, 3, Rgba{255, 255, 255, 200});
        return;
    }
    if (god == 0)
        c.Polygon(Canvas::Star(cx, cy, 12, r * 1.45, r * 1.05), Mix(face, Rgba{252, 220, 100}, 0.5));
    else
        c.FillCircle(cx - r * 0.2, cy - r * 0.85, r * 0.55, Rgba{220, 226, 250});
    c.FillCircle(cx, cy, r, face);
    c.FillCircle(cx - r * 0.38, cy - r * 0.15, r * 0.16, ink);
    c.FillCircle(cx + r * 0.38, cy - r * 0.15, r * 0.16, ink);
    c.RoundRect(cx - r * 0.35, cy + r * 0.35, r * 0.7, r * 0.16, r * 0.08, ink, ink);
}

template <int God, bool Glow> void DrawMaskOf(Canvas& c)
{
    DrawMask(c, God, Glow);
}

// Three times as wide as the god panel: night on the left, day on the right.
inline void DrawSky(Canvas& c)
{
    for (int x = 0; x < c.Width(); ++x) {
        const Rgba top = Mix(Rgba{14, 12, 40}, Rgba{96, 150, 230}, double(x) / (c.Width() - 1));
        const Rgba bottom = Mix(Rgba{50, 30, 60}, Rgba{250, 210, 150}, double(x) / (c.Width() - 1));
        for (int y = 0; y < c.Height(); ++y)
            c.Blend(x, y, Mix(top, bottom, double(y) / (c.Height() - 1)));
    }
}

inline void DrawAmuletBack(Canvas& c)
{
    const double cx = c.Width() / 2.0, cy = c.Height() / 2.0;
    c.FillCircle(cx, cy, c.Width() * 0.5, Rgba{70, 60, 78});
    c.FillCircle(cx, cy, c.Width() * 0.44, Rgba{112, 100, 120});
}

// The gauge: a groove, its blue and red fills, the slider and the slider's glow.
inline void DrawGaugeBack(Canvas& c)
{
    c.RoundRect(0, 0, c.Width(), c.Height(), 6, Rgba{30, 26, 44}, Rgba{60, 52, 80});
}
inline void DrawGaugeBlue(Canvas& c)
{
    c.RoundRect(0, 3, c.Width(), c.Height() - 6, 5, Rgba{120, 190, 250}, Rgba{40, 90, 200});
}
inline void DrawGaugeRed(Canvas& c)
{
    c.RoundRect(0, 3, c.Width(), c.Height() - 6, 5, Rgba{250, 120, 110}, Rgba{180, 30, 40});
}
inline void DrawGaugeSlider(Canvas& c)
{
    c.RoundRect(0, 0, c.Width(), c.Height(), 4, Rgba{252, 242, 214}, Rgba{214, 160, 80});
}
inline void DrawGaugeGlow(Canvas& c)
{
    c.RadialGlow(c.Width() / 2.0, c.Height() / 2.0, c.Width() / 2.0, Rgba{255, 230, 160});
}

// The shop's article button: five panels side by side (normal, over, down, disabled, bought).
inline void DrawArticle(Canvas& c)
{
    const int w = c.Width() / 5, h = c.Height();
    const Rgba tops[5] = {{90, 70, 120}, {130, 100, 170}, {60, 46, 90}, {70, 70, 74}, {150, 120, 60}};
    for (int i = 0; i < 5; ++i) {
        Canvas cel(w, h);
        cel.RoundRect(1, 1, w - 2, h - 2, 12, tops[i], Mix(tops[i], Rgba{20, 16, 30}, 0.5));
        if (i == 4)
            cel.Ring(w / 2.0, h / 2.0, w * 0.42, 4, Rgba{252, 220, 100});
        c.Draw(cel, i * w, 0);
    }
}

// Sounds: a low double pulse of danger; the floors sliding, stopping and melting into life.
inline void SynthDanger(Track& t)
{
    t.Add({0, 0.12, Pitch(-17), 0.8, 0.6});
    t.Add({0.16, 0.12, Pitch(-19), 0.7, 0.6});
}
inline void SynthSceneMove(Track& t)
{
    t.Add({0, 0.45, Pitch(-12), 0.4, 0.2, Pitch(-5)});
}
inline void SynthSceneStop(Track& t)
{
    t.Add({0, 0.14, Pitch(-24), 0.8, 0.7});
}
inline void SynthSceneMelt(Track& t)
{
    const int steps[6] = {0, 4, 7, 11, 14, 19};
    for (int i = 0; i < 6; ++i)
        t.Add({i * 0.11, 0.4, Pitch(steps[i] + 5), 0.3, 0.15});
}

} // namespace progression
} // namespace datagen
