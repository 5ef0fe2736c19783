#pragma once
// The root of a framework widget tree and its only link to the engine: a composition owning one
// engine widget (AgentWidget) that lives in a Kivo::WidgetManager. The engine widget turns the
// engine's updates, drawing and input into the framework's: Update(10) per engine update,
// UpdateFrame(fraction x 10) per drawn frame, button numbers instead of click counts, the
// modifier mask (Ctrl 1, Alt 2, Shift 4), and wheel notches instead of the engine's 120 units.
// Each mouse move resets the cursor request and applies the one the widgets made. When the modal
// widgets that stop input change (a dialog opens or closes), the tree gets a mouse move at the
// pointer's last place, so no widget keeps a hover look from before; when the pointer leaves the
// tree (the black bands of full screen, outside the window), a move to a place outside it. The game
// creates one agent on the application's widget manager and keeps it for the whole run; a loaded
// save brings one back unattached (the default constructor), which the game attaches.
//
// The manager holds only a plain pointer to the engine widget: destroy the agent, or call
// ClearWidgetManager, before the manager goes.
#include "framework/gui/CWidgetComposition.h"

#include "engine/widgets/MouseClick.h"
#include "engine/widgets/Widget.h"

#include <memory>
#include <vector>

namespace Kivo {
class WidgetManager;
}

namespace zr {
namespace gui {

class CKivoWidgetAgent : public CWidgetComposition {
public:
    class AgentWidget : public Kivo::Widget {
    public:
        explicit AgentWidget(CKivoWidgetAgent* agent) : mAgent(agent) { }

        void Update() override;
        void UpdateInterpolated(float fraction) override;
        // Fills the whole area with opaque black, then draws the tree.
        void Draw(Kivo::Graphics* g) override;
        void OnSystemColorsChanged() override { }
        void OnStackingOrderChanged() override { }
        void OnCharTyped(char c) override;
        // No Tab focus movement: keys belong to the tree.
        void OnKeyPressed(int key) override;
        void OnKeyReleased(int key) override;
        void OnMouseEntered() override { }
        // The pointer is over none of the tree's widgets now (outside the picture): unless a
        // button is held (the pressed widget follows the drag), the tree gets a mouse move to a
        // place just outside it, nearest to where the pointer was last seen, so that nothing
        // keeps a hover look.
        void OnMouseLeft() override;
        void OnMouseMoved(int x, int y) override;
        void OnMouseDragged(int x, int y) override;
        void OnMouseDown(int x, int y, int clickCode) override;
        void OnMouseDown(int x, int y, int button, int clickCount) override;
        void OnMouseUp(int x, int y, int clickCode) override;
        void OnMouseUp(int x, int y, int button, int clickCount) override;
        void OnMouseUp(int x, int y) override;
        void OnMouseWheel(int delta) override;

        // Ctrl 1, Alt 2, Shift 4, from the manager's keys held down.
        int ModifierMask() const;
        // The engine's click as the tree's button: left 0, right 1, middle 2 (a double click is
        // its button's).
        static int ButtonOf(Kivo::MouseClick click);

        // Where the pointer was last seen over the tree; false once it left.
        bool PointerKnown() const { return mPointerKnown; }
        int PointerX() const { return mPointerX; }
        int PointerY() const { return mPointerY; }

    private:
        void SeePointer(int x, int y);

        CKivoWidgetAgent* mAgent;
        // Wheel units short of a whole notch, kept for the next turn.
        int mWheelRest = 0;
        bool mPointerKnown = false;
        int mPointerX = 0, mPointerY = 0;
    };

    // Not attached; the caller attaches (a loaded save).
    CKivoWidgetAgent();
    // Attached to the manager, which must not be null.
    explicit CKivoWidgetAgent(Kivo::WidgetManager* manager);
    // Detaches the engine widget first.
    ~CKivoWidgetAgent() override;

    // Moves the engine widget to the manager (detaching it from the one before), gives agent
    // and engine widget the manager's rectangle and the engine widget the keyboard focus.
    void SetWidgetManager(Kivo::WidgetManager* manager);
    // Detaches the engine widget; the manager link stays.
    void ClearWidgetManager();
    Kivo::WidgetManager* GetWidgetManager() const { return mWidgetManager; }
    AgentWidget* GetAgentWidget() const { return mAgentWidget.get(); }
    // Pauses nest: true raises the counter, false lowers it (never below 0). While it is above
    // 0 the tree gets no updates; drawing and input go on.
    void Pause(bool pause);
    bool IsPaused() const { return mPauseCounter > 0; }

    void Update(float elapsed) override;
    void UpdateFrame(float elapsed) override;
    // The agent is always a root: both raise std::logic_error.
    void OnAdd(CWidgetComposition* composition) override;
    void OnRemove(CWidgetComposition* composition) override;
    // Resets the cursor request to the pointer, dispatches, then applies the winning request.
    void MouseMove(int x, int y) override;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    void DetachAgentWidget();
    // After an update: a change of the modal widgets that stop input moves the pointer afresh.
    void RecheckHover();

    Kivo::WidgetManager* mWidgetManager = nullptr;
    std::shared_ptr<AgentWidget> mAgentWidget;
    int mPauseCounter = 0;
    std::vector<const CBaseWidget*> mInputStops;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CKivoWidgetAgent, "zr::gui::CKivoWidgetAgent")
