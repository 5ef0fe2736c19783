#include "framework/gui/CBaseWindow.h"
#include "framework/gui/CKivoWidgetAgent.h"

#include "GuiTestSupport.h"
#include "ProbeWidget.h"

#include <gtest/gtest.h>

#include <memory>

using qvtest::ProbeWidget;
using zr::gui::CBaseWindow;
using zr::gui::CImage;

namespace {

class WindowTest : public qvtest::GuiTest {
protected:
    WindowTest()
    {
        qvtest::WritePicture(files.File("panel.png"), 100, 80, [](int, int) { return 0xFF405060u; });
        LoadImages("<Image id='PANEL' path='panel.png'/>");
    }

    std::shared_ptr<CBaseWindow> Window(float x, float y)
    {
        auto w = std::make_shared<CBaseWindow>(CImage("PANEL"), "win", 0);
        w->MoveTo(x, y);
        agent.AddWidget(w);
        return w;
    }
    // A left drag through the engine's input, from one screen point to another.
    void Drag(int fromX, int fromY, int toX, int toY)
    {
        auto& m = *app.GetWidgetManager();
        m.InputMouseMove(fromX, fromY);
        m.InputMouseDown(fromX, fromY, 1);
        m.InputMouseMove(toX, toY);
        m.InputMouseUp(toX, toY, 1);
    }

    std::string log;
    zr::gui::CKivoWidgetAgent agent{app.GetWidgetManager()};
};

} // namespace

TEST_F(WindowTest, AWindowFromAnImageIsMoveableModalAndSizedByIt)
{
    auto w = Window(0, 0);
    EXPECT_EQ(w->GetTypeId(), "CBaseWindow");
    EXPECT_TRUE(w->IsMoveable());
    EXPECT_TRUE(w->IsModal());
    EXPECT_EQ(w->GetRect(), Kivo::FRect(0, 0, 100, 80));
    ASSERT_NE(w->GetBackground(), nullptr);
    EXPECT_EQ(w->GetChildren().front(), w->GetBackground());
    EXPECT_EQ(w->GetBackground()->GetImage().GetFlags(), CImage::box_image);
    EXPECT_EQ(w->GetResult(), CBaseWindow::kNoResult);
    w->Resize(150, 90);
    EXPECT_EQ(w->GetBackground()->GetRect(), Kivo::FRect(0, 0, 150, 90));
}

TEST_F(WindowTest, PressesDragsAndScreenEdges)
{
    auto w = Window(100, 100);
    auto button = std::make_shared<ProbeWidget>("button", 0, &log);
    button->MoveTo(10, 10);
    button->Resize(20, 20);
    w->AddWidget(button);

    EXPECT_TRUE(w->MouseDown(115, 115, 0, 0)); // on the enabled child: taken, no drag
    EXPECT_FALSE(w->IsDragging());
    EXPECT_FALSE(w->MouseDown(150, 150, 1, 0)); // right button on the background
    EXPECT_FALSE(w->MouseDown(99, 150, 0, 0));  // outside
    EXPECT_TRUE(w->MouseDown(150, 150, 0, 0));
    EXPECT_TRUE(w->IsDragging());
    w->MouseUp(150, 150, 0);
    EXPECT_FALSE(w->IsDragging());

    // Dragged by its background through the engine: it follows the mouse.
    Drag(160, 170, 300, 250);
    EXPECT_EQ(w->GetRect().mX, 240);
    EXPECT_EQ(w->GetRect().mY, 180);
    // At least 50 pixels stay on the 800 x 600 screen on every side.
    struct {
        int fromX, fromY, toX, toY;
        float x, y;
    } edges[] = {
        {330, 250, 0, 250, -50, 180},   // right edge kept at 50
        {241, 250, 799, 250, 750, 180}, // left edge kept at 800 - 50
        {250, 259, 250, 0, 240, -30},   // bottom edge kept at 50
        {250, 180, 250, 599, 240, 550}, // top edge kept at 600 - 50
    };
    for (const auto& e : edges) {
        w->MoveTo(240, 180);
        Drag(e.fromX, e.fromY, e.toX, e.toY);
        EXPECT_EQ(w->GetRect().mX, e.x) << e.toX << "," << e.toY;
        EXPECT_EQ(w->GetRect().mY, e.y) << e.toX << "," << e.toY;
    }

    // A window that may not move takes the press but stays.
    w->SetMoveable(false);
    w->MoveTo(240, 180);
    Drag(250, 250, 400, 400);
    EXPECT_EQ(w->GetRect().mX, 240);
}

TEST_F(WindowTest, WaitForResultRunsTheLoopUntilAnAnswer)
{
    auto w = Window(0, 0);
    // An answer given before still takes one loop step.
    w->ReturnResult(4);
    EXPECT_EQ(w->WaitForResult(false), 4);
    EXPECT_EQ(w->GetParent(), &agent);

    // The biggest number is no answer.
    auto again = Window(0, 0);
    auto clock = std::make_shared<ProbeWidget>("clock", 0, &log);
    int updates = 0;
    CBaseWindow* raw = again.get();
    clock->onUpdate = [&] {
        ++updates;
        if (updates == 2)
            raw->ReturnResult(CBaseWindow::kNoResult);
        if (updates == 3)
            raw->Close(); // closed and dropped by the agent at the next update...
        if (updates == 6)
            raw->ReturnResult(9); // ...but alive until its loop is over
    };
    agent.AddWidget(clock);
    again.reset(); // the agent is its only owner
    EXPECT_EQ(raw->WaitForResult(true), 9);
    EXPECT_EQ(updates, 6);
    EXPECT_EQ(agent.GetChildren().size(), 2u); // the first window and the clock
}

TEST_F(WindowTest, TemplatesRebuildTheWindow)
{
    files.Write("w.xml",
                "<T><plain back='PANEL'><probe_widget id='kid'/></plain>"
                "<sized back='PANEL' moveable='1' width='200' modal='0'/></T>");
    zr::gui::CLoader loader;
    loader.LoadFile(files.File("w.xml"));
    qvtest::ProbeWidget::sTemplateLog = &log;
    CBaseWindow plain(loader.GetTemplate("plain"));
    EXPECT_FALSE(plain.IsMoveable());
    EXPECT_FALSE(plain.IsModal());
    EXPECT_EQ(plain.GetRect(), Kivo::FRect(0, 0, 100, 80));
    EXPECT_EQ(plain.GetChildren().size(), 2u);
    auto oldKid = plain.GetWidget("kid");
    plain.LoadFromTemplate(loader.GetTemplate("sized")); // starts from an empty window
    qvtest::ProbeWidget::sTemplateLog = nullptr;
    EXPECT_EQ(plain.GetChildren().size(), 1u);
    EXPECT_EQ(oldKid->GetParent(), nullptr);
    EXPECT_TRUE(plain.IsMoveable());
    EXPECT_EQ(plain.GetRect(), Kivo::FRect(0, 0, 200, 80));
    EXPECT_EQ(plain.GetBackground()->GetRect(), Kivo::FRect(0, 0, 200, 80));
}
