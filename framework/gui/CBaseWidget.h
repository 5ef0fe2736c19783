#pragma once
// Root class of every framework and game widget: an id, a stacking layer, the composition that
// holds it, a rectangle in the parent's coordinates and four flags (disabled, visible, modal,
// clip). Compositions (CWidgetComposition) draw, update and feed input to their children through
// the virtual operations below, in the framework's conventions: integer mouse coordinates in the
// parent's coordinates, buttons 0 left, 1 right, 2 middle, modifier mask Ctrl 1, Alt 2, Shift 4,
// Update(10) once per engine update. Widgets report events to their parent with
// OnAction(action, this); the action words in use are listed in CWidgetComposition.h.
//
// Widgets are owned through std::shared_ptr (compositions hold their children so); a widget
// knows its owner through enable_shared_from_this, and ownership is never taken twice.
#include "framework/gui/CLoader.h"
#include "framework/serialization/ExportKeys.h"

#include "engine/graphics/KivoVector2.h"
#include "engine/graphics/TRect.h"

#include <boost/serialization/access.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Kivo {
class Graphics;
}

namespace zr {
namespace gui {

class CWidgetComposition;

class CBaseWidget : public std::enable_shared_from_this<CBaseWidget> {
public:
    // Layer of "always_on_top": above every other layer.
    static constexpr uint32_t kAlwaysOnTop = 0xFFFFFFFFu;

    // Layer 0 lets the composition choose the layer when the widget is added.
    explicit CBaseWidget(const std::string& id = std::string(), uint32_t layer = 0);
    CBaseWidget(const CBaseWidget&) = delete;
    CBaseWidget& operator=(const CBaseWidget&) = delete;

    // --- virtual operations, in slot order ---
    // Does not touch the parent: a widget is destroyed only once no composition holds it.
    virtual ~CBaseWidget();
    virtual void Draw(Kivo::Graphics* g);
    // Elapsed milliseconds of one engine update (always 10 from the root agent).
    virtual void Update(float elapsed);
    // Elapsed milliseconds of a drawn frame between two updates.
    virtual void UpdateFrame(float elapsed);
    // The class name without namespace; every class returns its own.
    virtual const std::string& GetTypeId() const;
    // Both keep each value within Kivo::kFarAway (NaN as 0), so what a script sets stays
    // drawable; a save holding other values is refused when read.
    virtual void MoveTo(float x, float y);
    virtual void Resize(float width, float height);
    // Position relative to the root: the own x, y plus those of every ancestor.
    virtual Kivo::KivoVector2 GetAbsPos() const;
    // Point in parent coordinates; left and top edges inside, right and bottom outside.
    virtual bool Inside(float x, float y) const;
    // Called by the composition that has just taken the widget, and the one dropping it;
    // raise std::logic_error for a null composition and std::runtime_error for a wrong one.
    virtual void OnAdd(CWidgetComposition* composition);
    virtual void OnRemove(CWidgetComposition* composition);
    // Called after the visible (disabled) flag changed.
    virtual void OnHide(bool hide);
    virtual void OnDisable(bool disable);
    virtual void CharInput(char character, int modifiers);
    virtual void KeyDown(int key, int modifiers);
    virtual void KeyUp(int key, int modifiers);
    virtual void MouseMove(int x, int y);
    // The mouse moved with a button held; here the same as MouseMove.
    virtual void MouseDrag(int x, int y);
    // True when the widget took the press (its composition then offers it to no sibling).
    virtual bool MouseDown(int x, int y, int button, int modifiers);
    virtual void MouseUp(int x, int y, int button);
    // Sent after the MouseDown of a second left click.
    virtual bool DoubleClick(int x, int y);
    // Wheel notches (the engine's 120 units per notch are converted by the root agent).
    virtual void MouseWheel(int delta);
    // Reads the attributes every template may carry: "id", "layer", "width", "height", "x",
    // "y", "disabled", "modal", "visible". Derived widgets read their own and call this one.
    virtual void LoadFromTemplate(const CLoader::CTemplate* t);
    // Clips to the rectangle (when the clip flag is set) and translates to its corner.
    virtual void PrepareGraphics(Kivo::Graphics* g);

    // --- plain operations ---
    const std::string& GetId() const { return mId; }
    void SetId(const std::string& id) { mId = id; }
    uint32_t GetLayer() const { return mLayer; }
    // Tells the parent, which re-sorts its children before its next update.
    void SetLayer(uint32_t layer);
    CWidgetComposition* GetParent() const { return mParent; }
    const Kivo::FRect& GetRect() const { return mRect; }
    void Hide(bool hide);
    bool IsVisible() const { return mVisible; }
    void Disable(bool disable);
    bool IsEnabled() const { return !mDisabled; }
    void SetModal(bool modal) { mModal = modal; }
    bool IsModal() const { return mModal; }
    bool IsClipping() const { return mClip; }

    // Whether a shared pointer owns the widget (then it cannot be adopted again).
    bool HasOwner() const { return !weak_from_this().expired(); }

    template <class Archive> void serialize(Archive& ar, unsigned);

protected:
    // For widgets that must not draw outside their rectangle (set in their constructors).
    void SetClip(bool clip) { mClip = clip; }

private:
    // Compositions clear the parent links of children they drop without OnRemove.
    friend class CWidgetComposition;

    std::string mId;
    uint32_t mLayer = 0;
    CWidgetComposition* mParent = nullptr;
    Kivo::FRect mRect;
    bool mDisabled = false;
    bool mVisible = true;
    bool mModal = false;
    bool mClip = false;
};

} // namespace gui
} // namespace zr
