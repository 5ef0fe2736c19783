#pragma once
// One horizontal band of the board: a row of holes in a picture made of random part tiles with
// the holes cut out, scrolled sideways with wrap-around at the stripe's own speed. The stripe
// area speeds it up, slows it down, stops and reverses it; it can fade to grey; inserted
// shapes are painted into its picture once; a press or release on a hole calls the script's
// on_insert_shape_in_stripe(stripe, hole).
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/Color.h"

#include <list>
#include <memory>
#include <string>

namespace Kivo {
class MemoryImage;
}
namespace zr {
namespace lua {
class CLua;
}
} // namespace zr

namespace kx {

class CHole;

class CStripe : public zr::gui::CWidgetComposition {
public:
    enum State : int32_t {
        kAccelerating = 0,
        kDecelerating = 1,
        kConstant = 2,
        kStopped = 3,
        kInitial = 4,
        kFrozen = 5
    };
    using HolePtr = std::shared_ptr<CHole>;

    // Speed in pixels per second; the sign is the direction (positive: to the right).
    explicit CStripe(int speed);
    ~CStripe() override;

    void Draw(Kivo::Graphics* g) override;
    void UpdateFrame(float elapsed) override;
    bool MouseDown(int x, int y, int button, int modifiers) override;
    void MouseUp(int x, int y, int button) override;

    // Appends the hole right of the last one and adds it as a child.
    void InsertHole(const HolePtr& hole);
    // Null past the end.
    CHole* GetHole(unsigned index) const;
    int GetHoleNumber(const CHole* hole) const;
    unsigned EnumHoles() const { return unsigned(mHoles.size()); }
    // Every hole filled or marked.
    bool IsFullStripe() const;
    void SetLua(zr::lua::CLua* lua) { mLua = lua; }
    zr::lua::CLua* GetLua() const { return mLua; }
    // Composes the picture: a random part tile per hole, the hole cut out by its mask, the hole
    // picture and the hieroglyph rows over it. Nothing without holes or part tiles.
    void GenerateImage();
    int GetSpeed() const { return mSpeed; }

    // Movement, as the stripe area drives it.
    void SetConstantSpeed() { mState = kConstant; }
    void Freeze() { mState = kFrozen; }
    // Slows down to a stop over the duration (0: at once).
    void Decelerate(float duration);
    // Starts again in the other direction, reaching full speed after the duration (0: at once).
    void Accelerate(float duration);
    void StartGrayscale(float duration);
    void FlashHolesOfID(int id, float period, const Kivo::Color& a, const Kivo::Color& b);
    void StopFlashOfID(int id, bool immediately);
    // An unfilled hole of that id; with visibleOnly, one lying wholly inside the stripe.
    bool HasFreeHole(int id, bool visibleOnly) const;
    int CountFreeHoles(int id) const;

    // Paints the filled hole's border and shape into the picture.
    void DrawShapeInHole(CHole* hole);
    void DrawShapeInHoleIfPending(CHole* hole);
    // Remakes the grey picture and the colour snapshot of what the stripe shows now.
    void RebuildImages();

    State GetState() const { return mState; }
    float GetOffset() const { return mOffset; }
    bool IsGreyActive() const { return mGreyActive; }
    bool IsGreyDone() const { return mGreyDone; }
    const Kivo::MemoryImage* GetPicture() const { return mPicture.get(); }
    const std::list<HolePtr>& GetHoles() const { return mHoles; }

    // Reads the decoration "properties\stripes.xml": part tiles and hieroglyph settings.
    static void LoadStripeImages();
    static void LoadStripeImagesFrom(const std::string& fileName);
    // Forgets the decoration (tests).
    static void ResetDecoration();

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CStripe();

    void StartTransition(State state, float duration);
    float PictureWidth() const;
    // Where the two copies of the picture lie (parent coordinates); false when only the first.
    bool CopyPositions(float& first, float& second) const;
    void LayOutHoles();
    void CallScript(int x, int y, int button);

    State mState = kInitial;
    float mFirstX = 0, mSecondX = 0;
    int32_t mSpeed = 0;
    std::list<HolePtr> mHoles;
    float mOffset = 0;
    zr::lua::CLua* mLua = nullptr;
    std::unique_ptr<Kivo::MemoryImage> mPicture;
    float mTransitionDuration = 0, mTransitionElapsed = 0;
    float mGreyDuration = 0, mGreyTimer = 0;
    std::unique_ptr<Kivo::MemoryImage> mGreyImage;
    std::unique_ptr<Kivo::MemoryImage> mSnapshotImage;
    bool mGreyActive = false;
    bool mGreyDone = false;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CStripe, "kx::CStripe")
