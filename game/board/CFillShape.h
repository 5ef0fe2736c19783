#pragma once
// The scepter: a shape of id 1000 that fits any hole, carrying a gem that cycles through a
// list of colours. It draws the scepter and gem pictures of the constants group "fill_shape"
// instead of a catalogue picture; while the player carries it the scepter is the mouse cursor.
#include "game/board/CShape.h"

#include <vector>

namespace kx {

class CFillShape : public CShape {
public:
    static constexpr int kShapeId = 1000;

    // Period in milliseconds between colours.
    explicit CFillShape(float period);
    ~CFillShape() override;

    void Draw(Kivo::Graphics* g) override;
    // Changes colour on the tick at which the timer reaches the period.
    void Update(float elapsed) override;
    // Keeps the cursor hidden while carried; passes nothing to children.
    void MouseMove(int x, int y) override;
    // True for every id but -1.
    bool IsEqualID(int id) const override;
    void OnInsertShape() override;
    void OnPickupShape() override;
    std::string GetType() const override;

    // Adds a colour (repeats are ignored); the first one shows at once.
    void AddColor(const Kivo::Color& color);
    // Makes the tinted gem pictures of this shape's colours when none exist yet (after a load).
    void BuildGemImages();
    const std::vector<Kivo::Color>& GetColors() const { return mColors; }
    bool IsHovering() const { return mHover; }

    // Reads the scepter and gem pictures and the scepter angle from the constants group
    // "fill_shape"; pictures already found are kept.
    static void LoadSettings();
    // Forgets the settings and frees the tinted gem pictures (at shutdown, before the display
    // goes; and in tests).
    static void ReleaseSettings();

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CFillShape();

    std::vector<Kivo::Color> mColors;
    int mIndex = 0;
    float mPeriod = 0;
    float mTimer = 0;
    bool mSwitching = true;
    bool mHover = false;
    // Not saved: a missing picture is logged once per shape.
    bool mMissingLogged = false;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CFillShape, "kx::CFillShape")
