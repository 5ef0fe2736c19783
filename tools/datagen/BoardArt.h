/*
 * Each draw function paints on a Canvas whose size comes from its line in Pictures(), and each
 * synth function adds notes to a Track whose length comes from its line in Sounds(). Once its own
 * tables are done, datagen's main walks these two tables, writing each picture as a PNG and each
 * sound as a WAV below the output folder. The shape, hole, border and mask functions all go
 * through Figure, which centres on the canvas, so their radii line up only because all of them get
 * kCell-sized canvases. Speckles come from fixed seeds, so every run writes the same bytes.
 */
#pragma once
// The board's pictures and sounds for the data generator: the four shapes with their hole,
// rim and mask, the stripe tiles and glyph row, the bonuses and their glow, the discard bin, the
// scepter of the fill shape, the conveyor, the amulets. A shape, its hole, rim and mask and the
// stripe tiles share one size, kCell, so that a hole cut from a tile fits the shape exactly.
#include "Canvas.h"
#include "Synth.h"

#include <cmath>
#include <vector>

namespace datagen {
namespace board {

// The star, the largest figure, reaches 24.5 × 1.15 = 28.2 pixels from the centre at the mask and
// hole radius, inside the 30-pixel half-width.
constexpr int kCell = 60;

// The first six colours have the same values as the colours of the same names in datagen.cpp;
// kStone is used only here.
const Rgba kInk{24, 20, 30}, kNight{18, 22, 52}, kDusk{70, 48, 96}, kEmber{214, 120, 74};
const Rgba kGold{246, 206, 112}, kCream{252, 242, 214}, kStone{128, 112, 140};

// The outline of shape kind (0 disc, 1 rounded square, 2 triangle, 3 star) filled at radius r.
inline void Figure(Canvas& c, int kind, double r, const Rgba& color)
{
    // Callers choose the position by sizing the canvas, since the figure always sits at its
    // middle.
    const double cx = c.Width() / 2.0, cy = c.Height() / 2.0;
    switch (kind) {
    case 0: c.FillCircle(cx, cy, r, color); break;
    // The side is 1.8r: at r = 22 the square is 39.6 pixels wide, with corners rounded by 6.6.
    case 1: c.RoundRect(cx - r * 0.9, cy - r * 0.9, r * 1.8, r * 1.8, r * 0.3, color, color); break;
    // The triangle is lowered by 0.2r (4.4 pixels at r = 22), and its inner radius is half its
    // outer one.
    case 2: c.Polygon(Canvas::Star(cx, cy + r * 0.2, 3, r * 1.2, r * 0.6), color); break;
    // Any kind other than 0, 1 or 2 falls here and draws the five-pointed star.
    default: c.Polygon(Canvas::Star(cx, cy, 5, r * 1.15, r * 0.55), color); break;
    }
}

// The shape is drawn light, so that the game's tint gives it its colour.
template <int Kind> void DrawShape(Canvas& c)
{
    // A darker pass at 22 under a lighter one at 19.5 leaves a 2.5-pixel grey outline.
    Figure(c, Kind, 22, {150, 150, 150});
    Figure(c, Kind, 19.5, {236, 236, 236});
    // On a 60-pixel cell the highlight sits at (24, 22.8), up and left of the centre.
    c.FillCircle(c.Width() * 0.4, c.Height() * 0.38, 4, WithAlpha({255, 255, 255}, 170));
}

// Opaque where the hole is: it cuts the stripe and carries the flash.
template <int Kind> void DrawMask(Canvas& c)
{
    // 24.5 is the outer radius of the hole and the border too, so the mask covers the hole's rim
    // as well.
    Figure(c, Kind, 24.5, {255, 255, 255});
}

template <int Kind> void DrawHole(Canvas& c)
{
    // Three nested passes: a gold-tinted rim from 24.5 to 22.5, dark ink down to 18, and a
    // night-mixed floor inside.
    Figure(c, Kind, 24.5, Mix(kInk, kGold, 0.35));
    Figure(c, Kind, 22.5, kInk);
    Figure(c, Kind, 18, Mix(kInk, kNight, 0.6));
}

// Painted under an inserted shape: a gold rim round it.
template <int Kind> void DrawBorder(Canvas& c)
{
    // At 24.5 the border is wider than the shape's 22, so its gold shows round an inserted shape;
    // the outer 1.5 pixels are darker.
    Figure(c, Kind, 24.5, Mix(kGold, kEmber, 0.3));
    Figure(c, Kind, 23, kGold);
}

// A stone tile with speckles from its own seed.
inline void StripeTile(Canvas& c, const Rgba& base, uint32_t seed)
{
    // The tile runs from a lighter shade of the base at the top to a darker one at the bottom.
    c.VerticalGradient(0, c.Height(), Mix(base, kCream, 0.25), Mix(base, kInk, 0.35));
    uint32_t s = seed;
    // A linear congruential generator with the constants DrawSparkles uses; dropping the low 8
    // bits keeps the better-mixed high bits.
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    for (int i = 0; i < 40; ++i) {
        // x, y and alpha each take their own statement, so the order of draws is fixed.
        const double x = next() % uint32_t(c.Width());
        const double y = next() % uint32_t(c.Height());
        const int alpha = 30 + int(next() % 60);
        // Speckles alternate ink and cream, with alpha from 30 to 89.
        c.FillCircle(x + 0.5, y + 0.5, 1.2, WithAlpha(i % 2 ? kCream : kInk, alpha));
    }
    // A 2-pixel gold edge at the top and a dark one at the bottom.
    c.RoundRect(0, 0, c.Width(), 2, 0, WithAlpha(kGold, 160), WithAlpha(kGold, 160));
    c.RoundRect(0, c.Height() - 2, c.Width(), 2, 0, WithAlpha(kInk, 200), WithAlpha(kInk, 200));
}

inline void DrawStripePart0(Canvas& c)
{
    // Seeds 31, 37 and 41 give each of the three tiles its own speckles.
    StripeTile(c, kStone, 31);
}
inline void DrawStripePart1(Canvas& c)
{
    StripeTile(c, Mix(kStone, kEmber, 0.25), 37);
}
inline void DrawStripePart2(Canvas& c)
{
    StripeTile(c, Mix(kStone, kDusk, 0.4), 41);
}

// Six small glyphs side by side, one per cel of the picture's height.
inline void DrawGlyphs(Canvas& c)
{
    // The cels are square, so a 9-pixel-high picture holds six glyphs in 54 pixels.
    const int w = c.Height();
    const Rgba g = WithAlpha(kGold, 200);
    for (int i = 0; i < 6; ++i) {
        const double cx = i * w + w / 2.0, cy = w / 2.0;
        switch (i) {
        case 0: c.Ring(cx, cy, w * 0.3, 1.2, g); break;
        case 1: c.Polygon(Canvas::Star(cx, cy, 3, w * 0.4, w * 0.4), g); break;
        case 2:
            c.RoundRect(cx - 1, 1, 2, w - 2, 0, g, g);
            // The cross's horizontal bar spans the cel from its left edge plus 1, not from cx.
            c.RoundRect(i * w + 1, cy - 1, w - 2, 2, 0, g, g);
            break;
        case 3: c.Polygon(Canvas::Star(cx, cy, 4, w * 0.45, w * 0.15), g); break;
        case 4: c.FillCircle(cx, cy, w * 0.2, g); break;
        // A diamond reaching from 1 pixel below the top to 1 pixel above the bottom of the cel.
        default: c.Polygon({{cx, 1.0}, {cx + w * 0.4, cy}, {cx, w - 1.0}, {cx - w * 0.4, cy}}, g); break;
        }
    }
}

inline void DrawBonusGlow(Canvas& c)
{
    const double r = c.Width() / 2.0;
    c.RadialGlow(r, r, r, WithAlpha(kGold, 220));
    for (int i = 0; i < 8; ++i) {
        // Eight thin rays 45 degrees apart, each a triangle from the centre to the edge, 0.16
        // radians wide.
        const double pi = 3.14159265358979323846, a = i * pi / 4;
        c.Polygon({{r, r},
                   {r + std::cos(a - 0.08) * r, r + std::sin(a - 0.08) * r},
                   {r + std::cos(a + 0.08) * r, r + std::sin(a + 0.08) * r}},
                  WithAlpha(kCream, 70));
    }
}

inline void DrawBonusCoins(Canvas& c)
{
    const double r = c.Width() / 2.0;
    c.FillCircle(r, r, r - 1, Mix(kGold, kEmber, 0.5));
    c.FillCircle(r, r, r - 3.5, kGold);
    c.Ring(r, r, r - 7, 1.2, Mix(kGold, kEmber, 0.6));
}

inline void DrawBonusTime(Canvas& c)
{
    const double r = c.Width() / 2.0;
    c.FillCircle(r, r, r - 1, kInk);
    c.FillCircle(r, r, r - 3, kCream);
    // On the 26-pixel coin, r = 13, so the upright hand is 7.8 pixels long and the sideways one
    // 6.5.
    c.RoundRect(r - 1, r - r * 0.6, 2, r * 0.6, 1, kInk, kInk);
    c.RoundRect(r - 1, r - 1, r * 0.5, 2, 1, kInk, kInk);
}

// The bin's door: a carved slab that slides down over the swallowed shape.
inline void DrawDiscardDoor(Canvas& c)
{
    c.RoundRect(0, 0, c.Width(), c.Height(), 8, Mix(kStone, kCream, 0.2), Mix(kStone, kInk, 0.5));
    c.RoundRect(6, 6, c.Width() - 12, c.Height() - 12, 6, Mix(kStone, kInk, 0.2), Mix(kStone, kInk, 0.4));
    // A four-pointed gold star at the centre, its points reaching 0.22 of the width.
    c.Polygon(Canvas::Star(c.Width() / 2.0, c.Height() / 2.0, 4, c.Width() * 0.22, c.Width() * 0.08),
              WithAlpha(kGold, 170));
}

inline void DrawDiscardGlow(Canvas& c)
{
    c.RoundRect(0, 0, c.Width(), c.Height(), 10, WithAlpha(kEmber, 150), WithAlpha(kGold, 150));
    c.RoundRect(5, 5, c.Width() - 10, c.Height() - 10, 7, WithAlpha(kInk, 230), WithAlpha(kNight, 230));
}

// The frame round the bin, drawn by the board under it.
inline void DrawDiscardFrame(Canvas& c)
{
    c.RoundRect(0, 0, c.Width(), c.Height(), 12, Mix(kGold, kInk, 0.3), Mix(kEmber, kInk, 0.5));
    c.RoundRect(5, 5, c.Width() - 10, c.Height() - 10, 8, kInk, kNight);
}

// The fill shape: a scepter, and the gem on its head (same size, drawn over it, then tinted).
inline void DrawScepter(Canvas& c)
{
    const double w = c.Width();
    // The shaft widens from 0.08w below the head to 0.12w at the foot.
    c.Polygon({{w * 0.46, w * 0.3}, {w * 0.54, w * 0.3}, {w * 0.56, w * 0.95}, {w * 0.44, w * 0.95}},
              Mix(kGold, kEmber, 0.4));
    c.RoundRect(w * 0.32, w * 0.28, w * 0.36, w * 0.07, 3, kGold, Mix(kGold, kEmber, 0.5));
    // The ring's centre (w/2, 0.18w) is the gem's centre in DrawScepterGem, and the gem's 0.13w
    // radius fits inside the ring's 0.15w.
    c.Ring(w / 2, w * 0.18, w * 0.15, 2.5, kGold);
}

inline void DrawScepterGem(Canvas& c)
{
    const double w = c.Width();
    // The gem is light grey, so the tint applied over it sets its colour.
    c.Polygon(Canvas::Star(w / 2, w * 0.18, 4, w * 0.13, w * 0.13), {230, 230, 230});
    c.FillCircle(w * 0.47, w * 0.14, 2, WithAlpha({255, 255, 255}, 200));
}

// The conveyor's belt, behind the shapes riding it.
inline void DrawConveyor(Canvas& c)
{
    c.RoundRect(0, 0, c.Width(), c.Height(), 10, Mix(kGold, kInk, 0.4), Mix(kEmber, kInk, 0.6));
    c.RoundRect(4, 4, c.Width() - 8, c.Height() - 8, 7, Mix(kInk, kDusk, 0.3), kInk);
    // On the 520-pixel belt the ribs start at x = 14, 38, … and go up to 494, giving 21 ribs, all
    // ending before the last 8 pixels.
    for (int x = 14; x < c.Width() - 8; x += 24)
        c.RoundRect(x, 8, 2, c.Height() - 16, 1, WithAlpha(kDusk, 160), WithAlpha(kDusk, 160));
}

// The frame the stripes slide in.
inline void DrawStripeFrame(Canvas& c)
{
    c.RoundRect(0, 0, c.Width(), c.Height(), 12, Mix(kGold, kInk, 0.35), Mix(kEmber, kInk, 0.55));
    c.RoundRect(5, 5, c.Width() - 10, c.Height() - 10, 8, WithAlpha(kInk, 235), WithAlpha(kNight, 235));
}

template <int Kind> void DrawAmulet(Canvas& c)
{
    // Kind indexes this array, so only 0 to 4 are valid, one for each amulet line in Pictures().
    const Rgba stones[5] = {{240, 170, 90}, {80, 170, 210}, {220, 90, 70}, {180, 160, 240}, {200, 214, 236}};
    const double r = c.Width() / 2.0;
    c.Ring(r, r * 0.35, r * 0.25, 2, kGold);
    c.FillCircle(r, r * 1.15, r * 0.7, Mix(kGold, kEmber, 0.4));
    c.FillCircle(r, r * 1.15, r * 0.58, kGold);
    c.FillCircle(r, r * 1.15, r * 0.4, stones[Kind]);
    c.FillCircle(r * 0.88, r, r * 0.12, WithAlpha(kCream, 180));
}

// The vector is built on the first call and then shared; datagen draws the pictures in this order.
inline const std::vector<Picture>& Pictures()
{
    static const std::vector<Picture> pictures = {
        {"images/board/shape_0.png", kCell, kCell, DrawShape<0>},
        {"images/board/shape_1.png", kCell, kCell, DrawShape<1>},
        {"images/board/shape_2.png", kCell, kCell, DrawShape<2>},
        {"images/board/shape_3.png", kCell, kCell, DrawShape<3>},
        {"images/board/hole_0.png", kCell, kCell, DrawHole<0>},
        {"images/board/hole_1.png", kCell, kCell, DrawHole<1>},
        {"images/board/hole_2.png", kCell, kCell, DrawHole<2>},
        {"images/board/hole_3.png", kCell, kCell, DrawHole<3>},
        {"images/board/border_0.png", kCell, kCell, DrawBorder<0>},
        {"images/board/border_1.png", kCell, kCell, DrawBorder<1>},
        {"images/board/border_2.png", kCell, kCell, DrawBorder<2>},
        {"images/board/border_3.png", kCell, kCell, DrawBorder<3>},
        {"images/board/mask_0.png", kCell, kCell, DrawMask<0>},
        {"images/board/mask_1.png", kCell, kCell, DrawMask<1>},
        {"images/board/mask_2.png", kCell, kCell, DrawMask<2>},
        {"images/board/mask_3.png", kCell, kCell, DrawMask<3>},
        {"images/board/stripe_part_0.png", kCell, kCell, DrawStripePart0},
        {"images/board/stripe_part_1.png", kCell, kCell, DrawStripePart1},
        {"images/board/stripe_part_2.png", kCell, kCell, DrawStripePart2},
        {"images/board/stripe_glyphs.png", 6 * 9, 9, DrawGlyphs},
        {"images/board/bonus_glow.png", 64, 64, DrawBonusGlow},
        {"images/board/bonus_coins.png", 26, 26, DrawBonusCoins},
        {"images/board/bonus_time.png", 26, 26, DrawBonusTime},
        {"images/board/discard_door.png", 84, 84, DrawDiscardDoor},
        {"images/board/discard_glow.png", 84, 84, DrawDiscardGlow},
        {"images/board/discard_frame.png", 100, 100, DrawDiscardFrame},
        {"images/board/scepter.png", kCell, kCell, DrawScepter},
        {"images/board/scepter_gem.png", kCell, kCell, DrawScepterGem},
        {"images/board/conveyor.png", 520, 76, DrawConveyor},
        {"images/board/stripe_frame.png", 740, 270, DrawStripeFrame},
        {"images/amulets/dawn.png", 64, 64, DrawAmulet<0>},
        {"images/amulets/tide.png", 64, 64, DrawAmulet<1>},
        {"images/amulets/hearth.png", 64, 64, DrawAmulet<2>},
        {"images/amulets/stars.png", 64, 64, DrawAmulet<3>},
        {"images/amulets/moon.png", 64, 64, DrawAmulet<4>},
    };
    return pictures;
}

// ---- sounds ----

inline void SynthArrive(Track& t)
{
    // Three notes 0.08 s apart, rising 5 semitones each (-12, -7, -2); the last ends at 0.41 s,
    // inside the 0.45 s track.
    for (int i = 0; i < 3; ++i)
        t.Add({i * 0.08, 0.25, Pitch(-12 + i * 5), 0.45, 0.3});
}
inline void SynthDeploy(Track& t)
{
    // The sixth field gives a second pitch, here 14 semitones below the first; the note ends at
    // 0.45 s of the 0.5 s track.
    t.Add({0, 0.45, Pitch(0), 0.5, 0.3, Pitch(-14)});
}
inline void SynthGray(Track& t)
{
    // At 0.9 s the note ends 0.1 s before the 1.0 s track does.
    t.Add({0, 0.9, Pitch(-5), 0.5, 0.6, Pitch(-24)});
}
inline void SynthDiscardOver(Track& t)
{
    t.Add({0, 0.05, Pitch(14), 0.3, 0.1});
}
inline void SynthPickup(Track& t)
{
    t.Add({0, 0.1, Pitch(7), 0.5, 0.3, Pitch(12)});
}
inline void SynthInsert(Track& t)
{
    t.Add({0, 0.12, Pitch(12), 0.5, 0.4});
    // The second note starts 0.06 s in and ends at 0.26 s, inside the 0.3 s track.
    t.Add({0.06, 0.2, Pitch(19), 0.4, 0.4});
}
inline void SynthWrong(Track& t)
{
    t.Add({0, 0.2, Pitch(-8), 0.5, 0.7, Pitch(-10)});
}
inline void SynthDiscard(Track& t)
{
    t.Add({0, 0.3, Pitch(-2), 0.5, 0.5, Pitch(-16)});
}
inline void SynthStripeDone(Track& t)
{
    const int steps[4] = {0, 4, 7, 12};
    // The same steps as datagen's start sound, one octave higher and 0.06 s apart; the last note
    // ends at 0.43 s of 0.45 s.
    for (int i = 0; i < 4; ++i)
        t.Add({i * 0.06, 0.25, Pitch(12 + steps[i]), 0.4, 0.4});
}
inline void SynthLevelEnd(Track& t)
{
    const int steps[5] = {0, 4, 7, 12, 16};
    // Five notes 0.12 s apart: the last starts at 0.48 s and ends at 0.98 s, inside the 1.1 s
    // track.
    for (int i = 0; i < 5; ++i)
        t.Add({i * 0.12, 0.5, Pitch(steps[i]), 0.45, 0.35});
}

inline const std::vector<Sound>& Sounds()
{
    // Each track's seconds must cover its longest note, since Track is built with that length
    // before the synth function adds notes.
    static const std::vector<Sound> sounds = {
        {"sounds/stripe_arrive.wav", 0.45, SynthArrive},
        {"sounds/stripe_deploy.wav", 0.5, SynthDeploy},
        {"sounds/stripe_gray.wav", 1.0, SynthGray},
        {"sounds/discard_over.wav", 0.06, SynthDiscardOver},
        {"sounds/pickup.wav", 0.12, SynthPickup},
        {"sounds/insert.wav", 0.3, SynthInsert},
        {"sounds/wrong.wav", 0.22, SynthWrong},
        {"sounds/discard.wav", 0.32, SynthDiscard},
        {"sounds/stripe_done.wav", 0.45, SynthStripeDone},
        {"sounds/level_end.wav", 1.1, SynthLevelEnd},
    };
    return sounds;
}

} // namespace board
} // namespace datagen
