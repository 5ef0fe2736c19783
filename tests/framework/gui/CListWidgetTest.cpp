#include "framework/gui/CListWidget.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using zr::gui::CListWidget;

namespace {

const Kivo::Color kNormal(10, 0, 0, 255), kSelected(20, 0, 0, 255), kOver(30, 0, 0, 255);

class ListTest : public qvtest::WidgetTest {
protected:
    ListTest()
    {
        qvtest::WriteScrollParts(files);
        qvtest::WritePicture(files.File("listback.png"), 100, 200, [](int, int) { return 0xFF202020u; });
        // A font whose lines have no height.
        files.Write("flat.txt", FontDescriptor() + "LayerSetLineSpacingOffset Main -10;\n");
        LoadResources(std::string(qvtest::kScrollImages) +
                      "<Image id='LISTBACK' path='listback.png' nopal='1'/><Font id='FLAT' path='flat.txt'/>");
        const std::string list =
            "back='LISTBACK' scroll_back='TRACK' scroll_thumb='THUMB' scroll_top_button='UP'"
            " scroll_bottom_button='DOWN' color_text_normal='255 10 0 0' color_text_selected='255 20 0 0'"
            " color_text_over='255 30 0 0' x='50' y='50' id='l'";
        files.Write("t.xml",
                    "<t><l font='FONT' " + list +
                        " lines='one two  four'/>"
                        "<flat font='FLAT' " +
                        list + " lines='a b c'/></t>");
        loader.LoadFile(files.File("t.xml"));
    }

    std::shared_ptr<CListWidget> Add(const char* name) { return AddFromTemplate<CListWidget>(loader, name); }
    // The colours of the lines: n normal, s selected, o over.
    static std::string Colors(const CListWidget& l)
    {
        std::string s;
        for (const auto& line : l.GetLines())
            s += line->GetColor() == kOver ? 'o' : line->GetColor() == kSelected ? 's' : 'n';
        return s;
    }
    // The middle of line i of a list at (50, 50), scrolled to the top.
    static int LineY(int i) { return 50 + 10 * i + 5; }

    zr::gui::CLoader loader;
};

} // namespace

TEST_F(ListTest, LinesLayoutAndTheScrollBar)
{
    auto l = Add("l");
    ASSERT_EQ(l->EnumLines(), 4);
    EXPECT_EQ(l->GetLine(2), "");
    EXPECT_EQ(l->GetLine(3), "four");
    EXPECT_THROW(l->GetLine(4), std::out_of_range);
    EXPECT_THROW(l->GetLine(-1), std::out_of_range);
    EXPECT_EQ(l->FindLine("four"), 3);
    EXPECT_EQ(l->FindLine("Four"), -1);
    l->AddLine("one");
    EXPECT_EQ(l->FindLine("one"), 0);
    // The widget is as wide as the background and the bar, the bar at the background's right.
    EXPECT_EQ(l->GetRect(), Kivo::FRect(50, 50, 116, 200));
    EXPECT_EQ(l->GetScroll()->GetRect().mX, 100);
    EXPECT_EQ(l->GetLines()[1]->GetRect(), Kivo::FRect(0, 10, 100, 10));

    // Twenty lines of 10 fill the 200 high text area and show the bar; nineteen hide it.
    l->ClearLines();
    for (int i = 0; i < 19; ++i)
        l->AddLine("line " + std::to_string(i));
    EXPECT_FALSE(l->GetScroll()->IsVisible());
    l->AddLine("line 19");
    EXPECT_TRUE(l->GetScroll()->IsVisible());
    EXPECT_TRUE(l->GetScroll()->IsEnabled());
    EXPECT_EQ(l->GetScroll()->GetMaxValue(), 20);
    EXPECT_EQ(l->GetScroll()->GetPageSize(), 20);
    for (int i = 20; i < 30; ++i)
        l->AddLine("line " + std::to_string(i));
    EXPECT_EQ(l->GetScroll()->GetMaxValue(), 30);

    // The wheel over the text scrolls a line a notch; the lines move up by the line height.
    input().InputMouseMove(60, 60);
    input().InputMouseWheel(-3 * 120);
    EXPECT_EQ(l->GetScroll()->GetValue(), 3);
    EXPECT_EQ(l->GetScrollOffset(), 30);
    Click(60, LineY(0));
    EXPECT_EQ(l->SelectedLine(), 3);
    input().InputMouseMove(400, 60);
    input().InputMouseWheel(120);
    EXPECT_EQ(l->GetScroll()->GetValue(), 3);
}

