#pragma once
// The game piece: an outline (shape id, named in the shape catalogue) in a colour. Its picture
// is the catalogue picture of its id tinted by its colour; each (id, colour) picture is made
// once and shared by every shape that shows it, until PurgeShapes. Shapes are compositions so
// that the conveyor, the cursor piece, the discard bin and particle effects can hold them.
// Scripts own the shapes they make jointly with every native holder (shared pointers).
#include "framework/gui/CImage.h"
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/Color.h"

#include <memory>
#include <string>

namespace Kivo {
class MemoryImage;
}

namespace kx {

class CShape : public zr::gui::CWidgetComposition {
public:
    // Shape id -1 is no shape: nothing is loaded and the size stays 0 x 0.
    CShape(int shapeId, int red, int green, int blue, int alpha);
    CShape(int shapeId, const Kivo::Color& color);
    ~CShape() override;

    // Draws the picture at the shape's corner, then the children.
    void Draw(Kivo::Graphics* g) override;
    void UpdateFrame(float elapsed) override;

    virtual int GetShapeID() const;
    virtual bool IsEqualID(int id) const;
    // The shape went into a hole.
    virtual void OnInsertShape();
    // The player picked the shape up.
    virtual void OnPickupShape();
    // "CShape", "CSwitchShape" or "CFillShape".
    virtual std::string GetType() const;

    zr::gui::CImage& GetImage() { return mImage; }
    const zr::gui::CImage& GetImage() const { return mImage; }
    void SetBonusScore(float score) { mBonusScore = score; }
    float GetBonusScore() const { return mBonusScore; }
    const Kivo::Color& GetColor() const { return mColor; }
    // (Re)builds the picture for the current id and colour; an id without a catalogue picture
    // (or whose picture is not loaded) leaves the picture and size as they are.
    void LoadImages();

    template <class Archive> void serialize(Archive& ar, unsigned);

protected:
    // The construction a save is read into.
    CShape();

    int mShapeId = -1;
    Kivo::Color mColor;

private:
    friend class boost::serialization::access;
    void ShowPicture(const std::shared_ptr<Kivo::MemoryImage>& picture);

    std::shared_ptr<Kivo::MemoryImage> mTinted;
    zr::gui::CImage mImage;
    float mBonusScore = 0;
};

// Empties the cache of tinted shape pictures; shapes keep the pictures they show.
void PurgeShapes();

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CShape, "kx::CShape")
