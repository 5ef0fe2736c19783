// Builds the game's data folder: copies the committed text files of data/ (settings, strings,
// resources, constants, tables, scripts, templates), draws the pictures and synthesizes the
// sounds and music the resource manifest names, and writes the checksum list "xml.sig" over the
// final "properties" files with the data-file check's CRC. Everything is drawn from code, the
// same bytes on every run: no picture or sound is committed.
//
//     datagen <data source folder> <output folder>
//
// To add a picture: write a function that draws on a Canvas and add a line to kPictures.
// To add a sound: write a function that fills a Track and add a line to kSounds.
#include "datagen/BoardArt.h"
#include "datagen/Canvas.h"
#include "datagen/ProgressionArt.h"
#include "datagen/Synth.h"

#include "engine/core/Paths.h"
#include "engine/core/Text.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/SysFont.h"
#include "engine/resources/ImageLib.h"
#include "game/app/DataFileCheck.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace datagen;

// The palette of the demo data: a dusk sky over warm gold.
const Rgba kNight{18, 22, 52}, kDusk{70, 48, 96}, kEmber{214, 120, 74};
const Rgba kGold{246, 206, 112}, kCream{252, 242, 214}, kInk{24, 20, 30};
const Rgba kTeal{64, 170, 176}, kRose{216, 92, 120}, kLeaf{120, 186, 88}, kSky{96, 140, 220};

// ---------------------------------------------------------------------------------------------
// Text, drawn with the system font through the engine's own text path.

struct TextStyle {
    const char* face = "DejaVu Sans";
    int points = 12;
    bool bold = false;
    Rgba color = kCream;
    bool shadow = false;
};

// Draws one line with its baseline at y, centred on x when centred is set.
void DrawText(Canvas& c, const TextStyle& s, int x, int y, const std::string& text, bool centred)
{
    Kivo::MemoryImage image;
    image.AssignBits(c.Pixels().data(), c.Width(), c.Height(), true);
    {
        Kivo::Graphics g(&image);
        Kivo::SysFont font(s.face, s.points, s.bold);
        font.mDrawShadow = s.shadow;
        const int left = centred ? x - font.StringWidth(text) / 2 : x;
        font.DrawText(&g, left, y, text, Kivo::Color(s.color.r, s.color.g, s.color.b, s.color.a),
                      Kivo::Rect(0, 0, c.Width(), c.Height()));
    }
    const uint32_t* bits = image.GetPixelBits();
    std::copy(bits, bits + c.Pixels().size(), c.Pixels().begin());
}

// ---------------------------------------------------------------------------------------------
// Pictures. Each function draws on a canvas of the size its table line gives.

// The puzzle's shapes: the four figures that ride the conveyor.
void DrawFigure(Canvas& c, int kind, double cx, double cy, double r, const Rgba& color)
{
    const Rgba rim = Mix(color, kInk, 0.45);
    switch (kind % 4) {
    case 0:
        c.FillCircle(cx, cy, r, rim);
        c.FillCircle(cx, cy, r - 2, color);
        break;
    case 1:
        c.RoundRect(cx - r, cy - r, 2 * r, 2 * r, r * 0.25, rim, rim);
        c.RoundRect(cx - r + 2, cy - r + 2, 2 * r - 4, 2 * r - 4, r * 0.2, color, Mix(color, kInk, 0.2));
        break;
    case 2:
        c.Polygon(Canvas::Star(cx, cy + r * 0.15, 3, r * 1.15, r * 1.15 / 2), rim);
        c.Polygon(Canvas::Star(cx, cy + r * 0.15, 3, r * 1.15 - 3, (r * 1.15 - 3) / 2), color);
        break;
    default:
        c.Polygon(Canvas::Star(cx, cy, 5, r * 1.1, r * 0.5), rim);
        c.Polygon(Canvas::Star(cx, cy, 5, r * 1.1 - 3, r * 0.5 - 1.5), color);
        break;
    }
    c.FillCircle(cx - r * 0.35, cy - r * 0.4, r * 0.18, WithAlpha(kCream, 150)); // a highlight
}

