#pragma once
// One slot cut into a stripe. It expects one outline (its shape id), can be reserved
// ("marked"), can carry a bonus, can flash between two colours to hint the player, and becomes
// filled when a shape goes in. The hole itself draws only its flashing mask; the stripe paints
// a filled hole into its own picture once.
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/Color.h"

#include <memory>

namespace zr {
namespace lua {
class CLua;
}
} // namespace zr

namespace kx {

class CBonus;
class CShape;

class CHole : public zr::gui::CWidgetComposition {
public:
    enum PaintState : int32_t { kEmpty = 0, kPending = 1, kPainted = 2 };

    explicit CHole(int shapeId);
    ~CHole() override;

    void Draw(Kivo::Graphics* g) override;
    void UpdateFrame(float elapsed) override;
    // A hole passes no mouse movement to its bonus.
    void MouseMove(int x, int y) override;

    int GetShapeID() const { return mShapeId; }
    const Kivo::Color& GetShapeColor() const { return mShapeColor; }
    bool Empty() const { return !mFilled; }
    void Mark() { mMarked = true; }
    bool IsMarked() const { return mMarked; }
    // The current bonus (a default one, not shown, until SetBonus).
    CBonus* GetBonus() const { return mBonus.get(); }
    // The hole shows its own copy of the bonus, centred.
    void SetBonus(const CBonus& bonus);

    // Refused (false) for a marked or filled hole, a null shape or one of id -1. The hole takes
    // only the shape's colour: whether the outline fits is the script's decision.
    bool InsertShape(const std::shared_ptr<CShape>& shape);
    // Takes the mark away first (also when the insertion is then refused).
    bool InsertShapeInMarked(const std::shared_ptr<CShape>& shape);

    // Flashes from colour A to B and back once per period; ignored while flashing.
    void Flash(float period, const Kivo::Color& a, const Kivo::Color& b);
    // At once, or at the end of the period running now.
    void StopFlash(bool immediately);
    bool IsFlashing() const { return mFlashPeriod != 0; }
    // The colour the mask is drawn in now.
    Kivo::Color FlashColor() const;

    PaintState GetPaintState() const { return mPaintState; }
    void SetPaintState(PaintState state) { mPaintState = state; }
    zr::lua::CLua* GetLua() const { return mLua; }
    void SetLua(zr::lua::CLua* lua) { mLua = lua; }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CHole();

    std::shared_ptr<CBonus> mBonus;
    int32_t mShapeId = -1;
    bool mFilled = false;
    bool mMarked = false;
    // Kept in saves; nothing on the board reads it.
    bool mReserved = false;
    PaintState mPaintState = kEmpty;
    float mFlashTimer = 0;
    float mFlashPeriod = 0;
    Kivo::Color mFlashMiddle;
    Kivo::Color mFlashHalfRange;
    bool mStopRequested = false;
    float mStopTime = 0;
    Kivo::Color mShapeColor;
    zr::lua::CLua* mLua = nullptr;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CHole, "kx::CHole")
