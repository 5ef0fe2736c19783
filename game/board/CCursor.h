#pragma once
// The piece that carries the shape the player picked up: the shape is its child, centred on
// the mouse pointer. Templates put it at the origin of its parent and make it cover the board,
// so that it sees every mouse move. Scripts hand it the shape (SetShape), take it back
// (ClearShape) and can fade the carried shape out (HideShape).
#include "framework/gui/CWidgetComposition.h"

#include <memory>

namespace kx {

class CShape;

class CCursor : public zr::gui::CWidgetComposition {
public:
    explicit CCursor(const zr::gui::CLoader::CTemplate* t);
    ~CCursor() override;

    // Nothing while the piece is disabled.
    void Draw(Kivo::Graphics* g) override;
    void UpdateFrame(float elapsed) override;
    void MouseMove(int x, int y) override;
    void MouseDrag(int x, int y) override;

    // Takes the shape and centres it on the pointer. While a shape is held the call is refused
    // (false): the held shape stays, so none is lost; ClearShape first.
    bool SetShape(const std::shared_ptr<CShape>& shape);
    void ClearShape();
    std::shared_ptr<CShape> GetShape() const { return mShape; }
    // Fades the held shape out over the duration (0: no fade).
    void HideShape(float duration);
    // Moves to the engine's last mouse position, as a mouse move there would.
    void UpdateCoords();

    float GetPointerX() const { return mX; }
    float GetPointerY() const { return mY; }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CCursor();

    void MoveToPoint(float x, float y);

    std::shared_ptr<CShape> mShape;
    float mX = 0, mY = 0;
    float mFadeLeft = 0;
    float mFadeDuration = 0;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CCursor, "kx::CCursor")