// Sparkles at places from a fixed-seed generator, so every build draws the same sky.
void DrawSparkles(Canvas& c, int count, uint32_t seed)
{
    uint32_t s = seed;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    for (int i = 0; i < count; ++i) {
        // One draw per statement: the order of function arguments is the compiler's choice.
        const double x = next() % uint32_t(c.Width());
        const double y = next() % uint32_t(c.Height() * 2 / 3);
        const double r = 0.6 + (next() % 10) / 10.0;
        const int alpha = 90 + int(next() % 150);
        c.FillCircle(x + 0.5, y + 0.5, r, WithAlpha(kCream, alpha));
    }
}

void DrawDuskBackdrop(Canvas& c, uint32_t seed)
{
    c.VerticalGradient(0, c.Height() * 2 / 3, kNight, kDusk);
    c.VerticalGradient(c.Height() * 2 / 3, c.Height(), kDusk, kEmber);
    DrawSparkles(c, 140, seed);
    c.RadialGlow(c.Width() * 0.5, c.Height() * 0.95, c.Width() * 0.45, WithAlpha(kGold, 140));
}

void DrawSplash(Canvas& c)
{
    DrawDuskBackdrop(c, 7);
    const Rgba colors[4] = {kTeal, kRose, kLeaf, kSky};
    for (int i = 0; i < 4; ++i)
        DrawFigure(c, i, 250 + i * 100, 390, 30, colors[i]);
    DrawText(c, {"DejaVu Serif", 48, true, kGold, true}, c.Width() / 2, 250, "Quorvanta", true);
    DrawText(c, {"DejaVu Sans", 13, false, kCream, false}, c.Width() / 2, 290,
             "shapes, stripes and the gods of the four worlds", true);
}

void DrawLoadingBack(Canvas& c)
{
    DrawDuskBackdrop(c, 11);
    DrawText(c, {"DejaVu Serif", 36, true, kGold, true}, c.Width() / 2, 200, "Quorvanta", true);
}

void DrawBarFrame(Canvas& c)
{
    c.RoundRect(0, 0, c.Width(), c.Height(), c.Height() / 2.0, Mix(kInk, kGold, 0.5), kInk);
    c.RoundRect(3, 3, c.Width() - 6, c.Height() - 6, (c.Height() - 6) / 2.0, WithAlpha(kNight, 220),
                WithAlpha(kDusk, 220));
}

void DrawBar(Canvas& c)
{
    c.RoundRect(0, 0, c.Width(), c.Height(), c.Height() / 2.0, kCream, kGold);
    c.RoundRect(0, c.Height() * 0.55, c.Width(), c.Height() * 0.45, c.Height() / 4.0, WithAlpha(kEmber, 0),
                WithAlpha(kEmber, 160));
}

// Cursors are drawn centred on the pointer, so each picture puts its hot spot at the middle.
constexpr double kHot = 32;

void DrawCursorNormal(Canvas& c)
{
    const std::vector<Point> arrow = {{0, 0}, {0, 19}, {4.5, 15}, {8, 22.5}, {11, 21}, {7.5, 14}, {13, 14}};
    std::vector<Point> outer, inner;
    for (const Point& p : arrow)
        outer.push_back({kHot + p.x * 1.1 - 0.8, kHot + p.y * 1.1 - 1.2});
    for (const Point& p : arrow)
        inner.push_back({kHot + p.x * 0.9 + 0.4, kHot + p.y * 0.9 + 0.9});
    c.Polygon(outer, kInk);
    c.Polygon(inner, kCream);
}

