/*
 * Implements the stripe, a scrolling row of holes over a picture. GenerateImage builds that
 * picture from process-wide tiles and glyphs (LoadStripeImages), one slot per hole, cuts each
 * hole's mask out of it and paints in the shapes already inserted. UpdateFrame moves mOffset by a
 * speed that a state machine keeps constant, eases down, or reverses and eases up; it keeps the
 * offset within a picture width and lays the holes out again. Draw shows one or two copies of the
 * picture so the scroll never shows a gap. A grey fade draws a greyscale snapshot from
 * RebuildImages over the stripe with rising alpha, and presses on a hole call the script.
 */
#include "game/board/CStripe.h"

#include "game/board/BoardServices.h"
#include "game/board/CHole.h"
#include "game/board/CShape.h"
#include "game/board/ShapeLoader.h"

#include "framework/gui/CatalogueReader.h"
#include "framework/gui/ResourceAccess.h"
#include "framework/lua/CLuaRefSerializator.h"
#include "framework/lua/LuaCall.h"
#include "framework/serialization/ArchiveExport.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/list.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

namespace kx {
namespace {

// Decoration read from the stripes catalogue and shared by every stripe; the image pointers come
// from lookups and are not owned.
struct Decoration {
    std::vector<Kivo::Image*> tiles;
    std::string glyphImage;
    unsigned glyphSplit = 0;  // cels side by side in the glyph picture
    unsigned glyphNumber = 0; // glyphs per hole slot
    unsigned glyphOffset = 0; // from the top and from the bottom edge
};

Decoration& TheDecoration()
{
    static Decoration decoration;
    return decoration;
}

// Only a MemoryImage gives pixel access; any other image yields null, and GenerateImage skips that
// mask.
Kivo::MemoryImage* PixelsOf(Kivo::Image* image)
{
    return dynamic_cast<Kivo::MemoryImage*>(image);
}

// An empty id skips the lookup and yields null.
Kivo::Image* ImageOf(const std::string& name)
{
    return name.empty() ? nullptr : zr::gui::FindImageById(name);
}

// Chooses tiles and glyphs uniformly from a sequence that depends only on what a save keeps of
// the stripe (its speed, whatever the direction, and the outlines of its holes), so a loaded stripe looks as it did; it
// leaves the C generator, which the scripts use, alone.
class DecorationRandom {
public:
    explicit DecorationRandom(uint64_t seed) : mState(seed) { }
    unsigned Next(unsigned bound)
    {
        mState = mState * 6364136223846793005ull + 1442695040888963407ull;
        // The result comes from the state's bits above bit 33; a bound of 0 returns 0 rather than
        // dividing by zero.
        return bound ? unsigned((mState >> 33) % bound) : 0;
    }

private:
    uint64_t mState;
};

} // namespace

CStripe::CStripe() = default;

CStripe::CStripe(int speed) : mSpeed(speed)
{
    // Clipping hides holes and picture copies scrolled past the edges.
    SetClip(true);
}

CStripe::~CStripe() = default;

float CStripe::PictureWidth() const
{
    // 0 before GenerateImage has made a picture, and then the offset never wraps.
    return mPicture ? float(mPicture->GetWidth()) : 0.0f;
}

void CStripe::InsertHole(const HolePtr& hole)
{
    try {
        // A null hole is reported through the catch below and is not added.
        if (!hole)
            throw std::logic_error("null hole");
        // A hole gets the stripe's script only if the stripe has one when the hole is inserted.
        if (mLua)
            hole->SetLua(mLua);
        AddWidget(hole);
        // Each new hole sits right after the last one, on the last one's row; the first keeps its
        // own position.
        if (!mHoles.empty()) {
            const CHole& last = *mHoles.back();
            hole->MoveTo(last.GetRect().mX + last.GetRect().mWidth, last.GetRect().mY);
        }
        mHoles.push_back(hole);
    } catch (const std::exception& e) {
        ShowGameMessage(std::string("Error in InsertHole: ") + e.what());
    }
}

CHole* CStripe::GetHole(unsigned index) const
{
    if (index >= mHoles.size())
        return nullptr;
    return std::next(mHoles.begin(), index)->get();
}

int CStripe::GetHoleNumber(const CHole* hole) const
{
    int n = 0;
    for (const HolePtr& h : mHoles) {
        if (h.get() == hole)
            return n;
        ++n;
    }
    return -1;
}

bool CStripe::IsFullStripe() const
{
    // Marked holes count as full, and a stripe with no holes counts as full too.
    return std::all_of(mHoles.begin(), mHoles.end(), [](const HolePtr& h) { return !h->Empty() || h->IsMarked(); });
}

void CStripe::StartTransition(State state, float duration)
{
    // A transition already running goes on as it was.
    if (mState == state)
        return;
    mState = state;
    // The transition time starts from 0 for the new state.
    mTransitionDuration = duration;
    mTransitionElapsed = 0;
}

void CStripe::Decelerate(float duration)
{
    StartTransition(kDecelerating, duration);
}

void CStripe::Accelerate(float duration)
{
    StartTransition(kAccelerating, duration);
}

void CStripe::StartGrayscale(float duration)
{
    mGreyActive = true;
    mGreyDuration = duration;
    mGreyTimer = 0;
    // A duration of 0 turns the stripe grey at once.
    mGreyDone = duration <= 0;
    // The snapshot and grey copies show the picture as it is now; later picture changes reach them
    // only at the next rebuild.
    RebuildImages();
}

void CStripe::FlashHolesOfID(int id, float period, const Kivo::Color& a, const Kivo::Color& b)
{
    // Only empty holes of the id flash, while StopFlashOfID stops filled holes of the id as well.
    for (const HolePtr& h : mHoles)
        if (h->GetShapeID() == id && h->Empty())
            h->Flash(period, a, b);
}

void CStripe::StopFlashOfID(int id, bool immediately)
{
    for (const HolePtr& h : mHoles)
        if (h->GetShapeID() == id)
            h->StopFlash(immediately);
}

bool CStripe::HasFreeHole(int id, bool visibleOnly) const
{
    const float width = GetRect().mWidth;
    return std::any_of(mHoles.begin(), mHoles.end(), [&](const HolePtr& h) {
        if (h->GetShapeID() != id || !h->Empty())
            return false;
        const float x = h->GetRect().mX;
        // Visible means wholly inside the stripe's width: width 800 and a hole of 100 allow x from
        // 0 to 700.
        return !visibleOnly || (x >= 0 && x <= width - h->GetRect().mWidth);
    });
}

int CStripe::CountFreeHoles(int id) const
{
    return int(std::count_if(mHoles.begin(), mHoles.end(),
                             [&](const HolePtr& h) { return h->GetShapeID() == id && h->Empty(); }));
}

void CStripe::UpdateFrame(float elapsed)
{
    CWidgetComposition::UpdateFrame(elapsed);
    // Initial and frozen stripes neither move, fade to grey nor lay out their holes; with no
    // holes, LayOutHoles would have no first hole to read.
    if (mHoles.empty() || mState == kInitial || mState == kFrozen)
        return;

    // The fade advances only while the timer is below the duration, so a duration of 0 never runs
    // it.
    if (mGreyTimer < mGreyDuration) {
        mGreyTimer += elapsed;
        // Reaching the duration exactly ends the fade as well.
        if (mGreyTimer >= mGreyDuration) {
            mGreyTimer = mGreyDuration;
            mGreyDone = true;
        }
    }

    const float w = PictureWidth();
    int speed = 0;
    switch (mState) {
    // The stored speed, whose sign is the direction.
    case kConstant: speed = mSpeed; break;
    case kDecelerating:
        mTransitionElapsed += elapsed;
        // A duration of 0 stops at once.
        if (mTransitionDuration > 0)
            speed = int((mTransitionDuration - mTransitionElapsed) * float(mSpeed) / mTransitionDuration);
        // kStopped is reached only after the elapsed time passes the duration, and then it falls
        // to the default case with speed 0.
        if (mTransitionElapsed > mTransitionDuration)
            mState = kStopped;
        break;
    case kAccelerating:
        // The first frame with time in it reverses the direction; the picture's copies swap.
        if (mTransitionElapsed == 0 && elapsed > 0) {
            mSpeed = -mSpeed;
            // The offset moves by one picture width as the sign flips: w 640, offset 100 and a
            // speed turning negative give -540.
            mOffset += mSpeed < 0 ? -w : w;
        }
        mTransitionElapsed += elapsed;
        // A duration of 0 is at full speed at once.
        speed = mTransitionDuration > 0 ? int(mTransitionElapsed * float(mSpeed) / mTransitionDuration) : mSpeed;
        if (mTransitionElapsed >= mTransitionDuration)
            mState = kConstant;
        break;
    default: break;
    }

    // Speed is per 1000 ms: speed 200 and a 16 ms frame add 3.2.
    mOffset += elapsed * float(speed) / 1000.0f;
    // Moving right, the offset drops by a width once it reaches w; moving left, it gains a width
    // once it falls below -w.
    if (mSpeed > 0 && mOffset >= w)
        mOffset -= w;
    else if (mSpeed < 0 && mOffset < -w)
        mOffset += w;
    LayOutHoles();
}

void CStripe::LayOutHoles()
{
    const float w = PictureWidth();
    // The first hole's width is the pitch for every hole, and its y is the row for all of them.
    const float pitch = mHoles.front()->GetRect().mWidth;
    const float rowY = mHoles.front()->GetRect().mY;
    // t is where the leading copy puts hole 0; o is the same slot in the other copy, one width
    // less one pixel away.
    const float t = mSpeed > 0 ? mOffset : mOffset + w - 1;
    const float o = mSpeed > 0 ? mOffset - w + 1 : mOffset;
    int i = 0;
    for (const HolePtr& h : mHoles) {
        float x = t + float(i) * pitch;
        // A hole that would start past the right edge takes its slot in the other copy: offset
        // 300, w 640, pitch 80 and stripe width 800 move hole 7 from 860 to -339 + 560 = 221.
        if (x > GetRect().mWidth)
            x = o + float(i) * pitch;
        h->MoveTo(x, rowY);
        ++i;
    }
}

bool CStripe::CopyPositions(float& first, float& second) const
{
    // Before the first move only one copy is drawn, at the stripe's x, and second is left
    // unchanged.
    if (mState == kInitial) {
        first = GetRect().mX;
        return false;
    }
    const float a = mOffset + GetRect().mX;
    const float w = PictureWidth();
    // The two copies overlap by one pixel: moving right, the second starts at the offset and the
    // first one width less one to its left.
    if (mSpeed > 0) {
        first = a - w + 1;
        second = a;
    } else {
        first = a;
        second = a + w - 1;
    }
    return true;
}

void CStripe::Draw(Kivo::Graphics* g)
{
    if (mHoles.empty())
        return;
    const Kivo::FRect& r = GetRect();
    float first = 0, second = 0;
    const bool two = CopyPositions(first, second);
    mFirstX = first;
    mSecondX = second;
    g->SaveState();
    // Clips to the stripe rect, truncated to whole pixels.
    g->ClipToRect(int(r.mX), int(r.mY), int(r.mWidth), int(r.mHeight));
    if (mPicture) {
        // In 3D the copies go to subpixel positions; otherwise x is truncated to an int.
        const bool in3D = DrawsIn3D();
        auto draw = [&](Kivo::Image* image, float x) {
            if (in3D)
                g->DrawImageSubpixel(image, x, r.mY);
            else
                g->DrawImage(image, int(x), int(r.mY));
        };
        // The scrolling picture is drawn until a grey fade has finished; after that the still
        // snapshot replaces it.
        if (!mGreyActive || !mGreyDone) {
            draw(mPicture.get(), !mGreyActive && !in3D ? first + 1 : first);
            if (two)
                draw(mPicture.get(), second);
        } else if (mSnapshotImage) {
            draw(mSnapshotImage.get(), mSpeed > 0 ? r.mX + 1 : r.mX - 1);
        }
        if (mGreyActive && mGreyImage) {
            g->SetTintImages(true);
            // Grey alpha rises with the timer: 500 of 2000 gives 63, and a duration of 0 means
            // fully grey.
            const int alpha = mGreyDuration > 0 ? int(mGreyTimer * 255.0f / mGreyDuration) : 255;
            g->SetColor(Kivo::Color(255, 255, 255, alpha));
            draw(mGreyImage.get(), r.mX);
        }
    }
    g->RestoreState();
    // The holes, as children, are drawn after the picture, so their flashing masks and bonuses lie
    // on top.
    CWidgetComposition::Draw(g);
}

bool CStripe::MouseDown(int x, int y, int button, int)
{
    // Press and release both reach the script; the press is never reported as handled.
    CallScript(x, y, button);
    return false;
}

void CStripe::MouseUp(int x, int y, int button)
{
    CallScript(x, y, button);
}

void CStripe::CallScript(int x, int y, int button)
{
    // Points outside the stripe and button 2 are ignored.
    if (!Inside(float(x), float(y)) || button == 2)
        return;
    ParentToLocal(x, y);
    for (const HolePtr& h : mHoles) {
        if (!h->Inside(float(x), float(y)))
            continue;
        // A marked hole does not call the script, and the first hole containing the point ends the
        // search either way.
        if (mLua && !h->IsMarked()) {
            // Both kept alive through the call: the script may remove them.
            const HolePtr hole = h;
            const std::shared_ptr<CBaseWidget> self = shared_from_this();
            zr::lua::CallLuaFunction(mLua, "on_insert_shape_in_stripe", this, hole.get());
        }
        return;
    }
}

void CStripe::GenerateImage()
{
    const Decoration& d = TheDecoration();
    // With no holes or no tiles nothing is built, and an existing picture is kept.
    if (mHoles.empty() || d.tiles.empty())
        return;
    const int n = int(mHoles.size());
    // Every slot takes the first tile's size, c by e, and other tiles are scaled into it.
    const int c = d.tiles.front()->GetWidth();
    const int e = d.tiles.front()->GetHeight();
    if (!mPicture)
        mPicture = MakeDisplayImage();
    // One slot per hole: 8 holes and tiles 80 wide make the picture 640 wide.
    mPicture->ResetToSize(n * c, e);
    uint64_t seed = 14695981039346656037ull;
    // The seed mixes the speed's magnitude and each hole's id in order, so the same speed and the
    // same ids in the same order give the same tiles and glyphs.
    auto mix = [&seed](int64_t v) { seed = (seed ^ uint64_t(v)) * 1099511628211ull; };
    mix(mSpeed < 0 ? -int64_t(mSpeed) : int64_t(mSpeed)); // every resume reverses the sign
    for (const HolePtr& h : mHoles)
        mix(h->GetShapeID());
    DecorationRandom random(seed);
    {
        Kivo::Graphics g(mPicture.get());
        for (int i = 0; i < n; ++i) {
            // The glyphs below draw further numbers from the same sequence, so any change in the
            // number of draws here shifts every later choice.
            Kivo::Image* tile = d.tiles[random.Next(unsigned(d.tiles.size()))];
            g.DrawImage(tile, Kivo::Rect(i * c, 0, c, e), Kivo::Rect(0, 0, tile->GetWidth(), tile->GetHeight()));
        }
    }
    // The holes are cut out: the picture takes the inverse of each mask's alpha.
    uint32_t* bits = mPicture->GetPixelBits();
    const int pitch = n * c;
    int i = 0;
    for (const HolePtr& h : mHoles) {
        Kivo::MemoryImage* mask = PixelsOf(ImageOf(ShapeLoader_GetMask(h->GetShapeID())));
        if (mask) {
            const uint32_t* m = mask->GetPixelBits();
            const int mw = std::min(c, mask->GetWidth()), mh = std::min(e, mask->GetHeight());
            for (int row = 0; row < mh; ++row)
                for (int k = 0; k < mw; ++k) {
                    // Pixels are row-major, the row pitch is n*c, and slot i starts at column i*c.
                    uint32_t& p = bits[row * pitch + i * c + k];
                    // Alpha is the top byte; a mask larger than the slot is cropped to it.
                    const uint32_t maskAlpha = m[row * mask->GetWidth() + k] >> 24;
                    // Keeps the colour bits and inverts the mask alpha: mask alpha 255 makes the
                    // pixel transparent, and 0 leaves it opaque.
                    p = (p & 0x00FFFFFFu) | ((255u - maskAlpha) << 24);
                }
        }
        ++i;
    }
    mPicture->MarkBitsChanged();
    {
        Kivo::Graphics g(mPicture.get());
        Kivo::Image* glyphs = ImageOf(d.glyphImage);
        // Glyphs need a sized picture and a nonzero split and count, which also keeps the
        // divisions below from dividing by zero.
        const bool drawGlyphs = glyphs && glyphs->GetWidth() && glyphs->GetHeight() && d.glyphSplit && d.glyphNumber;
        i = 0;
        for (const HolePtr& h : mHoles) {
            // The hole picture is stretched over its whole slot.
            if (Kivo::Image* hole = ImageOf(ShapeLoader_GetHole(h->GetShapeID())))
                g.DrawImage(hole, Kivo::Rect(i * c, 0, c, e), Kivo::Rect(0, 0, hole->GetWidth(), hole->GetHeight()));
            if (drawGlyphs) {
                const int celWidth = glyphs->GetWidth() / int(d.glyphSplit);
                const int gh = glyphs->GetHeight();
                for (unsigned k = 0; k < d.glyphNumber; ++k) {
                    // Glyphs are spread evenly: a slot of 80 with 4 glyphs puts them 20 apart.
                    const int x = i * c + int(k) * (c / int(d.glyphNumber));
                    int cel = int(random.Next(d.glyphSplit));
                    // Each position gets a top glyph and a bottom glyph, inset by the offset, each
                    // cel chosen on its own.
                    g.DrawImage(glyphs, x, int(d.glyphOffset), Kivo::Rect(celWidth * cel, 0, celWidth, gh));
                    cel = int(random.Next(d.glyphSplit));
                    g.DrawImage(glyphs, x, e - gh - int(d.glyphOffset), Kivo::Rect(celWidth * cel, 0, celWidth, gh));
                }
            }
            ++i;
        }
    }
    mPicture->MarkBitsChanged();
    // A new picture shows the shapes already inserted as well.
    for (const HolePtr& h : mHoles)
        if (!h->Empty())
            DrawShapeInHole(h.get());
}

void CStripe::DrawShapeInHole(CHole* hole)
{
    const std::string border = ShapeLoader_GetBorder(hole->GetShapeID());
    // An id without a border counts as painted at once, and nothing is drawn.
    if (border.empty()) {
        hole->SetPaintState(CHole::kPainted);
        return;
    }
    Kivo::Image* image = zr::gui::FindImageById(border);
    // Without the border image or a picture, the state stays pending for a later GenerateImage.
    if (!image || !mPicture)
        return;
    const int i = GetHoleNumber(hole);
    if (i < 0)
        return;
    Kivo::Graphics g(mPicture.get());
    // The border is placed by its own width, and the shape below by the hole's width.
    g.DrawImage(image, i * image->GetWidth(), 0);
    // A temporary shape of the hole's id and colour takes its picture from the shared cache,
    // making one on a miss.
    const CShape shape(hole->GetShapeID(), hole->GetShapeColor());
    shape.GetImage().Draw(&g, hole->GetRect().mWidth * float(i), 0);
    mPicture->MarkBitsChanged();
    hole->SetPaintState(CHole::kPainted);
}

void CStripe::DrawShapeInHoleIfPending(CHole* hole)
{
    // Only a pending hole is painted, so repeated calls paint nothing twice.
    if (hole->GetPaintState() == CHole::kPending)
        DrawShapeInHole(hole);
}

void CStripe::RebuildImages()
{
    const int w = int(GetRect().mWidth), h = int(GetRect().mHeight);
    float first = 0, second = 0;
    const bool two = CopyPositions(first, second);
    // Both images get the same content, the picture copies at their current positions, at the
    // stripe's own size.
    for (std::unique_ptr<Kivo::MemoryImage>* image : {&mGreyImage, &mSnapshotImage}) {
        if (!*image)
            *image = MakeDisplayImage();
        (*image)->ResetToSize(w, h);
        (*image)->ClearBits();
        // Without a picture, both images stay cleared.
        if (!mPicture)
            continue;
        Kivo::Graphics g(image->get());
        g.DrawImage(mPicture.get(), int(first), 0);
        if (two)
            g.DrawImage(mPicture.get(), int(second - 1), 0);
    }
    // Greys the grey image by averaging red, green and blue and keeping alpha: (90, 120, 150)
    // becomes 120 in each channel.
    uint32_t* bits = mGreyImage->GetPixelBits();
    for (size_t i = 0, count = size_t(w) * size_t(h); i < count; ++i) {
        const uint32_t p = bits[i];
        const uint32_t grey = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
        bits[i] = (p & 0xFF000000u) | (grey << 16) | (grey << 8) | grey;
    }
    mGreyImage->MarkBitsChanged();
}

void CStripe::LoadStripeImages()
{
    LoadStripeImagesFrom("properties\\stripes.xml");
}

void CStripe::LoadStripeImagesFrom(const std::string& fileName)
{
    Decoration& d = TheDecoration();
    // Two tables: tile rows, and the glyph settings, which only the first row sets.
    const zr::gui::CatalogueTable parts{"stripe_part", {{"image", ""}}};
    const zr::gui::CatalogueTable glyphs{"stripe_hyeroglyphics",
                                         {{"image", ""}, {"split", ""}, {"number", ""}, {"offset", ""}}};
    const auto policy = TellInMessageBox("Error in stripes.xml: ");
    zr::gui::ReadCatalogue(fileName, {parts, glyphs}, policy, [&](const zr::gui::CXmlTables& tables) {
        // Without a glyph row a message is shown and the glyph settings keep their values.
        if (tables.RowCount("stripe_hyeroglyphics") > 0)
            tables.GetRow("stripe_hyeroglyphics", 0, d.glyphImage, d.glyphSplit, d.glyphNumber, d.glyphOffset);
        else
            ShowGameMessage("Cannot add hyeroglyphics on stripe");
        const int rows = tables.RowCount("stripe_part");
        for (int i = 0; i < rows; ++i) {
            std::string name;
            tables.GetRow("stripe_part", i, name);
            // Tiles that are not found are skipped; each call appends to the tiles already loaded
            // until ResetDecoration clears them.
            if (Kivo::Image* tile = ImageOf(name))
                d.tiles.push_back(tile);
        }
    });
}

void CStripe::ResetDecoration()
{
    // Pictures that stripes have already built stay as they are.
    TheDecoration() = Decoration();
}

template <class Archive> void CStripe::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<zr::gui::CWidgetComposition>(*this);
    // This field order is the save format.
    ar& mState& mSpeed& mHoles& mOffset;
    zr::lua::CLuaRefSerializator lua(mLua);
    ar& lua;
    ar& mTransitionDuration& mTransitionElapsed& mGreyTimer& mGreyDuration& mGreyActive& mGreyDone;
    if (Archive::is_loading::value) {
        // Null holes are dropped before the picture is rebuilt, since GenerateImage reads every
        // hole's id.
        mHoles.remove(nullptr);
        // The picture is made again (with the filled holes painted in), and the grey copies.
        GenerateImage();
        // Grey copies are remade only for a stripe in a grey fade, after the picture they copy
        // exists.
        if (mGreyActive)
            RebuildImages();
    }
}

template void CStripe::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CStripe::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CStripe)
