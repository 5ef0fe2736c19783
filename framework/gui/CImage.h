#pragma once
// Handle of an image resource with everything needed to draw it: size, source rectangle,
// animation clock and play count, rotation, scale, tint and drawing flags. The picture belongs
// to the resource manager; the handle keeps the resource id so that a loaded save finds the
// picture again. Image widgets, buttons, windows, particles and game pieces hold one by value
// and call Update once per tick and Draw when drawn.
#include "framework/gui/CIntVector.h"
#include "framework/serialization/ExportKeys.h"

#include "engine/graphics/Color.h"
#include "engine/graphics/KivoVector2.h"
#include "engine/graphics/TRect.h"

#include <string>

namespace Kivo {
class Graphics;
class Image;
} // namespace Kivo

namespace zr {
namespace gui {

class CImage {
public:
    // Drawing flags (Lua constants of the class under the same names).
    enum Flags : int {
        backward_animation = 1, // cels run backwards
        mirrored = 2,           // drawn mirrored left to right
        stop_animation = 4,     // the clock is not consulted: the first cel is drawn
        box_image = 8,          // drawn as a resizable box (corners kept, the rest tiled)
        center_pos = 16,        // the draw position is the centre of the drawn rectangle
    };

    // The image is given directly; the id stays empty.
    explicit CImage(Kivo::Image* image = nullptr);
    // Looks the resource up (see ResourceAccess.h); an unknown id gives no picture but is kept.
    explicit CImage(const std::string& id);

    void SetImage(const std::string& id);
    // Empties the id; a size or source rectangle still unset is taken from the image.
    void SetImage(Kivo::Image* image);
    Kivo::Image* GetImage() const { return mImage; }
    const std::string& GetImageId() const { return mId; }
    // Cel width (width / cel columns) and full height of the picture; (0, 0) without one.
    CIntVector GetImageSize() const;

    // The setters keep sizes, the centre and the scale within Kivo::kFarAway and the angle and
    // the clock finite (NaN as 0), as a read save must have them.
    void Resize(int width, int height);
    CIntVector GetSize() const { return mSize; }
    void SetSourceRect(const Kivo::Rect& rect) { mSourceRect = rect; }
    const Kivo::Rect& GetSourceRect() const { return mSourceRect; }
    void SetCenterPos(float x, float y);
    Kivo::KivoVector2 GetCenterPos() const { return mCenterPos; }
    void SetAngle(float radians);
    float GetAngle() const { return mAngle; }
    void SetScale(float scale);
    float GetScale() const { return mScale; }
    void SetColor(const Kivo::Color& color) { mColor = color; }
    const Kivo::Color& GetColor() const { return mColor; }

    void SetFlags(int flags) { mFlags = flags; }
    void AddFlags(int flags) { mFlags |= flags; }
    void RemFlags(int flags) { mFlags &= ~flags; }
    int GetFlags() const { return mFlags; }

    bool IsAnimated() const;
    // Plays the animation n whole periods, then stops on the first cel; with no plays pending
    // the clock starts again at 0.
    void PlayAnimationTimes(int n);
    bool IsAnimating() const { return mPlaysLeft > 0; }
    void RandomizeTime();
    void SetTime(float ms);
    float GetTime() const { return mTime; }
    // The animation frame of the clock (-1 without a picture, 0 without an animation).
    int GetCurrentFrame() const;
    int GetFrameCount() const;

    // Advances the clock by elapsed milliseconds and counts finished plays.
    void Update(float elapsed);
    // Draws at (x, y) in the graphics' coordinates, rotated by the own angle about the centre
    // position when the angle is not 0. Nothing is drawn where the position or the scaled size
    // lies beyond Kivo::kFarAway.
    void Draw(Kivo::Graphics* g, float x, float y) const;
    // Draws rotated by angle about the cel's centre.
    void DrawRotated(Kivo::Graphics* g, float x, float y, float angle) const;

    // Saved with the resource id; loading looks a non-empty id up again and keeps the rest. A
    // save whose values the setters would not keep is refused (std::runtime_error).
    template <class Archive> void save(Archive& ar, unsigned) const;
    template <class Archive> void load(Archive& ar, unsigned);
    template <class Archive> void serialize(Archive& ar, unsigned version);

private:
    // Whether a draw at (x, y) has a picture and stays placeable (position and scaled size).
    bool Placed(float x, float y) const;
    int CurrentCel() const;
    // Whether anything is drawn, and from which part of the picture.
    bool Drawable(int cel, Kivo::Rect& source) const;
    void DrawStraight(Kivo::Graphics* g, int cel, float x, float y) const;
    void DrawRotatedCel(Kivo::Graphics* g, int cel, float x, float y, float angle, float cx, float cy) const;
    // The part of the picture a draw uses: the cel's rectangle when animated.
    Kivo::Rect SourceOf(int cel) const;

    std::string mId;
    Kivo::Image* mImage = nullptr;
    CIntVector mSize;
    Kivo::Rect mSourceRect;
    float mTime = 0;
    int mFlags = 0;
    Kivo::KivoVector2 mCenterPos;
    float mAngle = 0;
    float mScale = 1;
    Kivo::Color mColor{255, 255, 255, 255};
    int mPlaysLeft = 0;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CImage, "zr::gui::CImage")
