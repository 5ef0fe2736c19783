#include "framework/gui/CKivoWidgetAgent.h"

#include "framework/gui/CButtonWidget.h"

#include "GuiTestSupport.h"
#include "ProbeWidget.h"

#include "engine/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

using qvtest::ProbeWidget;
using zr::gui::CCursorManager;
using zr::gui::CKivoWidgetAgent;

namespace {

class AgentTest : public qvtest::GuiTest {
protected:
    AgentTest() : agent(app.GetWidgetManager())
    {
        probe = std::make_shared<ProbeWidget>("p", 0, &log);
        agent.AddWidget(probe);
    }

    Kivo::WidgetManager& manager() { return *app.GetWidgetManager(); }

    std::string log;
    CKivoWidgetAgent agent;
    std::shared_ptr<ProbeWidget> probe;
};

} // namespace

TEST_F(AgentTest, AttachesWithTheManagersRectangleAndFocus)
{
    EXPECT_EQ(agent.GetRect(), Kivo::FRect(0, 0, 800, 600));
    EXPECT_EQ(agent.GetAgentWidget()->width, 800);
    EXPECT_TRUE(manager().HasChild(agent.GetAgentWidget()));
    EXPECT_EQ(manager().focusWidget, agent.GetAgentWidget());
    EXPECT_THROW(agent.OnAdd(nullptr), std::logic_error);
    try {
        zr::gui::CWidgetComposition other("other");
        other.AddWidget(std::make_shared<CKivoWidgetAgent>());
        ADD_FAILURE();
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "Trying to add CKivoWidgetAgent to another composition! It is FORBIDDEN!");
    }
    EXPECT_THROW(agent.OnRemove(&agent), std::logic_error);

    // Detached, the manager's link stays; attaching again works, and a second agent on the
    // same manager leaves no trace when it goes.
    agent.ClearWidgetManager();
    EXPECT_FALSE(manager().HasChild(agent.GetAgentWidget()));
    agent.SetWidgetManager(app.GetWidgetManager());
    EXPECT_TRUE(manager().HasChild(agent.GetAgentWidget()));
    {
        CKivoWidgetAgent second(app.GetWidgetManager());
        EXPECT_EQ(manager().focusWidget, second.GetAgentWidget());
    }
    EXPECT_FALSE(manager().children.empty());
    EXPECT_EQ(manager().children.size(), 1u);
}

TEST_F(AgentTest, TicksFramesAndPauses)
{
    app.UpdateFrame();
    manager().UpdateWidgetsInterpolated(0.5f);
    EXPECT_EQ(log, "p.Update(10) p.UpdateFrame(5) ");
    // Real time does not matter: every engine update is one tick of 10.
    app.fakeNow += 1000;
    log.clear();
    app.UpdateFrame();
    EXPECT_EQ(log, "p.Update(10) ");

    agent.Pause(true);
    agent.Pause(true);
    agent.Pause(false);
    log.clear();
    app.UpdateFrame();
    EXPECT_EQ(log, "");
    EXPECT_TRUE(agent.IsPaused());
    agent.Pause(false);
    agent.Pause(false); // never below 0
    app.UpdateFrame();
    EXPECT_EQ(log, "p.Update(10) ");
    agent.Pause(true);
    EXPECT_TRUE(agent.IsPaused());
    agent.Pause(false);
    EXPECT_FALSE(agent.IsPaused());
}