void DrawCursorText(Canvas& c)
{
    for (const auto& [w, color] : {std::pair<double, Rgba>{4, kInk}, {2, kCream}}) {
        c.RoundRect(kHot - w / 2, kHot - 11, w, 22, 0, color, color);
        c.RoundRect(kHot - 5 - w / 2 + 1, kHot - 11 - w / 2 + 1, 10 + w - 2, w, 0, color, color);
        c.RoundRect(kHot - 5 - w / 2 + 1, kHot + 11 - w / 2 - 1, 10 + w - 2, w, 0, color, color);
    }
}

// An open hand pointing up, the finger tip at the hot spot; pressed, it closes (the drag cursor).
void DrawHand(Canvas& c, bool closed)
{
    const double top = closed ? kHot + 4 : kHot;
    for (const auto& [grow, color] : {std::pair<double, Rgba>{1.6, kInk}, {0, kCream}}) {
        c.RoundRect(kHot - 3 - grow, top - grow, 6 + 2 * grow, (closed ? 10 : 16) + 2 * grow, 3 + grow, color, color);
        for (int f = 0; f < 3; ++f)
            c.RoundRect(kHot + 3 + f * 5 - grow, top + 8 - grow, 5 + 2 * grow, 10 + 2 * grow, 2.5 + grow, color, color);
        c.RoundRect(kHot - 6 - grow, top + 12 - grow, 23 + 2 * grow, 13 + 2 * grow, 5 + grow, color, color);
    }
}

void DrawCursorHand(Canvas& c)
{
    DrawHand(c, false);
}
void DrawCursorDrag(Canvas& c)
{
    DrawHand(c, true);
}

// A row of button states side by side, as buttons cut them: normal, over, pressed, disabled.
void DrawButtonStrip(Canvas& c)
{
    const int w = c.Width() / 4, h = c.Height();
    const Rgba tops[4] = {Mix(kDusk, kGold, 0.35), Mix(kDusk, kGold, 0.6), Mix(kNight, kDusk, 0.5), {96, 92, 104}};
    const Rgba bottoms[4] = {kDusk, Mix(kDusk, kEmber, 0.5), Mix(kDusk, kGold, 0.3), {70, 68, 78}};
    const double r = std::min(10.0, h / 3.0);
    for (int s = 0; s < 4; ++s) {
        const double x = s * w;
        c.RoundRect(x, 0, w, h, r, Mix(kGold, kInk, s == 3 ? 0.6 : 0.1), Mix(kEmber, kInk, 0.4));
        c.RoundRect(x + 2, 2, w - 4, h - 4, r - 2, tops[s], bottoms[s]);
        c.RoundRect(x + 6, 4, w - 12, (h - 8) / 2.0, r - 4, WithAlpha(kCream, s == 2 ? 20 : 60), WithAlpha(kCream, 0));
    }
}

// The scroll bar's parts: a track, and three buttons of four states each (thumb, up, down).
void DrawScrollTrack(Canvas& c)
{
    c.RoundRect(0, 0, c.Width(), c.Height(), c.Width() / 2.0, WithAlpha(kInk, 220), WithAlpha(kNight, 220));
}

void DrawScrollThumb(Canvas& c)
{
    const int w = c.Width() / 4;
    for (int s = 0; s < 4; ++s)
        c.RoundRect(s * w + 2, 1, w - 4, c.Height() - 2, (w - 4) / 2.0,
                    s == 3 ? Rgba{96, 92, 104} : Mix(kGold, kCream, s * 0.2),
                    s == 3 ? Rgba{70, 68, 78} : Mix(kEmber, kGold, 0.3));
}

void DrawScrollArrow(Canvas& c, bool up)
{
    const int w = c.Width() / 4, h = c.Height();
    for (int s = 0; s < 4; ++s) {
        const double x = s * w;
        c.RoundRect(x, 0, w, h, 4, Mix(kDusk, kGold, s == 1 ? 0.5 : 0.25), kDusk);
        const double top = up ? h * 0.3 : h * 0.7, bottom = up ? h * 0.7 : h * 0.3;
        c.Polygon({{x + w * 0.25, bottom}, {x + w * 0.75, bottom}, {x + w * 0.5, top}},
                  s == 3 ? Rgba{120, 116, 128} : kCream);
    }
}

