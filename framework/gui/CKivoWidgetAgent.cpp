/*
 * Connects the engine's widget system to the framework's widget tree. The nested AgentWidget
 * receives each engine callback and forwards it to its owning CKivoWidgetAgent. On the way it
 * turns click codes into button numbers, held keys into a modifier mask and wheel units into whole
 * notches. The agent is a CWidgetComposition that gates Update and UpdateFrame on its pause
 * counter and wraps MouseMove with a cursor reset and apply. After each engine update it compares
 * the modal input stops with the last list, and resends the pointer's last position when they
 * differ.
 */
#include "framework/gui/CKivoWidgetAgent.h"

#include "framework/gui/CCursorManager.h"
#include "framework/serialization/ArchiveExport.h"

#include "engine/graphics/Graphics.h"
#include "engine/widgets/WidgetManager.h"

#include <boost/serialization/base_object.hpp>

#include <algorithm>
#include <stdexcept>

namespace zr {
namespace gui {
namespace {

// Virtual-key codes of the modifier keys, and the engine's wheel units per notch.
enum : int { kVkShift = 0x10, kVkControl = 0x11, kVkAlt = 0x12, kWheelUnitsPerNotch = 120 };
// The tree's buttons, as its widgets take them.
enum : int { kLeftButton = 0, kRightButton = 1, kMiddleButton = 2 };
// Milliseconds of one engine update.
constexpr float kTickMs = 10.0f;

// The modal widgets at which input stops, in the order the input walk meets them.
void CollectInputStops(const CWidgetComposition& c, std::vector<const CBaseWidget*>& out)
{
    // Depth first in child order: a nested composition's own stops are gathered before the
    // composition itself is checked for being modal.
    for (const auto& child : c.GetChildren()) {
        // Null and disabled children, and everything inside them, are left out of the walk.
        if (!child || !child->IsEnabled())
            continue;
        if (const auto* inner = dynamic_cast<const CWidgetComposition*>(child.get()))
            CollectInputStops(*inner, out);
        // The first enabled modal child ends the walk at this level, so later siblings are not
        // looked at. Stops already found inside an earlier nested composition stay in the list.
        if (child->IsModal()) {
            out.push_back(child.get());
            return;
        }
    }
}

} // namespace

// ---------------------------------------------------------------- AgentWidget

void CKivoWidgetAgent::AgentWidget::Update()
{
    Invalidate(); // the tree is drawn again after every update
    // Each engine update counts as kTickMs milliseconds, so the tree advances by 10 per update
    // whatever real time passed.
    mAgent->Update(kTickMs);
    // Runs after the tree's update, so a dialog opened or closed by this update is noticed in the
    // same tick.
    mAgent->RecheckHover();
}

void CKivoWidgetAgent::AgentWidget::SeePointer(int x, int y)
{
    // RecheckHover replays this last position when the input stops change.
    mPointerKnown = true;
    mPointerX = x;
    mPointerY = y;
}

void CKivoWidgetAgent::AgentWidget::UpdateInterpolated(float fraction)
{
    Invalidate();
    // The fraction scales one tick; a fraction of 0.5 gives UpdateFrame(5).
    mAgent->UpdateFrame(fraction * kTickMs);
}

void CKivoWidgetAgent::AgentWidget::Draw(Kivo::Graphics* g)
{
    g->SetColor(Kivo::Color(0, 0, 0, 255));
    g->FillRect(0, 0, width, height);
    mAgent->Draw(g);
}

int CKivoWidgetAgent::AgentWidget::ModifierMask() const
{
    // Without a manager there is no key state to read, so no modifiers are reported.
    if (!manager)
        return 0;
    const bool* down = manager->keyDown;
    // The bits add up: Ctrl and Shift held together give 1 + 4 = 5. The kVk constants index the
    // manager's keyDown array.
    return (down[kVkControl] ? 1 : 0) + (down[kVkAlt] ? 2 : 0) + (down[kVkShift] ? 4 : 0);
}

int CKivoWidgetAgent::AgentWidget::ButtonOf(Kivo::MouseClick click)
{
    // Any code other than left, left double and middle, including an unknown one, becomes the
    // right button.
    switch (click) {
    case Kivo::MouseClick::Left:
    case Kivo::MouseClick::LeftDouble: return kLeftButton;
    case Kivo::MouseClick::Middle: return kMiddleButton;
    default: return kRightButton;
    }
}

void CKivoWidgetAgent::AgentWidget::OnCharTyped(char c)
{
    mAgent->CharInput(c, ModifierMask());
}

void CKivoWidgetAgent::AgentWidget::OnKeyPressed(int key)
{
    mAgent->KeyDown(key, ModifierMask());
}

void CKivoWidgetAgent::AgentWidget::OnKeyReleased(int key)
{
    mAgent->KeyUp(key, ModifierMask());
}

void CKivoWidgetAgent::AgentWidget::OnMouseLeft()
{
    // Cleared first, so RecheckHover replays no stale point even when the checks below return
    // early.
    mPointerKnown = false;
    // An engine dialog over the tree (the controls of a demo being played) takes the pointer
    // without the tree hearing of it: a played demo's tree hears only the recorded input.
    if (!manager || manager->heldButtons != 0 || manager->modalWidget)
        return;
    // The manager's pointer position, made relative to this widget's absolute position.
    const Kivo::WidgetPoint at = GetAbsolutePosition();
    int x = manager->mouseX - at.x, y = manager->mouseY - at.y;
    if (x >= 0 && y >= 0 && x < width && y < height) {
        // Still seen inside (the pointer left between two looks at it): out by the nearest edge.
        const int left = x + 1, right = width - x, top = y + 1, bottom = height - y;
        // Distances count the edge pixel itself. In a 100x50 widget at x 97, y 20: left 98, right
        // 3, top 21, bottom 30, so x becomes 100, one past the right edge. Ties are settled left,
        // right, top, bottom in that order.
        const int nearest = std::min(std::min(left, right), std::min(top, bottom));
        if (nearest == left)
            x = -1;
        else if (nearest == right)
            x = width;
        else if (nearest == top)
            y = -1;
        else
            y = height;
    }
    // A pointer already seen outside keeps its real position.
    mAgent->MouseMove(x, y);
}

void CKivoWidgetAgent::AgentWidget::OnMouseMoved(int x, int y)
{
    SeePointer(x, y);
    mAgent->MouseMove(x, y);
}

void CKivoWidgetAgent::AgentWidget::OnMouseDragged(int x, int y)
{
    SeePointer(x, y);
    mAgent->MouseDrag(x, y);
}

void CKivoWidgetAgent::AgentWidget::OnMouseDown(int x, int y, int clickCode)
{
    SeePointer(x, y);
    const auto click = Kivo::MouseClick(clickCode);
    mAgent->MouseDown(x, y, ButtonOf(click), ModifierMask());
    // The press goes out first, then the double click, so the tree sees a left double as a press
    // followed by DoubleClick.
    if (click == Kivo::MouseClick::LeftDouble)
        mAgent->DoubleClick(x, y);
}

void CKivoWidgetAgent::AgentWidget::OnMouseDown(int x, int y, int button, int clickCount)
{
    SeePointer(x, y);
    mAgent->MouseDown(x, y, button, ModifierMask());
    // Only a second left click counts as a double click; a count of 3 does not.
    if (clickCount == 2 && button == 0)
        mAgent->DoubleClick(x, y);
}

void CKivoWidgetAgent::AgentWidget::OnMouseUp(int x, int y, int clickCode)
{
    SeePointer(x, y);
    mAgent->MouseUp(x, y, ButtonOf(Kivo::MouseClick(clickCode)));
}

void CKivoWidgetAgent::AgentWidget::OnMouseUp(int x, int y, int button, int)
{
    SeePointer(x, y);
    mAgent->MouseUp(x, y, button);
}

void CKivoWidgetAgent::AgentWidget::OnMouseUp(int x, int y)
{
    SeePointer(x, y);
    // No button is reported here, so it is taken as the left button, 0.
    mAgent->MouseUp(x, y, 0);
}

void CKivoWidgetAgent::AgentWidget::OnMouseWheel(int delta)
{
    // Whole notches only; a smooth wheel's fractions add up across turns.
    mWheelRest += delta;
    // Integer division truncates toward zero, so both directions behave alike. 90 then 60 gives
    // nothing, then one notch with 30 left over; -150 gives -1 notch and keeps -30.
    const int notches = mWheelRest / kWheelUnitsPerNotch;
    if (notches == 0)
        return;
    mWheelRest -= notches * kWheelUnitsPerNotch;
    mAgent->MouseWheel(notches);
}

// ---------------------------------------------------------------- CKivoWidgetAgent

CKivoWidgetAgent::CKivoWidgetAgent() : mAgentWidget(std::make_shared<AgentWidget>(this)) { }

// Delegates to the default constructor so the engine widget exists before SetWidgetManager uses
// it.
CKivoWidgetAgent::CKivoWidgetAgent(Kivo::WidgetManager* manager) : CKivoWidgetAgent()
{
    SetWidgetManager(manager);
}

CKivoWidgetAgent::~CKivoWidgetAgent()
{
    // Detached before the reset, while the widget still exists, because the manager holds only a
    // plain pointer to it.
    DetachAgentWidget();
    mAgentWidget.reset();
}

void CKivoWidgetAgent::DetachAgentWidget()
{
    // Only while the engine widget is still in the manager: after ClearWidgetManager the
    // manager may be gone already.
    if (mWidgetManager && mAgentWidget->parent == mWidgetManager)
        mWidgetManager->DetachChild(mAgentWidget.get());
}

void CKivoWidgetAgent::SetWidgetManager(Kivo::WidgetManager* manager)
{
    // Null is rejected before anything changes, so a failed call leaves the old attachment as it
    // was.
    if (!manager)
        throw std::logic_error("CKivoWidgetAgent needs a widget manager.");
    // Leaves the previous manager (if still its parent) first; calling again with the same manager
    // detaches and reattaches.
    DetachAgentWidget();
    mWidgetManager = manager;
    // The agent's float rectangle and the engine widget's int rectangle both copy the manager's,
    // so both start at the same place and size.
    MoveTo(float(manager->x), float(manager->y));
    Resize(float(manager->width), float(manager->height));
    mAgentWidget->SetBounds(manager->x, manager->y, manager->width, manager->height);
    manager->AttachChild(mAgentWidget.get());
    // Focus is what lets key and character events reach OnKeyPressed and OnCharTyped.
    manager->SetFocusedWidget(mAgentWidget.get());
}

void CKivoWidgetAgent::ClearWidgetManager()
{
    // Only the attachment ends; mWidgetManager is kept, and later detaches check the parent before
    // touching the manager.
    DetachAgentWidget();
}

void CKivoWidgetAgent::Pause(bool pause)
{
    // Pause, pause, unpause leaves the tree paused. Extra unpauses at 0 are ignored, so they
    // cannot cancel a later pause.
    if (pause)
        ++mPauseCounter;
    else if (mPauseCounter > 0)
        --mPauseCounter;
}

void CKivoWidgetAgent::Update(float elapsed)
{
    // Only updates are gated; drawing and input are not overridden here and go on while paused.
    if (mPauseCounter <= 0)
        CWidgetComposition::Update(elapsed);
}

void CKivoWidgetAgent::UpdateFrame(float elapsed)
{
    if (mPauseCounter <= 0)
        CWidgetComposition::UpdateFrame(elapsed);
}

void CKivoWidgetAgent::OnAdd(CWidgetComposition*)
{
    throw std::logic_error("Trying to add CKivoWidgetAgent to another composition! It is FORBIDDEN!");
}

void CKivoWidgetAgent::OnRemove(CWidgetComposition*)
{
    throw std::logic_error("Trying to remove CKivoWidgetAgent from another composition! It can't be!");
}

void CKivoWidgetAgent::RecheckHover()
{
    // While a button is held the pressed widget owns the pointer: look again after the release.
    if (mWidgetManager && mWidgetManager->heldButtons != 0)
        return;
    // Rebuilt every tick and compared pointer by pointer with the last list: the same stops in the
    // same order means nothing to do.
    std::vector<const CBaseWidget*> stops;
    CollectInputStops(*this, stops);
    if (stops == mInputStops)
        return;
    // Stored even when the pointer is unknown, so the same change is not acted on again later.
    mInputStops.swap(stops);
    if (mAgentWidget->PointerKnown())
        MouseMove(mAgentWidget->PointerX(), mAgentWidget->PointerY());
}

void CKivoWidgetAgent::MouseMove(int x, int y)
{
    CCursorManager& cursors = CCursorManager::Instance();
    cursors.SetCursor(0, true);
    // The reset must come before dispatch and the apply after it, because widgets under the
    // pointer make their cursor request during this call.
    CWidgetComposition::MouseMove(x, y);
    cursors.ApplyCursor();
}

template <class Archive> void CKivoWidgetAgent::serialize(Archive& ar, unsigned)
{
    // Only the composition's state is saved. The manager link, engine widget, pause counter and
    // input stops are not, so a loaded agent starts unattached and unpaused.
    ar& boost::serialization::base_object<CWidgetComposition>(*this);
}

// Explicit instantiations for the framework's two save archives, the only ones this definition is
// compiled for.
template void CKivoWidgetAgent::serialize(serialization::CSaveOArchive&, unsigned);
template void CKivoWidgetAgent::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

// Registers the class with the serialization library so it can be saved and loaded through
// base-class pointers.
ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CKivoWidgetAgent)