TEST_F(AgentTest, ClickCodesBecomeButtonsAndModifiers)
{
    manager().keyDown[0x10] = true; // Shift
    manager().keyDown[0x11] = true; // Control
    struct {
        int code;
        const char* expect;
    } cases[] = {
        {1, "p.Down(10,20,0,5) p.Up(10,20,0) "},  {2, "p.Down(10,20,0,5) p.Double(10,20) p.Up(10,20,0) "},
        {-1, "p.Down(10,20,1,5) p.Up(10,20,1) "}, {-2, "p.Down(10,20,1,5) p.Up(10,20,1) "},
        {3, "p.Down(10,20,2,5) p.Up(10,20,2) "},
    };
    for (const auto& c : cases) {
        manager().InputMouseMove(10, 20);
        log.clear();
        manager().InputMouseDown(10, 20, c.code);
        manager().InputMouseUp(10, 20, c.code);
        EXPECT_EQ(log, c.expect) << c.code;
    }
    EXPECT_EQ(CKivoWidgetAgent::AgentWidget::ButtonOf(Kivo::MouseClick(0)), 1);

    // The four-argument forms: a double click only for the left button.
    log.clear();
    agent.GetAgentWidget()->OnMouseDown(1, 2, 1, 2);
    agent.GetAgentWidget()->OnMouseDown(1, 2, 0, 2);
    agent.GetAgentWidget()->OnMouseUp(1, 2);
    EXPECT_EQ(log, "p.Down(1,2,1,5) p.Down(1,2,0,5) p.Double(1,2) p.Up(1,2,0) ");

    manager().keyDown[0x10] = false;
    manager().keyDown[0x12] = true; // Alt with Control
    log.clear();
    manager().InputKeyDown(65);
    manager().InputChar('a');
    manager().InputKeyUp(65);
    EXPECT_EQ(log.substr(0, 17), "p.KeyDown(65,3) p");
    EXPECT_NE(log.find("p.KeyUp(65,3)"), std::string::npos);

    log.clear();
    manager().InputMouseMove(30, 40);
    manager().InputMouseDown(30, 40, 1);
    manager().InputMouseMove(35, 45);
    manager().InputMouseUp(35, 45, 1);
    EXPECT_EQ(log, "p.Move(30,40) p.Down(30,40,0,3) p.Drag(35,45) p.Up(35,45,0) ");
}

TEST_F(AgentTest, WheelTurnsInWholeNotches)
{
    manager().InputMouseWheel(240);
    manager().InputMouseWheel(-120);
    manager().InputMouseWheel(60); // half a notch waits for the other half
    EXPECT_EQ(log, "p.Wheel(2) p.Wheel(-1) ");
    manager().InputMouseWheel(60);
    EXPECT_EQ(log, "p.Wheel(2) p.Wheel(-1) p.Wheel(1) ");
}

TEST_F(AgentTest, TheHighestCursorRequestOfOneMoveWins)
{
    auto hand = std::make_shared<ProbeWidget>("hand", 0, &log);
    agent.AddWidget(hand);
    std::vector<int> requests;
    hand->onMove = [&] {
        for (int r : requests)
            CCursorManager::Instance().SetCursor(r, false);
    };
    requests = {1, 3, 2};
    manager().InputMouseMove(5, 5);
    EXPECT_EQ(app.mCursorNum, 3);
    EXPECT_EQ(CCursorManager::Instance().GetMousePos(), zr::gui::CIntVector(5, 5));

    // The next move starts over from the pointer.
    requests = {};
    manager().InputMouseMove(6, 6);
    EXPECT_EQ(app.mCursorNum, 0);
    requests = {1};
    manager().InputMouseMove(7, 7);
    EXPECT_EQ(app.mCursorNum, 1);

    // A forced request replaces a higher one.
    hand->onMove = [] {
        CCursorManager::Instance().SetCursor(3, false);
        CCursorManager::Instance().SetCursor(1, true);
    };
    manager().InputMouseMove(8, 8);
    EXPECT_EQ(app.mCursorNum, 1);

    // Without an application requests are ignored and the mouse is at (0, 0).
    CCursorManager::Instance().SetApplication(nullptr);
    CCursorManager::Instance().SetCursor(5, true);
    EXPECT_EQ(CCursorManager::Instance().GetRequestedCursor(), 1);
    EXPECT_EQ(CCursorManager::Instance().GetMousePos(), zr::gui::CIntVector());
}

TEST_F(AgentTest, AnEmptyTreeDrawsBlack)
{
    agent.ClearWidgets();
    Kivo::MemoryImage screen;
    screen.ResetToSize(800, 600);
    for (int i = 0; i < 800 * 600; ++i)
        screen.GetPixelBits()[i] = 0xFF123456;
    manager().screenImage = &screen;
    app.UpdateFrame();
    EXPECT_TRUE(manager().DrawDirtyWidgets());
    manager().screenImage = nullptr;
    for (int i = 0; i < 800 * 600; i += 997)
        ASSERT_EQ(screen.GetPixelBits()[i], 0xFF000000u) << i;
}