void DrawScrollUp(Canvas& c)
{
    DrawScrollArrow(c, true);
}
void DrawScrollDown(Canvas& c)
{
    DrawScrollArrow(c, false);
}

// The field behind typed text, drawn as a box whose thirds stretch.
void DrawEditBack(Canvas& c)
{
    c.RoundRect(0, 0, c.Width(), c.Height(), 6, Mix(kGold, kInk, 0.3), Mix(kEmber, kInk, 0.5));
    c.RoundRect(2, 2, c.Width() - 4, c.Height() - 4, 5, kInk, Mix(kInk, kNight, 0.6));
}

// A dialog panel drawn as a box whose thirds stretch: corners, edges and a plain middle.
void DrawPanel(Canvas& c)
{
    c.RoundRect(0, 0, c.Width(), c.Height(), 16, Mix(kGold, kInk, 0.2), Mix(kEmber, kInk, 0.5));
    c.RoundRect(4, 4, c.Width() - 8, c.Height() - 8, 12, WithAlpha(kNight, 235), WithAlpha(kNight, 235));
}

void DrawListBack(Canvas& c)
{
    c.RoundRect(0, 0, c.Width(), c.Height(), 8, WithAlpha(kCream, 90), WithAlpha(kCream, 90));
    c.RoundRect(2, 2, c.Width() - 4, c.Height() - 4, 6, WithAlpha(kInk, 200), WithAlpha(kInk, 200));
}

// Two cels side by side: unchecked, checked.
void DrawCheckbox(Canvas& c)
{
    const int w = c.Width() / 2;
    for (int s = 0; s < 2; ++s) {
        c.RoundRect(s * w + 2, 2, w - 4, c.Height() - 4, 5, kGold, Mix(kEmber, kInk, 0.3));
        c.RoundRect(s * w + 5, 5, w - 10, c.Height() - 10, 3, kInk, kNight);
    }
    c.Polygon({{w + 8.0, 15}, {w + 12.0, 11}, {w + 15.0, 15}, {w + 23.0, 6}, {w + 27.0, 10}, {w + 15.0, 23}}, kLeaf);
}

void DrawSliderTrack(Canvas& c)
{
    c.RoundRect(0, 0, c.Width(), c.Height(), c.Height() / 2.0, kInk, Mix(kInk, kDusk, 0.5));
    c.RoundRect(2, 2, c.Width() - 4, c.Height() - 4, (c.Height() - 4) / 2.0, Mix(kDusk, kNight, 0.5), kDusk);
}

void DrawSliderThumb(Canvas& c)
{
    const double r = c.Width() / 2.0;
    c.FillCircle(r, r, r - 0.5, Mix(kEmber, kInk, 0.4));
    c.FillCircle(r, r, r - 2.5, kGold);
    c.FillCircle(r - r * 0.3, r - r * 0.3, r * 0.3, WithAlpha(kCream, 170));
}

void DrawMenuBack(Canvas& c)
{
    DrawDuskBackdrop(c, 23);
    // Stripes across the lower half, as the board will have them.
    for (int i = 0; i < 3; ++i) {
        const double y = 380 + i * 62;
        c.RoundRect(-20, y, c.Width() + 40, 44, 8, WithAlpha(kInk, 110), WithAlpha(kInk, 150));
        for (int h = 0; h < 9; ++h)
            c.Ring(60 + h * 86 + (i % 2) * 43, y + 22, 13, 2, WithAlpha(kGold, 70));
    }
}

void DrawLogo(Canvas& c)
{
    c.RadialGlow(c.Width() / 2.0, c.Height() / 2.0, c.Width() / 2.2, WithAlpha(kEmber, 90));
    DrawText(c, {"DejaVu Serif", 44, true, kGold, true}, c.Width() / 2, c.Height() / 2 + 16, "Quorvanta", true);
}

