/*
 * Opens a scalable system font through fontconfig and FreeType, sizes it to a requested height,
 * and measures and draws single-byte code-page text with it. Open matches the request, retrying
 * with the default family if that fails, and loads the face under a shared mutex. It also chooses
 * synthetic bold or oblique when the matched face lacks them and derives ascent, descent and the
 * underline from the face's metrics. Glyphs are rendered lazily into one cache slot per byte value
 * when MeasureWidth or Draw first needs them. Draw then alpha-blends each glyph's grey coverage
 * into the buffer within the clip.
 */
#include "platform/text/TextFont.h"

#include "platform/text/CodePage.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace plat {

namespace {

// FreeType's library object and fontconfig are shared; opening and closing faces is serialised.
std::mutex gTextMutex;
FT_Library gLibrary = nullptr;
// Counts faces returned by Open and not yet destroyed; the releaser leaves the library alone while
// any remain, because FT_Done_FreeType would destroy those faces under their owners.
int gOpenFaces = 0;

// Releases the libraries at exit when no face is left open.
struct LibraryReleaser {
    // Runs during static destruction; a TextFont that outlives it keeps the library alive so its
    // own destructor can still call FT_Done_Face.
    ~LibraryReleaser()
    {
        std::lock_guard<std::mutex> lock(gTextMutex);
        if (gLibrary == nullptr || gOpenFaces > 0)
            return;
        FT_Done_FreeType(gLibrary);
        gLibrary = nullptr;
        FcFini();
    }
} gLibraryReleaser;

// Called with gTextMutex held; the FreeType library is created once and then reused, while FcInit
// is called each time and simply reports success once fontconfig is initialised.
bool EnsureLibrary()
{
    if (gLibrary == nullptr && FT_Init_FreeType(&gLibrary) != 0)
        gLibrary = nullptr;
    return gLibrary != nullptr && FcInit();
}

struct Match {
    std::string file;
    int index = 0;
    std::string family;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// A weight of 600 or more asks for bold and anything lower for regular. The result is false only
// when nothing matched or the match names no file; index, weight and slant keep the Match defaults
// when the pattern lacks them.
bool MatchFace(const TextFontRequest& request, Match* out)
{
    FcPattern* pattern = FcPatternCreate();
    std::string family = request.face.empty() ? std::string("sans-serif") : CodePageToUtf8(request.face);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, request.weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Substitution must run before FcFontMatch so that unset properties such as size and defaults
    // are filled in for matching.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return false;
    FcChar8* file = nullptr;
    FcChar8* name = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        out->file = reinterpret_cast<const char*>(file);
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
            out->family = reinterpret_cast<const char*>(name);
        FcPatternGetInteger(match, FC_INDEX, 0, &out->index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &out->weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &out->slant);
    }
    FcPatternDestroy(match);
    return ok;
}

// One rendered byte: whole-pixel advance, bitmap offset from the pen (left) and upward from the
// baseline (top), and row-major coverage of width × rows bytes.
struct Glyph {
    bool loaded = false;
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;
};

// Rounded linear mix on 0..255; for example src 255, dst 0, a 128 gives (32640 + 127) / 255 = 128.
inline uint32_t BlendChannel(uint32_t src, uint32_t dst, uint32_t a)
{
    return (src * a + dst * (255 - a) + 127) / 255;
}

} // namespace

struct TextFont::Impl {
    FT_Face face = nullptr;
    bool emboldenSynthetic = false;
    bool obliqueSynthetic = false;
    int underlineTop = 0;
    int underlineThickness = 1;
    // Indexed by the byte value itself, so every byte has exactly one slot.
    Glyph glyphs[256];

