#pragma once
// A bonus picture that a hole carries for a while: it fades in, lies on a turning, pulsing
// glow, fades out when its lifetime is up and is then disabled (its holder removes it). The
// catalogue "properties\bonuses.xml" names each bonus id's picture and the look of the glow
// all bonuses share.
#include "framework/gui/CImageWidget.h"

#include <string>

namespace kx {

class CBonus : public zr::gui::CImageWidget {
public:
    // Bonus id "none", not enabled, all times 0.
    CBonus();
    // Times in milliseconds. Takes its picture from the catalogue (SetBonus) and draws the
    // glow's start angle, turning speed and direction from the C random generator.
    CBonus(float fadeIn, float fadeOut, float lifetime, const std::string& bonusId);
    // The copy a hole keeps: id, enabled flag and times; the picture from the catalogue again.
    CBonus(const CBonus& other);
    ~CBonus() override;

    void Draw(Kivo::Graphics* g) override;
    void UpdateFrame(float elapsed) override;

    // Takes the picture of the bonus id from the catalogue and the picture's size.
    void SetBonus();
    // Whether the lifetime has not passed yet (the widget's own enabled flag is apart from it:
    // a picture widget is always disabled for input).
    bool IsEnabled() const { return mEnabled; }
    std::string GetBonusID() const { return mBonusId; }
    float GetGlowScale() const { return mGlowScale; }
    float GetGlowAngle() const { return mGlowAngle; }

    // Reads the catalogue; errors are reported as "Error in bonuses.xml: " and what was read
    // before stays.
    static void LoadBonuses();
    static void LoadBonusesFrom(const std::string& fileName);
    // Forgets the catalogue and the glow settings (tests).
    static void ResetCatalogue();

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    std::string mBonusId = "none";
    bool mEnabled = false;
    float mLifetime = 0;
    float mFadeIn = 0;
    float mFadeOut = 0;
    float mElapsed = 0;
    float mGlowAngle = 0;
    float mGlowSpeed = 0;
    float mGlowScale = 0;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CBonus, "kx::CBonus")