void DrawBoard(Canvas& c)
{
    c.VerticalGradient(0, c.Height(), Mix(kNight, kInk, 0.5), kNight);
    for (int i = 0; i < 4; ++i)
        c.RoundRect(20, 60 + i * 110, c.Width() - 40, 80, 10, WithAlpha(kDusk, 180), WithAlpha(kInk, 200));
}

// The four shapes in a row of cels.
void DrawShapes(Canvas& c)
{
    const Rgba colors[4] = {kTeal, kRose, kLeaf, kSky};
    const int w = c.Width() / 4;
    for (int i = 0; i < 4; ++i)
        DrawFigure(c, i, i * w + w / 2.0, c.Height() / 2.0, w * 0.38, colors[i]);
}

// Effect particles are white so that scripts can tint them to any colour.
const Rgba kWhite{255, 255, 255};

// A soft round spark.
void DrawSpark(Canvas& c)
{
    const double m = c.Width() / 2.0;
    c.RadialGlow(m, m, m, kWhite);
    c.FillCircle(m, m, m * 0.25, kWhite);
}

// A four-pointed twinkle with a glow about its middle.
void DrawStar(Canvas& c)
{
    const double m = c.Width() / 2.0;
    c.RadialGlow(m, m, m * 0.6, WithAlpha(kWhite, 160));
    c.Polygon(Canvas::Star(m, m, 4, m - 0.5, m * 0.22), kWhite);
}

const Picture kPictures[] = {
    {"images/loading/splash.png", 800, 600, DrawSplash},
    {"images/loading/back.png", 800, 600, DrawLoadingBack},
    {"images/loading/bar.png", 394, 14, DrawBar},
    {"images/loading/bar_frame.png", 400, 20, DrawBarFrame},
    {"images/gui/cursor_normal.png", 64, 64, DrawCursorNormal},
    {"images/gui/cursor_text.png", 64, 64, DrawCursorText},
    {"images/gui/cursor_drag.png", 64, 64, DrawCursorDrag},
    {"images/gui/cursor_hand.png", 64, 64, DrawCursorHand},
    {"images/gui/button.png", 4 * 220, 44, DrawButtonStrip},
    {"images/gui/button_small.png", 4 * 130, 34, DrawButtonStrip},
    {"images/gui/panel.png", 96, 96, DrawPanel},
    {"images/gui/list_back.png", 48, 48, DrawListBack},
    {"images/gui/edit_back.png", 48, 32, DrawEditBack},
    {"images/gui/checkbox.png", 64, 32, DrawCheckbox},
    {"images/gui/slider_track.png", 240, 14, DrawSliderTrack},
    {"images/gui/slider_thumb.png", 24, 24, DrawSliderThumb},
    {"images/gui/scroll_back.png", 16, 48, DrawScrollTrack},
    {"images/gui/scroll_thumb.png", 4 * 16, 24, DrawScrollThumb},
    {"images/gui/scroll_up.png", 4 * 16, 16, DrawScrollUp},
    {"images/gui/scroll_down.png", 4 * 16, 16, DrawScrollDown},
    {"images/menu/back.png", 800, 600, DrawMenuBack},
    {"images/menu/logo.png", 420, 110, DrawLogo},
    {"images/game/board.png", 800, 600, DrawBoard},
    {"images/game/shapes.png", 4 * 56, 56, DrawShapes},
    {"images/fx/spark.png", 16, 16, DrawSpark},
    {"images/fx/star.png", 24, 24, DrawStar},
    // Progression: worlds, gods, the amulet place, the gauge, the shop.
    {"images/worlds/sun_dead_1.png", 240, 60, progression::DrawFloorOf<0, 0, false>},
    {"images/worlds/sun_dead_2.png", 240, 60, progression::DrawFloorOf<0, 1, false>},
    {"images/worlds/sun_live_1.png", 240, 60, progression::DrawFloorOf<0, 0, true>},
    {"images/worlds/sun_live_2.png", 240, 60, progression::DrawFloorOf<0, 1, true>},
    {"images/worlds/moon_dead_1.png", 240, 60, progression::DrawFloorOf<1, 0, false>},
    {"images/worlds/moon_dead_2.png", 240, 60, progression::DrawFloorOf<1, 1, false>},
    {"images/worlds/moon_live_1.png", 240, 60, progression::DrawFloorOf<1, 0, true>},
    {"images/worlds/moon_live_2.png", 240, 60, progression::DrawFloorOf<1, 1, true>},
    {"images/gods/sun.png", 80, 80, progression::DrawMaskOf<0, false>},
    {"images/gods/moon.png", 80, 80, progression::DrawMaskOf<1, false>},
    {"images/gods/glow.png", 80, 80, progression::DrawMaskOf<0, true>},
    {"images/gods/sky.png", 300, 100, progression::DrawSky},
    {"images/game/amulet_back.png", 64, 64, progression::DrawAmuletBack},
    {"images/game/gauge_back.png", 300, 22, progression::DrawGaugeBack},
    {"images/game/gauge_blue.png", 300, 22, progression::DrawGaugeBlue},
    {"images/game/gauge_red.png", 300, 22, progression::DrawGaugeRed},
    {"images/game/gauge_slider.png", 14, 30, progression::DrawGaugeSlider},
    {"images/game/gauge_glow.png", 48, 48, progression::DrawGaugeGlow},
    {"images/shop/article.png", 5 * 110, 110, progression::DrawArticle},
};

