#include "framework/gui/CLabelWidget.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using qvtest::Canvas;
using zr::gui::CFont;
using zr::gui::CLabelWidget;

namespace {

class LabelTest : public qvtest::WidgetTest {
protected:
    LabelTest() { LoadResources(""); }

    std::shared_ptr<CLabelWidget> Make(const std::string& text, int flags, float x, float y, float w, float h)
    {
        auto label = std::make_shared<CLabelWidget>(CFont("FONT"), "", flags, "l", 0);
        label->MoveTo(x, y);
        label->Resize(w, h);
        label->SetText(text);
        return label;
    }
};

} // namespace

TEST_F(LabelTest, LinesSingleLineAndFitting)
{
    auto label = Make("A\nB", 0, 0, 0, 10, 10);
    EXPECT_EQ(label->GetLines(), (std::vector<std::string>{"A", "B"}));
    label->AddFlags(CLabelWidget::single_line);
    EXPECT_EQ(label->GetLines().size(), 2u); // flags reach the lines at the next SetText
    label->SetText("A\nB");
    EXPECT_EQ(label->GetText(), "A");
    EXPECT_EQ(label->GetLines(), std::vector<std::string>{"A"});

    struct Case {
        const char* text;
        float width, height; // after fitting a 10 x 10 label
    } cases[] = {
        {"twelve chars", 72, 10}, // one line: the widest line, one line spacing
        {"ab\n", 12, 20},         // a trailing break makes an empty last line that counts
        {"a\r\nb", 10, 20},       // a carriage return stays in its line (the font has no glyph)
        {"", 10, 10},             // fitting never shrinks below what was asked
    };
    for (const Case& c : cases) {
        auto fit = Make(c.text, CLabelWidget::fit_size, 0, 0, 10, 10);
        EXPECT_EQ(fit->GetRect().mWidth, c.width) << c.text;
        EXPECT_EQ(fit->GetRect().mHeight, c.height) << c.text;
    }
    // A later, shorter text keeps the grown size.
    auto fit = Make("twelve chars", CLabelWidget::fit_size, 0, 0, 10, 10);
    fit->SetText("x");
    EXPECT_EQ(fit->GetRect().mWidth, 72);
    // Wrapped text is measured in the asked width.
    auto wrapped = Make("aaa bbb ccc", CLabelWidget::fit_size | CLabelWidget::wrap_text, 0, 0, 30, 5);
    EXPECT_EQ(wrapped->GetRect().mWidth, 30);
    EXPECT_EQ(wrapped->GetRect().mHeight, 30);
}

TEST_F(LabelTest, DrawsJustifiedUnderlinedAndCentredText)
{
    // "ab" is 12 pixels; each glyph lights columns 1-4 of its cell and the six rows above the
    // baseline's last two.
    struct Case {
        int justification, flags;
        Kivo::Rect lit;
    } cases[] = {
        {-1, 0, Kivo::Rect(11, 24, 10, 6)},                         // baseline y + font height = 30
        {0, 0, Kivo::Rect(55, 24, 10, 6)},                          // centred on x + 50
        {1, 0, Kivo::Rect(98, 24, 10, 6)},                          // ends at x + 100
        {-1, CLabelWidget::single_line, Kivo::Rect(11, 32, 10, 6)}, // baseline 20 + 15 + 5 - 2
        {-1, CLabelWidget::underline, Kivo::Rect(10, 24, 12, 10)},  // a line of the text's width at 33
    };
    for (const Case& c : cases) {
        Canvas canvas(200, 60);
        auto label = Make("ab", c.flags, 10, 20, 100, 30);
        label->SetJustification(c.justification);
        canvas.Draw(*label);
        EXPECT_EQ(canvas.Lit(), c.lit) << c.justification << " " << c.flags;
    }

    // Two lines one line spacing apart; a caret is drawn as a character, not read as a tag.
    Canvas canvas(200, 60);
    auto two = Make("^a\n^b", 0, 0, 0, 100, 40);
    two->SetColor(Kivo::Color(255, 0, 0, 255));
    canvas.Draw(*two);
    EXPECT_EQ(canvas.Lit(), Kivo::Rect(1, 4, 10, 16));
    EXPECT_GT(canvas.At(1, 4) >> 16, 0xF0u);
    EXPECT_EQ(canvas.At(1, 4) & 0xFFFF, 0u);

    // Word-wrapped into the rectangle: three lines of three letters.
    canvas.Clear();
    canvas.Draw(*Make("aaa bbb ccc", CLabelWidget::wrap_text, 0, 0, 30, 40));
    EXPECT_EQ(canvas.Lit().mWidth, 16);
    EXPECT_EQ(canvas.Lit().mHeight, 26);
}

TEST_F(LabelTest, WithoutAFontNothingIsDrawn)
{
    CLabelWidget::SetShowRect(true);
    Canvas canvas(100, 40);
    auto label = std::make_shared<CLabelWidget>(CFont(), "text", 0, "l", 0);
    label->Resize(50, 20);
    canvas.Draw(*label);
    EXPECT_EQ(canvas.Lit(), Kivo::Rect());
    // With a font the debugging frame is red (an outline includes its far edges).
    canvas.Draw(*Make("", 0, 5, 5, 20, 10));
    EXPECT_EQ(canvas.Lit(), Kivo::Rect(5, 5, 21, 11));
    EXPECT_EQ(canvas.At(5, 5), 0xFF0000u);
    CLabelWidget::SetShowRect(false);
}

TEST_F(LabelTest, TemplateAttributes)
{
    files.Write("t.xml",
                "<t><a font='FONT' text='hello' x='5' y='6' color='x80102030' fit_size='1'/>"
                "<b font='FONT' text='x' justification='middle' single_line='true'/>"
                "<c font='FONT' text='right' justification='right' width='100' height='20' wrap_text='1'/></t>");
    zr::gui::CLoader loader;
    loader.LoadFile(files.File("t.xml"));
    CLabelWidget a(loader.GetTemplate("a"));
    EXPECT_EQ(a.GetText(), "hello");
    EXPECT_EQ(a.GetRect(), Kivo::FRect(5, 6, 30, 10)); // fitted after the size attributes
    EXPECT_EQ(a.GetColor(), Kivo::Color(0x10, 0x20, 0x30, 0x80));
    EXPECT_FALSE(a.IsEnabled());
    CLabelWidget b(loader.GetTemplate("b"));
    EXPECT_EQ(b.GetJustification(), -1); // an unknown word leaves it left
    EXPECT_EQ(b.GetFlags(), 0);          // "true" is not a number
    EXPECT_EQ(b.GetColor(), Kivo::Color(255, 255, 255, 255));
    CLabelWidget c(loader.GetTemplate("c"));
    EXPECT_EQ(c.GetJustification(), 1);
    EXPECT_EQ(c.GetFlags(), CLabelWidget::wrap_text);
    EXPECT_TRUE(c.GetLines().empty()); // wrapped text keeps no lines
}
