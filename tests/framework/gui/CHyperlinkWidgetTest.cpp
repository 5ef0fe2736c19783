#include "framework/gui/CHyperlinkWidget.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using zr::gui::CHyperlinkWidget;

namespace {

const Kivo::Color kNormal(10, 20, 30, 255), kOver(40, 50, 60, 255), kPressed(70, 80, 90, 255);

class HyperlinkTest : public qvtest::WidgetTest {
protected:
    HyperlinkTest()
    {
        LoadResources("");
        app.mUrlLauncher = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        files.Write("t.xml",
                    "<t><h font='FONT' text='link' x='100' y='50' id='h' url='https://example.org/a'"
                    " color_normal='xff0a141e' color_over='255 40 50 60' color_pressed='xff46505a'/>"
                    "<wide font='FONT' text='centred text' justification='center' width='200' height='30'/>"
                    "<plain font='FONT' text='plain'/></t>");
        loader.LoadFile(files.File("t.xml"));
    }

    std::shared_ptr<CHyperlinkWidget> Add(const char* name) { return AddFromTemplate<CHyperlinkWidget>(loader, name); }

    zr::gui::CLoader loader;
    std::vector<std::string> opened;
};

} // namespace

TEST_F(HyperlinkTest, PressOnTheTextReportsPressedAndLeavesTheRestToTheScript)
{
    auto h = Add("h");
    EXPECT_EQ(h->GetRect(), Kivo::FRect(100, 50, 24, 10));
    const auto& label = h->GetLabel();
    EXPECT_EQ(label->GetColor(), kNormal);

    // Onto the text: the over colour and the hand cursor, nothing reported.
    input().InputMouseMove(105, 55);
    EXPECT_EQ(label->GetColor(), kOver);
    EXPECT_EQ(zr::gui::CCursorManager::Instance().GetRequestedCursor(), 1);
    EXPECT_EQ(window->Take(), "");

    input().InputMouseDown(105, 55, 1);
    EXPECT_EQ(label->GetColor(), kPressed);
    input().InputMouseDrag(300, 300);
    EXPECT_EQ(label->GetColor(), kOver); // dragged off: the over colour, still pressed
    EXPECT_EQ(h->GetState(), CHyperlinkWidget::pressed);
    input().InputMouseDrag(105, 55);
    input().InputMouseUp(105, 55, 1);
    EXPECT_EQ(window->Take(), "pressed:h");
    // The template's "url" (a word of older templates) opens nothing: the script answers "pressed".
    EXPECT_TRUE(opened.empty());

    // Released off the text: nothing, and the normal colour.
    input().InputMouseDown(105, 55, 1);
    input().InputMouseUp(300, 300, 1);
    EXPECT_EQ(window->Take(), "");
    EXPECT_EQ(label->GetColor(), kNormal);
    EXPECT_TRUE(opened.empty());
}

TEST_F(HyperlinkTest, OnlyTheTextReacts)
{
    auto wide = Add("wide");
    // "centred text" is 72 wide: it sits at 64 in the 200-wide widget, centred vertically.
    EXPECT_EQ(wide->GetLabel()->GetRect(), Kivo::FRect(64, 10, 72, 10));
    input().InputMouseMove(5, 15);
    input().InputMouseDown(5, 15, 1);
    input().InputMouseUp(5, 15, 1);
    EXPECT_EQ(window->Take(), "");
    EXPECT_EQ(wide->GetState(), CHyperlinkWidget::normal);

    // Without colour attributes every state is white; the text is underlined 3 below the
    // baseline, as wide as the text.
    auto plain = Add("plain");
    plain->MoveTo(0, 100);
    for (int state : {0, 1, 2}) {
        plain->SetState(state);
        EXPECT_EQ(plain->GetLabel()->GetColor(), Kivo::Color(255, 255, 255, 255));
    }
    qvtest::Canvas canvas(100, 130);
    canvas.Draw(*plain);
    EXPECT_EQ(canvas.Lit(), Kivo::Rect(0, 102, 30, 10)); // glyph rows 102-107, the line at 111
    EXPECT_EQ(canvas.At(29, 111), 0xFFFFFFu);
}