// ---------------------------------------------------------------------------------------------
// Sounds and music. Each function fills a track of the length its table line gives.

void SynthClick(Track& t)
{
    t.Add({0, 0.06, Pitch(12), 0.7, 0.6});
}

void SynthHover(Track& t)
{
    t.Add({0, 0.05, Pitch(19), 0.35, 0.1});
}

void SynthStart(Track& t)
{
    const int steps[4] = {0, 4, 7, 12};
    for (int i = 0; i < 4; ++i)
        t.Add({i * 0.09, 0.3, Pitch(steps[i]), 0.5, 0.4});
}

void SynthDelete(Track& t)
{
    t.Add({0, 0.35, Pitch(3), 0.6, 0.5, Pitch(-9)});
}

// Four bars at 96 beats a minute over a I-vi-IV-V bass; every note ends before the loop does,
// so the file loops without a click.
void SynthMenuTune(Track& t)
{
    const double beat = 60.0 / 96;
    const int bass[4] = {-21, -24, -28, -26};                                       // C3, A2, F2, G2
    const int melody[16] = {0, 4, 7, 4, -3, 0, 4, 0, -7, -3, 0, -3, -5, -1, 2, -1}; // chord tones
    for (int bar = 0; bar < 4; ++bar) {
        t.Add({bar * 4 * beat, 4 * beat - 0.05, Pitch(bass[bar]), 0.35, 0.2});
        for (int n = 0; n < 4; ++n)
            t.Add({(bar * 4 + n) * beat, beat * 0.9, Pitch(melody[bar * 4 + n] + 3), 0.28, 0.45});
    }
}

const Sound kSounds[] = {
    {"sounds/click.wav", 0.08, SynthClick},
    {"sounds/hover.wav", 0.06, SynthHover},
    {"sounds/start.wav", 0.6, SynthStart},
    {"sounds/delete.wav", 0.4, SynthDelete},
    {"music/menu.wav", 16 * 60.0 / 96, SynthMenuTune},
    {"sounds/danger.wav", 0.32, progression::SynthDanger},
    {"sounds/scene_move.wav", 0.5, progression::SynthSceneMove},
    {"sounds/scene_stop.wav", 0.16, progression::SynthSceneStop},
    {"sounds/scene_melt.wav", 1.1, progression::SynthSceneMelt},
};

