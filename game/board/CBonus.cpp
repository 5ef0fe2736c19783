/*
 * A bonus picture drawn over a glow. All bonuses share one catalogue of pictures and glow
 * settings, held in a function-local static that LoadBonusesFrom fills and ResetCatalogue clears.
 * The constructors and archive loading look the bonus id up through SetBonus, so the catalogue
 * must be read before any bonus is made. UpdateFrame advances the age, glow angle, pulse and fade
 * alpha each frame, and Draw puts the glow under the picture with the picture's tint.
 */
#include "game/board/CBonus.h"

#include "game/board/BoardServices.h"

#include "framework/gui/CatalogueReader.h"
#include "framework/serialization/ArchiveExport.h"

#include "engine/graphics/Graphics.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/string.hpp>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>

namespace kx {
namespace {

// Degrees to radians, as the catalogue has always been read.
constexpr float kRadiansPerDegree = 0.017452778f;
constexpr float kTurn = 6.283f;

// Catalogue state shared by every bonus. The default speeds are already in radians; speeds read
// from the file are converted from degrees.
struct Glow {
    std::map<std::string, std::string> pictures; // bonus id -> image id
    zr::gui::CImage image;
    float minSpeed = 1.0471667f, maxSpeed = 3.1415f; // radians per second
    float minScale = 0.4f, maxScale = 0.7f;
    int scalePeriod = 3000; // milliseconds
};

Glow& TheGlow()
{
    static Glow glow;
    return glow;
}

float RandomFraction()
{
    // One of 1000 steps from 0 to 0.999; for example, rand 1234 gives 0.234.
    return float(std::rand() % 1000) / 1000.0f;
}

} // namespace

CBonus::CBonus() : CImageWidget(zr::gui::CImage(), std::string(), 0) { }

CBonus::CBonus(float fadeIn, float fadeOut, float lifetime, const std::string& bonusId)
    : CImageWidget(zr::gui::CImage(), std::string(), 0), mBonusId(bonusId), mEnabled(true), mLifetime(lifetime),
      mFadeIn(fadeIn), mFadeOut(fadeOut)
{
    SetBonus();
    const Glow& glow = TheGlow();
    mGlowAngle = RandomFraction() * kTurn;
    mGlowSpeed = glow.minSpeed + RandomFraction() * (glow.maxSpeed - glow.minSpeed);
    if (std::rand() % 2 == 0)
        mGlowSpeed = -mGlowSpeed;
    mGlowScale = glow.minScale;
}

CBonus::CBonus(const CBonus& other)
    : CImageWidget(zr::gui::CImage(), std::string(), 0), mBonusId(other.mBonusId), mEnabled(other.mEnabled),
      mLifetime(other.mLifetime), mFadeIn(other.mFadeIn), mFadeOut(other.mFadeOut), mElapsed(other.mElapsed),
      mGlowAngle(other.mGlowAngle), mGlowSpeed(other.mGlowSpeed), mGlowScale(other.mGlowScale)
{
    SetBonus();
}

CBonus::~CBonus() = default;

void CBonus::SetBonus()
{
    const Glow& glow = TheGlow();
    if (glow.pictures.empty()) {
        ShowGameMessage("Call CBonus:LoadBonuses first!");
        return;
    }
    // An id that is not in the catalogue keeps the current picture, and the widget still takes
    // that picture's size.
    auto it = glow.pictures.find(mBonusId);
    if (it != glow.pictures.end())
        SetImage(it->second);
    const zr::gui::CIntVector size = GetImage().GetImageSize();
    Resize(float(size.x), float(size.y));
}

void CBonus::UpdateFrame(float elapsed)
{
    const Glow& glow = TheGlow();
    mElapsed += elapsed;
    if (mElapsed > mLifetime)
        mEnabled = false;
    // Speed is per second and elapsed is in milliseconds: at 2 rad/s, 16 ms turns the glow by
    // 0.032 rad.
    mGlowAngle += elapsed * mGlowSpeed / 1000.0f;
    // A period of 0 (or less) in the catalogue keeps the glow at its largest.
    float phase = 0;
    // The age wraps to one period. With the defaults and a 3000 ms period, the scale is 0.7 at 0
    // ms, 0.4 + 0.3 * 0.5 = 0.55 at 750 ms, and 0.4 at 1500 ms.
    if (glow.scalePeriod > 0)
        phase = float(int(mElapsed) % glow.scalePeriod) / float(glow.scalePeriod) * kTurn;
    mGlowScale = glow.minScale + (std::cos(phase) + 1.0f) * (glow.maxScale - glow.minScale) * 0.5f;

    Kivo::Color color = GetImage().GetColor();
    // The fade-in ramps the alpha from 0: with a fade-in of 500, the alpha at 250 ms is 127.
    if (mFadeIn > mElapsed)
        color.mAlpha = int(mElapsed * 255.0f / mFadeIn);
    // Never true for a fade-out of 0, so nothing is divided by it.
    if (mLifetime - mFadeOut < mElapsed && mElapsed <= mLifetime)
        color.mAlpha = int((mLifetime - mElapsed) * 255.0f / mFadeOut);
    // During the fade-out the alpha falls toward 0: with a lifetime of 3000 and a fade-out of 500,
    // the alpha at 2750 ms is 127. After the lifetime the last alpha is kept.
    GetImage().SetColor(color);
    CImageWidget::UpdateFrame(elapsed);
}

void CBonus::Draw(Kivo::Graphics* g)
{
    // A bonus past its lifetime draws neither the glow nor the picture.
    if (!mEnabled)
        return;
    Glow& glow = TheGlow();
    g->SaveState();
    PrepareGraphics(g);
    // The additive mode stays inside the saved state, so the picture drawn after RestoreState is
    // drawn normally.
    g->SetDrawMode(Kivo::Graphics::DRAWMODE_ADDITIVE);
    // The glow fades with the bonus picture.
    glow.image.SetColor(GetImage().GetColor());
    glow.image.SetScale(mGlowScale);
    // Drawn at the widget's middle, since the glow image carries the center_pos flag.
    glow.image.DrawRotated(g, GetRect().mWidth * 0.5f, GetRect().mHeight * 0.5f, mGlowAngle);
    g->RestoreState();
    CImageWidget::Draw(g);
}

void CBonus::LoadBonuses()
{
    LoadBonusesFrom("properties\\bonuses.xml");
}

void CBonus::LoadBonusesFrom(const std::string& fileName)
{
    Glow& glow = TheGlow();
    const zr::gui::CatalogueTable glowTable{"bonus_glow",
                                            {{"image", ""},
                                             {"min_rot_speed", ""},
                                             {"max_rot_speed", ""},
                                             {"min_scale", ""},
                                             {"max_scale", ""},
                                             {"scale_period", ""}}};
    const zr::gui::CatalogueTable bonuses{"bonus", {{"id", "none"}, {"image", ""}}};
    const auto policy = TellInMessageBox("Error in bonuses.xml: ");
    zr::gui::ReadCatalogue(fileName, {glowTable, bonuses}, policy, [&](const zr::gui::CXmlTables& tables) {
        const int rows = tables.RowCount("bonus");
        for (int i = 0; i < rows; ++i) {
            std::string id, image;
            tables.GetRow("bonus", i, id, image);
            glow.pictures.emplace(id, image); // the first row of an id wins
        }
        if (tables.RowCount("bonus_glow") > 0) {
            std::string image;
            // Only the first bonus_glow row is used. Its speeds are converted below on every load,
            // always from freshly read values.
            tables.GetRow("bonus_glow", 0, image, glow.minSpeed, glow.maxSpeed, glow.minScale, glow.maxScale,
                          glow.scalePeriod);
            glow.minSpeed *= kRadiansPerDegree;
            glow.maxSpeed *= kRadiansPerDegree;
            glow.image.SetImage(image);
            glow.image.AddFlags(zr::gui::CImage::center_pos);
        }
    });
}

void CBonus::ResetCatalogue()
{
    TheGlow() = Glow();
}

template <class Archive> void CBonus::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<zr::gui::CImageWidget>(*this);
    ar& mBonusId& mEnabled& mLifetime& mFadeIn& mFadeOut& mElapsed& mGlowAngle& mGlowSpeed& mGlowScale;
    // Loading takes the picture and its size from the catalogue again, as the constructors do.
    if (Archive::is_loading::value)
        SetBonus();
}

template void CBonus::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CBonus::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CBonus)