TEST_F(AgentTest, ADialogClosingMovesThePointerAfresh)
{
    manager().InputMouseMove(30, 40);
    app.UpdateFrame();
    // A modal dialog opens over the tree: the widgets below hear of the pointer no more.
    auto dialog = std::make_shared<zr::gui::CWidgetComposition>("dialog");
    auto inside = std::make_shared<ProbeWidget>("d", 0, &log);
    dialog->AddWidget(inside);
    dialog->SetModal(true);
    agent.AddWidget(dialog);
    log.clear();
    app.UpdateFrame();
    EXPECT_NE(log.find("d.Move(30,40)"), std::string::npos) << log;
    EXPECT_EQ(log.find("p.Move"), std::string::npos) << log;

    // The pointer moves over the dialog, which closes without a move (a key, a click on it):
    // the tree below learns where the pointer is now.
    manager().InputMouseMove(300, 200);
    agent.RemoveWidget(dialog);
    log.clear();
    app.UpdateFrame();
    app.UpdateFrame();
    EXPECT_NE(log.find("p.Move(300,200)"), std::string::npos) << log;

    // Nothing more while the widgets that stop input stay the same.
    log.clear();
    app.UpdateFrame();
    EXPECT_EQ(log.find("Move"), std::string::npos) << log;

    // Once the pointer left the window there is no place to tell.
    agent.AddWidget(dialog);
    manager().InputMouseExit(-1, -1);
    log.clear();
    app.UpdateFrame();
    EXPECT_EQ(log.find("Move"), std::string::npos) << log;
}

TEST_F(AgentTest, APointerOutsideTheTreeLightsNothing)
{
    // A button over the whole picture, lit while the pointer is over it. From there the pointer
    // goes into the black band above the picture, where it is seen, or leaves the window between
    // two looks: the button goes dark, and the widgets hear of a place outside the tree.
    auto button = std::make_shared<zr::gui::CButtonWidget>(zr::gui::CImage(), zr::gui::CFont(), "", "b", 0);
    button->Resize(800, 600);
    agent.AddWidget(button);
    struct {
        int fromX, fromY;
        bool seen;
        int x, y;
    } cases[] = {{30, 40, true, 30, -5}, {30, 40, false, -1, -1}, {400, 590, false, -1, -1}, {795, 300, false, -1, -1}};
    for (const auto& c : cases) {
        const std::string from = std::to_string(c.fromX) + "," + std::to_string(c.fromY);
        manager().InputMouseMove(c.fromX, c.fromY);
        ASSERT_TRUE(button->IsHovered()) << from;
        log.clear();
        if (c.seen)
            manager().InputMouseMove(c.x, c.y);
        else
            manager().InputMouseExit(c.x, c.y);
        EXPECT_FALSE(button->IsHovered()) << from;
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(log.c_str(), "p.Move(%d,%d) ", &x, &y), 2) << from << ": " << log;
        EXPECT_TRUE(x < 0 || y < 0 || x >= 800 || y >= 600) << from << ": " << log;
        EXPECT_EQ(log, "p.Move(" + std::to_string(x) + "," + std::to_string(y) + ") ") << from;
    }
    agent.RemoveWidget(button);

    // While a button is held the pressed widget follows the drag, and nothing else is said.
    manager().InputMouseMove(30, 40);
    manager().InputMouseDown(30, 40, 1);
    log.clear();
    manager().InputMouseMove(30, -5);
    manager().InputMouseUp(30, -5, 1);
    EXPECT_EQ(log, "p.Drag(30,-5) p.Up(30,-5,0) ");

    // An engine dialog over the tree (a played demo's controls) takes the pointer unheard.
    manager().InputMouseMove(30, 40);
    Kivo::Widget controls;
    manager().AttachChild(&controls);
    log.clear();
    manager().PushModalWidget(&controls);
    EXPECT_EQ(log, "");
    manager().PopModalWidget(&controls);
    manager().DetachChild(&controls);
}

TEST_F(AgentTest, AQuestionAnsweredOverAnotherWidgetLeavesThePointerThere)
{
    // A click whose handler asks a question and waits for the answer in a nested loop, as Play
    // does with "Start a new game?": the answer is clicked where another widget lies below.
    auto dialog = std::make_shared<zr::gui::CWidgetComposition>("dialog");
    dialog->SetModal(true);
    bool asked = false;
    probe->onMouseUp = [&] {
        if (asked)
            return;
        asked = true;
        agent.AddWidget(dialog);
        app.UpdateFrame();
        manager().InputMouseMove(300, 200);
        manager().InputMouseDown(300, 200, 1);
        manager().InputMouseUp(300, 200, 1);
        agent.RemoveWidget(dialog);
    };
    manager().InputMouseMove(10, 20);
    manager().InputMouseDown(10, 20, 1);
    log.clear();
    manager().InputMouseUp(10, 20, 1);
    app.UpdateFrame();
    // The tree's last word of the pointer is where it rests now, not where the question was asked.
    const size_t last = log.rfind("p.Move(");
    ASSERT_NE(last, std::string::npos) << log;
    EXPECT_EQ(log.substr(last, 15), "p.Move(300,200)") << log;
}