// ---------------------------------------------------------------------------------------------

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    return plat::MakeFolderTree(Kivo::DirectoryOf(path)) && plat::WriteFileAtomically(path, bytes);
}

bool WritePicture(const std::string& path, const Canvas& c)
{
    plat::MakeFolderTree(Kivo::DirectoryOf(path));
    std::unique_ptr<ImageLib::Image> image(ImageLib::NewImage(c.Width(), c.Height()));
    if (!image)
        return false;
    std::copy(c.Pixels().begin(), c.Pixels().end(), image->mBits);
    return ImageLib::WritePNG(path, image.get());
}

// Copies every file below from (README files excepted) to the same place below to.
bool CopyTextFiles(const std::string& from, const std::string& to)
{
    std::vector<plat::FolderEntry> entries;
    if (!plat::ListFolder(from, entries))
        return false;
    for (const plat::FolderEntry& entry : entries) {
        const std::string& name = entry.name;
        if (entry.kind == plat::EntryKind::Folder) {
            if (!CopyTextFiles(from + "/" + name, to + "/" + name))
                return false;
        } else if (entry.kind == plat::EntryKind::File && name != "README.md") {
            std::string bytes;
            if (!plat::ReadWholeFile(from + "/" + name, bytes) || !WriteBytes(to + "/" + name, bytes)) {
                std::fprintf(stderr, "datagen: cannot copy %s/%s\n", from.c_str(), name.c_str());
                return false;
            }
        }
    }
    return true;
}

// The checksum list the data-file check reads: every file of "properties" but the string table.
bool WriteChecksumList(const std::string& out)
{
    std::vector<plat::FolderEntry> entries;
    plat::ListFolder(out + "/properties", entries);
    std::string list = "[crc]\r\n";
    for (const plat::FolderEntry& entry : entries) {
        const std::string& name = entry.name;
        std::string bytes;
        if (Kivo::LowerCased(name) == "strings.xml" || entry.kind != plat::EntryKind::File)
            continue;
        if (!plat::ReadWholeFile(out + "/properties/" + name, bytes))
            return false;
        list += name + "=" + std::to_string(kx::DataCrc32(bytes.size(), bytes.data())) + "\r\n";
    }
    return WriteBytes(out + "/xml.sig", list);
}

// Draws every picture of a table (path, width, height, draw) below out.
template <class Table> bool DrawAll(const std::string& out, const Table& pictures)
{
    for (const auto& p : pictures) {
        Canvas c(p.width, p.height);
        p.draw(c);
        if (!WritePicture(out + "/" + p.path, c)) {
            std::fprintf(stderr, "datagen: cannot write %s\n", p.path);
            return false;
        }
    }
    return true;
}

// Synthesizes every sound of a table (path, seconds, synth) below out.
template <class Table> bool SynthAll(const std::string& out, const Table& sounds)
{
    for (const auto& s : sounds) {
        Track t(s.seconds);
        s.synth(t);
        if (!WriteBytes(out + "/" + s.path, WaveFile(t.Pcm()))) {
            std::fprintf(stderr, "datagen: cannot write %s\n", s.path);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: datagen <data source folder> <output folder>\n");
        return 2;
    }
    const std::string source = argv[1], out = argv[2];
    // The output is rebuilt whole, so a file taken out of data/ does not linger in the build.
    plat::RemoveFolderTree(out);
    if (!plat::MakeFolderTree(out)) {
        std::fprintf(stderr, "datagen: cannot make %s\n", out.c_str());
        return 1;
    }
    if (!CopyTextFiles(source, out))
        return 1;
    if (!DrawAll(out, kPictures) || !DrawAll(out, board::Pictures()) || !SynthAll(out, kSounds) ||
        !SynthAll(out, board::Sounds()))
        return 1;
    if (!WriteChecksumList(out)) {
        std::fprintf(stderr, "datagen: cannot write xml.sig\n");
        return 1;
    }
    return 0;
}
