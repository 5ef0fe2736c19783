#pragma once
// The framework's window: a composition whose first child is a background image widget (drawn
// as a resizable box), which swallows the left presses landing on it, which the user can drag
// when it is moveable, and which holds a result so that native or script code can run a nested
// modal loop (WaitForResult) until something calls ReturnResult. CLuaWindow derives from it,
// and through it every script window and application state.
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CWidgetComposition.h"

#include <climits>
#include <memory>
#include <vector>

namespace zr {
namespace gui {

class CBaseWindow : public CWidgetComposition {
public:
    // Result of a window nobody answered yet (and of a loop ended by shutdown).
    static constexpr int kNoResult = INT_MAX;

    // A moveable, modal window of the image's size, the image as its background.
    CBaseWindow(const CImage& background, const std::string& id, uint32_t layer);
    // Not moveable unless the template says so; "back" names the background image.
    explicit CBaseWindow(const CLoader::CTemplate* t);
    // Leaves the loaders it registered with.
    ~CBaseWindow() override;

    const std::string& GetTypeId() const override;
    void MoveTo(float x, float y) override;
    // The background follows, at (0, 0).
    void Resize(float width, float height) override;
    void MouseMove(int x, int y) override;
    // Keeps at least 50 pixels of the window on the screen while dragging.
    void MouseDrag(int x, int y) override;
    // A left press inside the window is taken; on an uncovered spot it starts a drag.
    bool MouseDown(int x, int y, int button, int modifiers) override;
    void MouseUp(int x, int y, int button) override;
    // Clears the window, then builds it again from the template.
    void LoadFromTemplate(const CLoader::CTemplate* t) override;

    // Stores the result; a running WaitForResult sees it after its current loop step.
    void ReturnResult(int value) { mResult = value; }
    int GetResult() const { return mResult; }
    // Removes the window from its parent (next update).
    void Close();
    // Runs the application's loop a step at a time until a result is set (at least one
    // step), the application exits or it loses its widget manager; then, when asked, removes
    // the window. The window stays alive until the loop is over, even if it is closed and
    // dropped meanwhile. Returns the result (kNoResult when the loop ended without one).
    int WaitForResult(bool close);

    const std::shared_ptr<CImageWidget>& GetBackground() const { return mBackground; }
    bool IsMoveable() const { return mMoveable; }
    void SetMoveable(bool moveable) { mMoveable = moveable; }
    bool IsDragging() const { return mDragging; }

    template <class Archive> void serialize(Archive& ar, unsigned);

protected:
    // The construction a save is read into: no background.
    CBaseWindow();

private:
    friend class boost::serialization::access;
    friend class CLoader; // keeps mLoaders
    void SetBackground(const CImage& image);

    std::shared_ptr<CImageWidget> mBackground;
    bool mDragging = false;
    CIntVector mDragStart;
    bool mMoveable = false;
    int mResult = kNoResult;
    // Loaders this window is registered with for reloads (CLoader::CTemplate::RegisterWindow).
    std::vector<CLoader*> mLoaders;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CBaseWindow, "zr::gui::CBaseWindow")