    const Glyph& GetGlyph(unsigned char byte)
    {
        Glyph& g = glyphs[byte];
        if (g.loaded)
            return g;
        // Set before any early return, so a control byte or a glyph that fails to load or render
        // is cached as empty and never retried.
        g.loaded = true;
        // Control characters have no picture; they neither draw nor advance.
        if (byte < 0x20)
            return g;
        FT_UInt index = FT_Get_Char_Index(face, CodePageToUnicode(byte));
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0)
            return g;
        // Synthesis changes the outline before the advance is read and before rendering, so the
        // advance picks up any widening from emboldening.
        if (obliqueSynthetic)
            FT_GlyphSlot_Oblique(face->glyph);
        if (emboldenSynthetic)
            FT_GlyphSlot_Embolden(face->glyph);
        // The advance is 26.6 fixed point; adding 32 rounds to the nearest pixel, e.g. 10.5 px =
        // 672 becomes 704 >> 6 = 11.
        g.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return g;
        const FT_Bitmap& bm = face->glyph->bitmap;
        // Only 8-bit grey bitmaps are copied; any other mode keeps the advance but draws nothing.
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY)
            return g;
        g.left = face->glyph->bitmap_left;
        g.top = face->glyph->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.rows = static_cast<int>(bm.rows);
        g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
        // Rows are copied one at a time because the bitmap's pitch can be larger than its width.
        for (int r = 0; r < g.rows; ++r)
            std::copy_n(bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch, g.width, g.coverage.begin() + r * g.width);
        return g;
    }
};

// The mutex is held throughout, because fontconfig calls and FT_New_Face share global state with
// other opens and closes.
std::unique_ptr<TextFont> TextFont::Open(const TextFontRequest& request)
{
    std::lock_guard<std::mutex> lock(gTextMutex);
    if (!EnsureLibrary())
        return nullptr;
    Match match;
    if (!MatchFace(request, &match)) {
        TextFontRequest fallback = request;
        fallback.face.clear();
        if (!MatchFace(fallback, &match))
            return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(gLibrary, match.file.c_str(), match.index, &face) != 0)
        return nullptr;
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }

    // Counted only once the face is kept, matching the decrement in the destructor.
    ++gOpenFaces;
    std::unique_ptr<TextFont> font(new TextFont());
    font->mRequest = request;
    font->mFile = match.file;
    font->mFamily = match.family;
    font->mImpl = std::make_unique<Impl>();
    Impl& impl = *font->mImpl;
    impl.face = face;
    // Bold is synthesised when the request is 600 or more but the match is below demibold; oblique
    // only when the match is upright roman.
    impl.emboldenSynthetic = request.weight >= 600 && match.weight < FC_WEIGHT_DEMIBOLD;
    impl.obliqueSynthetic = request.italic && match.slant == FC_SLANT_ROMAN;

    // Line metrics come from the Windows ascent and descent when the font has them, so a
    // positive height is the whole cell and a negative one the em square.
    double upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    double ascentUnits = face->ascender;
    // FreeType's descender is negative for fonts that descend below the baseline, hence the
    // negation.
    double descentUnits = -face->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            ascentUnits = os2->usWinAscent;
            descentUnits = os2->usWinDescent;
        }
    }
    // When neither source gives a positive total, an 80/20 split of the em is assumed.
    if (ascentUnits + descentUnits <= 0) {
        ascentUnits = upem * 0.8;
        descentUnits = upem * 0.2;
    }
    // A positive height is scaled so the whole cell fits: height 20, upem 2048, ascent 1854 +
    // descent 434 = 2288 gives ppem = 20 × 2048 / 2288 ≈ 17.90.
    double ppem;
    if (request.height < 0)
        ppem = -static_cast<double>(request.height);
    else if (request.height > 0)
        ppem = request.height * upem / (ascentUnits + descentUnits);
    else
        ppem = 16;
    ppem = std::clamp(ppem, 1.0, 2048.0);
    // At 72 dpi one point equals one pixel, so ppem × 64 is the size in 26.6 points.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(ppem * 64)), 72, 72);
    double scale = ppem / upem;
    // Descent takes the remainder so that Height() equals the request exactly: 1854 × 17.90 / 2048
    // ≈ 16.2 rounds to 16, leaving descent 4.
    if (request.height > 0) {
        font->mAscent = static_cast<int>(std::lround(ascentUnits * scale));
        font->mDescent = request.height - font->mAscent;
    } else {
        // Rounded up so glyphs fit, with a 0.01 tolerance so that 12.005 stays 12 instead of
        // becoming 13.
        font->mAscent = static_cast<int>(std::ceil(ascentUnits * scale - 0.01));
        font->mDescent = static_cast<int>(std::ceil(descentUnits * scale - 0.01));
    }
    impl.underlineThickness = std::max(1, static_cast<int>(std::lround(face->underline_thickness * scale)));
    // The underline position is measured upward from the baseline in font units, so subtracting it
    // from the ascent gives the row below the top; half the thickness centres the line there.
    impl.underlineTop =
        font->mAscent - static_cast<int>(std::lround(face->underline_position * scale)) - impl.underlineThickness / 2;
    // A line that would overrun the cell is moved up to end at its bottom, but never above one row
    // below the baseline row, so it can still overrun in very short cells.
    if (impl.underlineTop + impl.underlineThickness > font->Height())
        impl.underlineTop = std::max(font->mAscent + 1, font->Height() - impl.underlineThickness);
    return font;
}

