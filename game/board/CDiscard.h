#pragma once
// The bin for a shape that fits nowhere: a door picture and a glow picture. The glow lights up
// while the mouse is over the bin; a discarded shape is shown in the bin, the door slides down
// over it (the shape goes at half the door time) and up again. After Pause the bin is busy for
// its time-out. Presses and releases on the bin call the script's on_discard_mouse_down and
// on_discard_mouse_up.
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/TRect.h"

#include <memory>
#include <string>

namespace zr {
namespace gui {
class CImageWidget;
}
namespace lua {
class CLua;
}
} // namespace zr

namespace kx {

class CShape;

class CDiscard : public zr::gui::CWidgetComposition {
public:
    // Template attributes "timeout" (ms), "image" (the door) and "image_glow".
    explicit CDiscard(const zr::gui::CLoader::CTemplate* t);
    ~CDiscard() override;

    // Only what lies in the door's place is drawn.
    void Draw(Kivo::Graphics* g) override;
    void Update(float elapsed) override;
    void MouseMove(int x, int y) override;
    bool MouseDown(int x, int y, int button, int modifiers) override;
    void MouseUp(int x, int y, int button) override;
    // Builds the door and glow pictures anew.
    void LoadFromTemplate(const zr::gui::CLoader::CTemplate* t) override;

    void SetLua(zr::lua::CLua* lua) { mLua = lua; }
    // The time-out has passed since the last Pause.
    bool IsReady() const { return mSinceDiscard > mTimeout; }
    // Busy for the time-out; the door runs once more.
    void Pause();
    // Shows the shape in the bin and closes the door over it.
    void DiscardShape(const std::shared_ptr<CShape>& shape);

    std::shared_ptr<CShape> GetDiscardedShape() const { return mShape; }
    const std::shared_ptr<zr::gui::CImageWidget>& GetDoor() const { return mDoor; }
    const std::shared_ptr<zr::gui::CImageWidget>& GetGlow() const { return mGlow; }
    bool IsMouseOver() const { return mMouseOver; }

    // The glow's fade time of the constants group "discard" (milliseconds).
    static float& GlowTime();

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CDiscard();

    void DropShape();
    // A script call on a press or a release inside the bin.
    void CallScript(int x, int y, int button, const char* function);

    std::shared_ptr<zr::gui::CImageWidget> mDoor;
    std::shared_ptr<zr::gui::CImageWidget> mGlow;
    std::shared_ptr<CShape> mShape;
    float mTimeout = 0;
    float mSinceDiscard = 0;
    float mDoorTime = 0;
    float mDoorTimer = 100;
    std::string mDoorImage;
    std::string mGlowImage;
    bool mMouseOver = false;
    float mGlowTimer = 0;
    Kivo::FRect mDoorRect;
    zr::lua::CLua* mLua = nullptr;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CDiscard, "kx::CDiscard")
