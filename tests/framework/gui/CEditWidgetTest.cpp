#include "framework/gui/CEditWidget.h"

#include "WidgetTestSupport.h"

#include "platform/window/Clipboard.h"

#include <gtest/gtest.h>

using zr::gui::CEditWidget;

namespace {

enum : int { kShift = 0x10, kCtrl = 0x11, kBack = 8, kEnd = 35, kHome = 36, kLeft = 37, kRight = 39, kDelete = 46 };

constexpr uint32_t kField = 0xFF102030u;

class EditTest : public qvtest::WidgetTest {
protected:
    EditTest()
    {
        qvtest::WritePicture(files.File("field.png"), 100, 20, [](int, int) { return kField; });
        LoadResources("<Image id='FIELD' path='field.png' nopal='1'/>");
        files.Write("t.xml",
                    "<t><e image='FIELD' font='FONT' id='e' x='10' y='10' active='1'/>"
                    "<limit image='FIELD' font='FONT' id='e' text='abc' max_chars='-3' active='1'/>"
                    "<bare image='FIELD' id='e' active='1'/>"
                    "<forced image='FIELD' font='FONT' id='e' force_active='1' x='10' y='10'/></t>");
        loader.LoadFile(files.File("t.xml"));
    }

    std::shared_ptr<CEditWidget> Add(const char* name, const std::string& text = std::string())
    {
        auto e = std::make_shared<CEditWidget>(loader.GetTemplate(name));
        window->AddWidget(e);
        if (!text.empty()) {
            e->SetText(text);
            e->SetCaret(int(text.size()));
            e->SelectText(e->GetCaret(), e->GetCaret());
        }
        window->Take();
        return e;
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            input().InputChar(c);
    }
    // A key with the modifier keys given held down.
    void Key(int key, std::initializer_list<int> held = {})
    {
        for (int m : held)
            input().InputKeyDown(m);
        input().InputKeyDown(key);
        input().InputKeyUp(key);
        for (int m : held)
            input().InputKeyUp(m);
    }

    zr::gui::CLoader loader;
};

} // namespace

TEST_F(EditTest, TypingAndTheLengthLimit)
{
    auto e = Add("e");
    EXPECT_EQ(e->GetRect(), Kivo::FRect(10, 10, 100, 12)); // the font's height plus its descent
    EXPECT_EQ(e->GetTextPos(), zr::gui::CIntVector(0, 10));
    Type("ab");
    EXPECT_EQ(e->GetText(), "ab");
    EXPECT_EQ(e->GetCaret(), 2);
    EXPECT_EQ(window->Take(), "text_changed:e text_changed:e");
    // Control characters (Ctrl+letter) and characters the font lacks are no text.
    Type(std::string("\x03\x7F\"\xE9", 4));
    EXPECT_EQ(e->GetText(), "ab");
    EXPECT_EQ(window->Take(), "");

    // At the limit nothing is added; a selection typed over is replaced.
    auto limit = Add("limit", "abc");
    EXPECT_EQ(limit->GetMaxChars(), 3u);
    Type("d");
    EXPECT_EQ(limit->GetText(), "abc");
    limit->SelectText(1, 2);
    Type("x");
    EXPECT_EQ(limit->GetText(), "axc");
    EXPECT_EQ(limit->GetCaret(), 2);

    // Without a font the field takes no text.
    auto bare = Add("bare");
    Type("q");
    EXPECT_EQ(bare->GetText(), "");
}

TEST_F(EditTest, EditingKeys)
{
    struct Case {
        const char* text;
        int caret;
        int key;
        bool ctrl;
        const char* after;
        int caretAfter;
    } cases[] = {
        {"hello world", 11, kBack, true, "hello", 5},
        {"hello world", 11, kBack, false, "hello worl", 10},
        {"a.bc", 4, kBack, true, "a", 1},
        {"abc", 0, kBack, false, "abc", 0},
        {"hello world", 0, kDelete, true, " world", 0},
        {"hello world", 0, kDelete, false, "ello world", 0},
        {"hello world", 5, kDelete, true, "hello", 5},
        {"abc", 3, kDelete, false, "abc", 3},
        // Bytes above 0x7F are no punctuation and no blank.
        {"x \xE9\xE9", 4, kBack, true, "x", 1},
    };
    for (const Case& c : cases) {
        auto e = Add("e", c.text);
        e->SetCaret(c.caret);
        e->SelectText(c.caret, c.caret);
        if (c.ctrl)
            Key(c.key, {kCtrl});
        else
            Key(c.key);
        EXPECT_EQ(e->GetText(), c.after) << c.text << " " << c.key;
        EXPECT_EQ(e->GetCaret(), c.caretAfter) << c.text << " " << c.key;
        window->RemoveWidget(e.get());
        Tick();
    }
}

