/*
 * Implements the scepter shape. A process-wide Settings record holds the scepter and gem pictures,
 * the scepter angle and the gem pictures tinted per colour, which every scepter shares;
 * LoadSettings fills it from the constants and ReleaseSettings empties it. AddColor and
 * BuildGemImages add tinted gems to that list. Update steps mIndex through mColors once per
 * period, and Draw looks up the gem of the current colour, so LoadSettings must run before colours
 * are added or anything is drawn. Pickup and insertion switch the mouse cursor between none and
 * the normal arrow.
 */
#include "game/board/CFillShape.h"

#include "game/board/BoardServices.h"
#include "game/core/CConstants.h"

#include "framework/gui/CCursorManager.h"
#include "framework/gui/ResourceAccess.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <list>

namespace kx {
namespace {

// The cursor kinds the scepter switches between: the normal arrow, and none while carried.
constexpr int kNormalCursor = 0;
constexpr int kNoCursor = 11;

// One tinted copy of the gem picture, found by the exact colour it was tinted with; the shared
// pointer keeps the copy alive while it stays in the list.
struct GemPicture {
    Kivo::Color color;
    std::shared_ptr<Kivo::MemoryImage> picture;
};

// State shared by all scepters; the scepter and gem pointers are looked up by id and stay null
// when the lookup fails.
struct Settings {
    Kivo::Image* scepter = nullptr;
    Kivo::Image* gem = nullptr;
    float angle = 0; // degrees
    // Tinted gems are only added; they stay until ReleaseSettings.
    std::list<GemPicture> gems;
    // A missing picture is shown in a box once; later draws only log it.
    bool missingReported = false;
};

// A function-local static is built on first use, so ReleaseSettings can reset it by assigning a
// fresh record.
Settings& TheSettings()
{
    static Settings settings;
    return settings;
}

// Linear search on exact colour equality; the returned pointer stays valid while its entry stays
// in the std::list, that is until ReleaseSettings replaces the list.
const GemPicture* FindGem(const Kivo::Color& color)
{
    for (const GemPicture& g : TheSettings().gems)
        if (g.color == color)
            return &g;
    return nullptr;
}

// Sets the cursor and applies it at once; force is passed through to the cursor manager.
void SetCursor(int cursor, bool force)
{
    zr::gui::CCursorManager& cursors = zr::gui::CCursorManager::Instance();
    cursors.SetCursor(cursor, force);
    cursors.ApplyCursor();
}

} // namespace

CFillShape::CFillShape() = default;

// The base gets a default colour, and its constructor runs LoadImages for id 1000 with it; the
// real colour arrives with the first AddColor.
CFillShape::CFillShape(float period) : CShape(kShapeId, Kivo::Color()), mPeriod(period) { }

CFillShape::~CFillShape() = default;

void CFillShape::LoadSettings()
{
    Settings& s = TheSettings();
    // A key missing from the group yields an empty string, so a missing angle reads as 0 degrees.
    CConstants::Group& values = CConstants::Instance().GetGroup("fill_shape");
    auto value = [&](const char* name) {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    };
    // The picture and the angle are read only while the scepter is still null, so a second call
    // keeps both, and a failed lookup is tried again on the next call.
    if (!s.scepter) {
        s.scepter = zr::gui::FindImageById(value("scepter_image"));
        s.angle = float(std::atof(value("scepter_angle").c_str()));
    }
    if (!s.gem)
        s.gem = zr::gui::FindImageById(value("sceptergem_image"));
}

void CFillShape::ReleaseSettings()
{
    // Assigning a fresh record drops every tinted gem, nulls both pictures and clears
    // missingReported; pointers FindGem returned earlier no longer point into a live list.
    TheSettings() = Settings();
}

void CFillShape::AddColor(const Kivo::Color& color)
{
    Settings& s = TheSettings();
    // Without the gem picture the colour is not recorded either, so mColors stays unchanged.
    if (!s.gem) {
        ShowGameMessage("Gem image not loaded!");
        return;
    }
    // Only the first colour is shown at once through mIndex and mColor; later colours wait until
    // Update cycles to them.
    if (std::find(mColors.begin(), mColors.end(), color) == mColors.end()) {
        mColors.push_back(color);
        if (mColors.size() == 1) {
            mIndex = 0;
            mColor = color;
        }
    }
    // A failed tint leaves the colour in mColors without a gem, and Draw then shows neither
    // scepter nor gem while that colour is current.
    if (!FindGem(color))
        if (std::shared_ptr<Kivo::MemoryImage> tinted = MakeTintedCopy(s.gem, color))
            s.gems.push_back({color, tinted});
}

void CFillShape::BuildGemImages()
{
    Settings& s = TheSettings();
    if (!s.gem) {
        ShowGameMessage("Gem image not loaded!");
        return;
    }
    // Every colour of the shape gets its gem, also when the cache already holds others.
    for (const Kivo::Color& color : mColors) {
        if (FindGem(color))
            continue;
        std::shared_ptr<Kivo::MemoryImage> tinted = MakeTintedCopy(s.gem, color);
        // The first failed tint ends the loop, leaving the later colours without gems until
        // another call.
        if (!tinted)
            break;
        s.gems.push_back({color, tinted});
    }
}

void CFillShape::Update(float elapsed)
{
    CShape::Update(elapsed);
    // With no colours, or with switching off, the timer does not run.
    if (mColors.empty() || !mSwitching)
        return;
    mTimer += elapsed;
    // The timer restarts at 0 and drops the overshoot: with period 500 and ticks of 300, the
    // colour changes at 600 and again at 1200.
    if (mTimer >= mPeriod) {
        mTimer = 0;
        // Wraps around, so with three colours the index runs 0, 1, 2, 0.
        mIndex = (mIndex + 1) % int(mColors.size());
        mColor = mColors[mIndex];
    }
}

void CFillShape::Draw(Kivo::Graphics* g)
{
    CWidgetComposition::Draw(g);
    Settings& s = TheSettings();
    // mMissingLogged is set on every such frame, so only shapes whose first missing frame comes
    // after the box print the line, each one once.
    if (!s.gem || !s.scepter) {
        // A box on every frame would stop the game: the box once, then one line per shape.
        if (!s.missingReported) {
            s.missingReported = true;
            ShowGameMessage("Gem and scepter images not loaded!");
        } else if (!mMissingLogged) {
            std::printf("Gem and scepter images not loaded!\n");
        }
        mMissingLogged = true;
        return;
    }
    if (mColors.empty())
        return;
    // Degrees to radians.
    const float angle = s.angle * 3.1415925f / 180.0f;
    const Kivo::FRect& r = GetRect();
    const float sw = float(s.scepter->GetWidth()), sh = float(s.scepter->GetHeight());
    g->SaveState();
    // While carried, the origin is the rect's centre; otherwise it is the corner that centres a
    // scepter-sized box in the rect.
    if (mHover)
        g->Translate(r.mX + r.mWidth * 0.5f, r.mY + r.mHeight * 0.5f);
    else
        g->Translate(r.mX + (r.mWidth - sw) * 0.5f, r.mY + (r.mHeight - sh) * 0.5f);
    if (const GemPicture* gem = FindGem(mColor)) {
        g->SaveState();
        const Kivo::Color& tint = GetImage().GetColor();
        // Only a translucent image colour, such as the one the conveyor's fade sets, tints scepter
        // and gem; an opaque one draws them untinted.
        if (tint.mAlpha != 255) {
            g->SetTintImages(true);
            g->SetColor(tint);
        }
        const Kivo::Rect scepterRect(0, 0, s.scepter->GetWidth(), s.scepter->GetHeight());
        g->DrawImageRotated(s.scepter, 0.0f, 0.0f, double(angle), sw * 0.5f, sh * 0.5f, &scepterRect);
        Kivo::Image* picture = gem->picture.get();
        const Kivo::Rect gemRect(0, 0, picture->GetWidth(), picture->GetHeight());
        // The gem turns by the same angle as the scepter, about the centre of its own picture.
        g->DrawImageRotated(picture, 0.0f, 0.0f, double(angle), float(gemRect.mWidth) * 0.5f,
                            float(gemRect.mHeight) * 0.5f, &gemRect);
        g->RestoreState();
    }
    g->RestoreState();
}

void CFillShape::MouseMove(int, int)
{
    // Only the cursor choice is set here, without force and without applying it.
    if (mHover)
        zr::gui::CCursorManager::Instance().SetCursor(kNoCursor, false);
}

bool CFillShape::IsEqualID(int id) const
{
    // Unlike CShape, which matches only its own id, the scepter matches every id except -1.
    return id != -1;
}

void CFillShape::OnInsertShape()
{
    mHover = false;
    // Forced, so the arrow comes back when the scepter goes into a hole.
    SetCursor(kNormalCursor, true);
}

void CFillShape::OnPickupShape()
{
    mHover = true;
    SetCursor(kNoCursor, false);
}

std::string CFillShape::GetType() const
{
    return "CFillShape";
}

template <class Archive> void CFillShape::serialize(Archive& ar, unsigned)
{
    // This field order is the save format, so writing and reading must list the fields alike.
    ar& mColors& mIndex& mPeriod& mTimer& mSwitching& mHover;
    // A saved index outside the loaded colours restarts at the first colour, so Update never steps
    // from an out-of-range index.
    if (Archive::is_loading::value && (mIndex < 0 || size_t(mIndex) >= mColors.size()))
        mIndex = 0;
    ar& boost::serialization::base_object<CShape>(*this);
    if (Archive::is_loading::value)
        BuildGemImages();
}

// Explicit instantiations for the two archive types, since the template body is defined only in
// this file.
template void CFillShape::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CFillShape::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CFillShape)