TextFont::~TextFont()
{
    // Only faces that Open fully set up are released; the lock guards FT_Done_Face and the counter
    // shared with Open and the releaser.
    if (mImpl && mImpl->face != nullptr) {
        std::lock_guard<std::mutex> lock(gTextMutex);
        FT_Done_Face(mImpl->face);
        --gOpenFaces;
    }
}

// The 64-bit sums cannot overflow on long text; bytes below 0x20 have zero advance, so only '\n'
// changes the result among control bytes.
int TextFont::MeasureWidth(const std::string& text, int limit)
{
    int64_t widest = 0;
    int64_t line = 0;
    for (char c : text) {
        if (c == '\n') {
            line = 0;
            continue;
        }
        if (c == '\r')
            continue;
        line += mImpl->GetGlyph(static_cast<unsigned char>(c)).advance;
        widest = std::max(widest, line);
        // Returns as soon as any line reaches the limit, so the rest of the text is never
        // rendered.
        if (widest >= limit)
            return limit;
    }
    return static_cast<int>(widest);
}

void TextFont::Draw(uint32_t* bits, int width, int height, int pitch, int x, int y, const std::string& text,
                    uint32_t rgb, int clipX, int clipY, int clipW, int clipH)
{
    int x0 = 0, y0 = 0, x1 = width, y1 = height;
    // A negative clip width or height disables the rectangle; the 64-bit sums keep clipX + clipW
    // from overflowing.
    if (clipW >= 0 && clipH >= 0) {
        x0 = std::max(x0, clipX);
        y0 = std::max(y0, clipY);
        x1 = std::min<int64_t>(x1, static_cast<int64_t>(clipX) + clipW);
        y1 = std::min<int64_t>(y1, static_cast<int64_t>(clipY) + clipH);
    }
    if (bits == nullptr || x0 >= x1 || y0 >= y1)
        return;
    const uint32_t sr = (rgb >> 16) & 0xFF, sg = (rgb >> 8) & 0xFF, sb = rgb & 0xFF;
    // The per-pixel bounds test is the actual clip; the destination's alpha byte is carried over
    // unchanged.
    auto blend = [&](int px, int py, uint32_t a) {
        if (a == 0 || px < x0 || px >= x1 || py < y0 || py >= y1)
            return;
        uint32_t& d = bits[static_cast<ptrdiff_t>(py) * pitch + px];
        uint32_t r = BlendChannel(sr, (d >> 16) & 0xFF, a);
        uint32_t g = BlendChannel(sg, (d >> 8) & 0xFF, a);
        uint32_t b = BlendChannel(sb, d & 0xFF, a);
        d = (d & 0xFF000000u) | (r << 16) | (g << 8) | b;
    };

    int64_t pen = x;
    // y is the top of the cell, so the baseline lies ascent rows below it.
    const int baseline = y + mAscent;
    for (char c : text) {
        const Glyph& g = mImpl->GetGlyph(static_cast<unsigned char>(c));
        if (pen > x1)
            break;
        // A glyph wholly left of the clip only moves the pen.
        if (pen + g.left + g.width <= x0) {
            pen += g.advance;
            continue;
        }
        for (int r = 0; r < g.rows; ++r) {
            int py = baseline - g.top + r;
            if (py < y0 || py >= y1)
                continue;
            for (int col = 0; col < g.width; ++col)
                blend(static_cast<int>(pen + g.left + col), py, g.coverage[static_cast<size_t>(r) * g.width + col]);
        }
        pen += g.advance;
    }
    // The underline runs from the start (or the clip's left edge) to where the pen stopped, which
    // is the clip's right edge when drawing broke off early.
    if (mRequest.underline) {
        for (int t = 0; t < mImpl->underlineThickness; ++t)
            for (int64_t px = std::max<int64_t>(x, x0); px < std::min<int64_t>(pen, x1); ++px)
                blend(static_cast<int>(px), y + mImpl->underlineTop + t, 255);
    }
}

int ScreenDpiY()
{
    // The game lays out for the classic 96 dots per inch whatever the monitor reports.
    return 96;
}

} // namespace plat