TEST_F(EditTest, SelectionWithShiftAndTheMouse)
{
    auto e = Add("e", "abc");
    Key(kHome, {kShift});
    EXPECT_EQ(e->GetSelectionStart(), 0);
    EXPECT_EQ(e->GetSelectionEnd(), 3);
    EXPECT_EQ(e->GetCaret(), 0);
    Key(kRight, {kShift});
    EXPECT_EQ(e->GetSelectionStart(), 1);
    EXPECT_EQ(e->GetSelectionEnd(), 3);
    // Without Shift the selection collapses to the moved caret; Backspace erases a selection.
    Key(kLeft);
    EXPECT_EQ(e->GetCaret(), 0);
    EXPECT_EQ(e->GetSelectionEnd(), 0);
    e->SelectText(1, 3);
    Key(kBack);
    EXPECT_EQ(e->GetText(), "a");
    e->SetText("abc");
    Key(kEnd);
    EXPECT_EQ(e->GetCaret(), 3);

    // A character is passed once the mouse is 5 pixels beyond its middle (3 into a 6-wide cell).
    Click(10 + 3 + 3, 15);
    EXPECT_EQ(e->GetCaret(), 0);
    Click(10 + 3 + 6, 15);
    EXPECT_EQ(e->GetCaret(), 1);
    // Dragging from there selects; Shift and a press extend from the other end.
    input().InputMouseDown(10 + 3 + 6, 15, 1);
    input().InputMouseDrag(10 + 12 + 9, 15);
    EXPECT_EQ(e->GetSelectionStart(), 1);
    EXPECT_EQ(e->GetSelectionEnd(), 3);
    input().InputMouseUp(10 + 12 + 9, 15, 1);
    // A shorter text keeps caret and selection inside it.
    e->SetText("a");
    EXPECT_EQ(e->GetSelectionEnd(), 1);
    EXPECT_EQ(e->GetCaret(), 1);
}

TEST_F(EditTest, ActivationAndTheCaret)
{
    auto e = Add("e", "ab");
    input().InputMouseDown(300, 300, 1);
    EXPECT_FALSE(e->IsActive());
    EXPECT_EQ(window->Take(), "activated:e");
    Type("x");
    Key(kBack);
    EXPECT_EQ(e->GetText(), "ab");
    input().InputMouseUp(300, 300, 1);
    Click(20, 15);
    EXPECT_TRUE(e->IsActive());
    EXPECT_EQ(window->Take(), "activated:e");
    EXPECT_EQ(zr::gui::CCursorManager::Instance().GetRequestedCursor(), 3); // the text cursor

    auto forced = Add("forced");
    EXPECT_TRUE(forced->IsActive());
    input().InputMouseDown(300, 300, 1);
    input().InputMouseUp(300, 300, 1);
    EXPECT_TRUE(forced->IsActive());

    // The caret, 2 wide in the selection colour, shows during the first 350 ms of every 700.
    window->RemoveWidget(e.get());
    Tick();
    forced->SetText("ab");
    forced->SetCaret(1);
    forced->SetColor(CEditWidget::color_selection, Kivo::Color(0, 255, 0, 255));
    qvtest::Canvas canvas(200, 50);
    canvas.Draw(*forced);
    EXPECT_EQ(canvas.At(16, 14), 0x00FF00u);
    EXPECT_EQ(canvas.At(17, 17), 0x00FF00u);
    EXPECT_EQ(canvas.At(15, 14), kField & 0xFFFFFF);
    for (int i = 0; i < 35; ++i)
        Tick();
    canvas.Draw(*forced);
    EXPECT_EQ(canvas.At(16, 14), kField & 0xFFFFFF);
    for (int i = 0; i < 36; ++i) // past 700 the clock starts again
        Tick();
    canvas.Draw(*forced);
    EXPECT_EQ(canvas.At(16, 14), 0x00FF00u);
}

TEST_F(EditTest, Clipboard)
{
    auto e = Add("e", "hello");
    Key('A', {kCtrl});
    Key('C', {kCtrl});
    EXPECT_EQ(plat::GetClipboardText(), "hello");
    Key('X', {kCtrl});
    EXPECT_EQ(e->GetText(), "");
    EXPECT_EQ(window->Take(), "text_changed:e");
    // One line is pasted, without what the font cannot draw; a selection is replaced.
    plat::SetClipboardText("pas\x01te\nsecond line");
    e->SetText("[]");
    e->SelectText(1, 1);
    Key('V', {kCtrl});
    EXPECT_EQ(e->GetText(), "[paste]");
    EXPECT_EQ(e->GetCaret(), 6);
    e->SelectText(1, 6);
    plat::SetClipboardText("x");
    Key('V', {kCtrl});
    EXPECT_EQ(e->GetText(), "[x]");
    // The length limit holds for pasting.
    auto limit = Add("limit", "ab");
    plat::SetClipboardText("12345");
    Key('V', {kCtrl});
    EXPECT_EQ(limit->GetText(), "ab1");
    // Without Ctrl the letters are nothing but keys.
    Key('V');
    EXPECT_EQ(limit->GetText(), "ab1");
}