TEST_F(ListTest, SelectionAndHover)
{
    auto l = Add("l");
    Click(60, LineY(1));
    EXPECT_EQ(l->SelectedLine(), 1);
    EXPECT_EQ(window->Take(), "line_selected:l");
    input().InputMouseDown(60, LineY(1), -1); // any button, and the same line again
    input().InputMouseUp(60, LineY(1), -1);
    EXPECT_EQ(window->Take(), "line_selected:l");
    EXPECT_EQ(Colors(*l), "nonn"); // hover wins over selection
    EXPECT_EQ(zr::gui::CCursorManager::Instance().GetRequestedCursor(), 1);
    input().InputMouseMove(60, LineY(3));
    EXPECT_EQ(Colors(*l), "nsno");
    EXPECT_EQ(l->HoveredLine(), 3);
    input().InputMouseMove(400, 400);
    EXPECT_EQ(Colors(*l), "nsnn");
    EXPECT_EQ(l->HoveredLine(), -1);
    // Over the scroll bar is off the text.
    input().InputMouseMove(50 + 105, LineY(0));
    EXPECT_EQ(l->HoveredLine(), -1);
}

TEST_F(ListTest, RemovingAndClearingKeepIndexesValid)
{
    auto l = Add("l"); // one, two, "", four
    l->SelectLine(3);
    window->Take();
    // The selected last line goes: the new last line is selected, and that is reported.
    l->RemoveLine(3);
    EXPECT_EQ(l->SelectedLine(), 2);
    EXPECT_EQ(window->Take(), "line_selected:l");
    // A line above the selection goes: the selection stays on its line.
    l->RemoveLine(0);
    EXPECT_EQ(l->SelectedLine(), 1);
    EXPECT_EQ(l->GetLine(1), "");
    // The selected middle line goes: the next line takes its place, unreported.
    l->AddLine("last");
    l->SelectLine(0);
    window->Take();
    l->RemoveLine(0);
    EXPECT_EQ(l->SelectedLine(), 0);
    EXPECT_EQ(l->GetLine(0), "");
    EXPECT_EQ(window->Take(), "");
    EXPECT_EQ(Colors(*l), "sn");

    // The hovered line goes with its removal; an index out of range is ignored.
    input().InputMouseMove(60, LineY(1));
    EXPECT_EQ(l->HoveredLine(), 1);
    l->RemoveLine(1);
    EXPECT_EQ(l->HoveredLine(), -1);
    l->RemoveLine(7);
    l->SelectLine(7);
    EXPECT_EQ(l->EnumLines(), 1);
    EXPECT_EQ(window->Take(), "");

    // Cleared: nothing selected or hovered, and drawing and moving reach no line.
    l->ClearLines();
    EXPECT_EQ(l->SelectedLine(), -1);
    EXPECT_EQ(l->HoveredLine(), -1);
    qvtest::Canvas canvas(200, 300);
    canvas.Draw(*l);
    input().InputMouseMove(60, LineY(0));
    input().InputMouseMove(400, 400);
    l->RemoveLine(0);
    EXPECT_EQ(l->EnumLines(), 0);
}

TEST_F(ListTest, LinesWithoutHeight)
{
    auto l = Add("flat");
    ASSERT_EQ(l->EnumLines(), 3);
    EXPECT_FALSE(l->GetScroll()->IsVisible()); // nothing to scroll, and no division by 0
    l->GetScroll()->SetValue(2);
    EXPECT_EQ(l->GetScrollOffset(), 0);
    input().InputMouseMove(60, 60);
    input().InputMouseWheel(120);
    Click(60, 60);
    EXPECT_EQ(l->SelectedLine(), -1); // a line of no height holds no point
    EXPECT_FALSE(std::isnan(l->GetScrollOffset()));
}
