// The conveyor, the cursor piece and the discard bin.
#include "BoardTestSupport.h"

#include "game/board/CCursor.h"
#include "game/board/CDiscard.h"
#include "game/board/CPipeline.h"
#include "game/board/CShape.h"

#include "framework/gui/CImageWidget.h"
#include "framework/gui/CLoader.h"
#include "engine/graphics/Graphics.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <luabind/luabind.hpp>
#include <luabind/std_shared_ptr_converter.hpp>

#include <memory>
#include <vector>

using namespace kx;

namespace {

// Its three callbacks note what they receive; on_pickup_shape notes the pressed shape's place in
// the conveyor as "pick N".
class PieceLua : public qvtest::NotingLua {
public:
    PieceLua() : NotingLua("piece test machine")
    {
        Define("function on_pickup_shape(p, s) note('pick ' .. p:GetShapeNumber(s)) end\n"
               "function on_discard_mouse_down() note('down') end\n"
               "function on_discard_mouse_up() note('up') end\n");
    }
    // CShape is registered with a shared_ptr holder and CPipeline with GetShapeNumber, the only
    // member the pickup callback calls.
    void RegisterBindings(lua_State* L) override
    {
        using namespace luabind;
        module(L)[class_<CShape, std::shared_ptr<CShape>>("CShape"),
                  class_<CPipeline>("CPipeline").def("GetShapeNumber", &CPipeline::GetShapeNumber)];
    }
};

class PiecesTest : public qvtest::BoardTest {
protected:
    // The default colour draws the shape black, which the cursor test reads back from the screen.
    static std::shared_ptr<CShape> Shape(int id = 1) { return std::make_shared<CShape>(id, Kivo::Color()); }
    // With the speed constant at 100 px/s, one 10 ms frame moves a conveyor shape by exactly one
    // pixel.
    template <class Piece> static void Frames(Piece& p, int n, float ms = 10)
    {
        for (int i = 0; i < n; ++i)
            p.UpdateFrame(ms);
    }
    // The shapes' left edges, in queue order.
    static std::vector<float> Xs(const CPipeline& p)
    {
        std::vector<float> xs;
        for (const auto& s : p.GetShapes())
            xs.push_back(s->GetRect().mX);
        return xs;
    }
    // A bin built from a template, with a door 20 x 10 and a time-out of 300 ms.
    std::shared_ptr<CDiscard> Bin()
    {
        files.Write("bin.xml",
                    "<Templates><bin x='50' y='60' timeout='300' image='DOOR' image_glow='DOOR_GLOW'/></Templates>");
        // Every call rewrites and reloads the template and builds a new bin, so a bin made after
        // LoadConstants reads the new values.
        loader.LoadFile(files.File("bin.xml"));
        return std::make_shared<CDiscard>(loader.GetTemplate("bin"));
    }
    zr::gui::CLoader loader;
};

} // namespace

TEST_F(PiecesTest, ConveyorQueuesShapesFromTheLeftEdge)
{
    auto p = std::make_shared<CPipeline>(nullptr);
    EXPECT_EQ(p->GetOffset(), 5);
    EXPECT_EQ(p->GetSpeed(), 100);
    // Width 200 is where new shapes enter.
    p->Resize(200, 8);
    auto a = Shape(), b = Shape(), c = Shape();
    p->AddShape(a);
    p->AddShape(nullptr);
    // The null shape is dropped; only one shape is queued.
    EXPECT_EQ(Xs(*p), (std::vector<float>{200})); // enters at the right edge
    p->AddShape(b);
    p->AddShape(c);
    // Each next shape starts 8 - 5 = 3 px to the right of the one before it.
    EXPECT_EQ(Xs(*p), (std::vector<float>{200, 203, 206})); // overlapping by the offset
    Frames(*p, 1);
    EXPECT_EQ(Xs(*p), (std::vector<float>{199, 202, 205})); // 100 px/s
    // 300 frames would move a shape 300 px, more than enough; each stops at its slot.
    Frames(*p, 300);
    // Slots (width - offset) x n: 0, 3, 6.
    EXPECT_EQ(Xs(*p), (std::vector<float>{0, 3, 6}));

    // The shapes behind a removed one slide into the freed slots; none moves right.
    p->RemoveShape(a.get());
    // Removing a shape that is no longer queued changes nothing.
    p->RemoveShape(a.get());
    Frames(*p, 1);
    // One frame moves the two remaining shapes one pixel toward their new slots, 0 and 3.
    EXPECT_EQ(Xs(*p), (std::vector<float>{2, 5}));
    b->MoveTo(-5, 0);
    // b, pushed left past its slot, stays at -5, while c slides from 5 down to its slot at 3.
    Frames(*p, 10);
    EXPECT_EQ(Xs(*p), (std::vector<float>{-5, 3}));
    EXPECT_EQ(p->GetShapeNumber(c.get()), 1);
    EXPECT_EQ(p->GetShapeNumber(a.get()), -1);
    EXPECT_EQ(p->GetShape(2), nullptr);
    p->RemoveFirstShape();
    EXPECT_EQ(p->GetShape(0), c);
    p->Clear();
    // Removing the first shape of an empty conveyor does nothing.
    p->RemoveFirstShape();
    EXPECT_EQ(p->EnumShapes(), 0);
}

TEST_F(PiecesTest, ConveyorFadesItsShapes)
{
    auto p = std::make_shared<CPipeline>(nullptr);
    auto a = Shape(), b = Shape();
    p->AddShape(a);
    p->AddShape(b);
    // A fade of 0 ms leaves the shapes fully visible.
    p->HideShapes(0);
    Frames(*p, 1);
    EXPECT_EQ(a->GetImage().GetColor().mAlpha, 255);
    p->HideShapes(500);
    // 250 of 500 ms: 255 × 0.5 gives 127 after truncation.
    Frames(*p, 25);
    EXPECT_EQ(a->GetImage().GetColor().mAlpha, 127);
    Frames(*p, 25);
    EXPECT_EQ(a->GetImage().GetColor().mAlpha, 0);
    EXPECT_EQ(b->GetImage().GetColor().mAlpha, 0);
}

TEST_F(PiecesTest, PressOnTheConveyorAsksTheScript)
{
    PieceLua lua;
    auto p = std::make_shared<CPipeline>(nullptr);
    p->MoveTo(10, 20);
    p->Resize(100, 8);
    auto a = Shape(), b = Shape();
    p->AddShape(a);
    p->AddShape(b);
    // The shapes, 8 wide, overlap at local x 4 to 7.
    a->MoveTo(0, 0);
    b->MoveTo(4, 0);
    EXPECT_FALSE(p->MouseDown(10 + 5, 20 + 3, 0, 0)); // without a machine: nothing
    p->SetLua(&lua);
    EXPECT_FALSE(p->MouseDown(10 + 5, 20 + 3, 0, 0)); // where they overlap: the earlier one
    p->MouseDown(10 + 10, 20 + 3, 1, 0);
    p->MouseDown(10 + 10, 20 + 3, 2, 0);
    p->MouseDown(10 + 50, 20 + 3, 0, 0);
    // Of these four presses only one adds a note, "pick 1": x 50 has no shape under it and x 200
    // is outside the piece.
    p->MouseDown(10 + 200, 20 + 3, 0, 0);
    EXPECT_EQ(lua.Calls(), "pick 0;pick 1;");
    EXPECT_EQ(Messages(), "");
}

TEST_F(PiecesTest, CursorCarriesOneShapeCentredOnThePointer)
{
    auto cursor = std::make_shared<CCursor>(nullptr);
    cursor->MouseMove(30, 40);
    auto a = Shape(), b = Shape();
    EXPECT_TRUE(cursor->SetShape(a));
    // Centred on (30, 40): 30 - 4, 40 - 4.
    EXPECT_EQ(a->GetRect(), Kivo::FRect(26, 36, 8, 8));
    EXPECT_EQ(a->GetParent(), cursor.get());
    cursor->MouseDrag(50, 60);
    EXPECT_EQ(a->GetRect().mX, 46);
    // While one is held another is refused, and the held one stays.
    EXPECT_FALSE(cursor->SetShape(b));
    EXPECT_EQ(cursor->GetShape(), a);
    EXPECT_EQ(b->GetParent(), nullptr);

    // A disabled piece keeps following the pointer and its shape, but draws nothing.
    cursor->Disable(true);
    cursor->MouseMove(12, 14);
    EXPECT_EQ(a->GetRect().mX, 8);
    Kivo::MemoryImage screen;
    screen.ResetToSize(40, 40);
    screen.ClearBits();
    Kivo::Graphics g(&screen);
    cursor->Draw(&g);
    // The shape spans x 8 to 15 and y 10 to 17, so (12, 14) would be covered if drawn.
    EXPECT_EQ(Pixel(&screen, 12, 14), 0u);
    cursor->Disable(false);
    cursor->Draw(&g);
    EXPECT_TRUE(Close(Pixel(&screen, 12, 14), 0xFF000000u)); // the black shape

    cursor->ClearShape();
    // Clearing an empty cursor a second time does nothing.
    cursor->ClearShape();
    EXPECT_EQ(cursor->GetShape(), nullptr);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_TRUE(cursor->SetShape(b));
    // The new shape is centred on the last pointer position, x 12.
    EXPECT_EQ(b->GetRect().mX, 8);
    EXPECT_EQ(Messages(), "");
}

TEST_F(PiecesTest, CursorFadesItsShape)
{
    auto cursor = std::make_shared<CCursor>(nullptr);
    auto a = Shape();
    cursor->SetShape(a);
    cursor->HideShape(0);
    Frames(*cursor, 1);
    EXPECT_EQ(a->GetImage().GetColor().mAlpha, 255);
    cursor->HideShape(400);
    // 200 of 400 ms gives alpha 127.
    Frames(*cursor, 20);
    EXPECT_EQ(a->GetImage().GetColor().mAlpha, 127);
    Frames(*cursor, 20);
    EXPECT_EQ(a->GetImage().GetColor().mAlpha, 0);
    // The fade is over; the shape stays invisible until its colour is set again.
    a->GetImage().SetColor(Kivo::Color(255, 255, 255, 255));
    // Once the fade is over, updates no longer touch the alpha.
    Frames(*cursor, 5);
    EXPECT_EQ(a->GetImage().GetColor().mAlpha, 255);
}

TEST_F(PiecesTest, CursorTakesTheEnginesMousePosition)
{
    zr::gui::CWidgetComposition board;
    board.MoveTo(100, 50);
    auto cursor = std::make_shared<CCursor>(nullptr);
    board.AddWidget(cursor);
    auto a = Shape();
    cursor->SetShape(a);
    app.GetWidgetManager()->mouseX = 130;
    app.GetWidgetManager()->mouseY = 70;
    // The mouse at (130, 70) minus the board's corner (100, 50) gives the local pointer (30, 20),
    // so the shape's corner is (26, 16).
    cursor->UpdateCoords();
    EXPECT_EQ(cursor->GetPointerX(), 30);
    EXPECT_EQ(a->GetRect(), Kivo::FRect(26, 16, 8, 8));
}

TEST_F(PiecesTest, BinDoorCloseOverTheShapeAndOpensAgain)
{
    auto bin = Bin();
    ASSERT_NE(bin->GetDoor(), nullptr);
    EXPECT_EQ(bin->GetRect(), Kivo::FRect(50, 60, 20, 10)); // the door's size
    EXPECT_EQ(bin->GetDoor()->GetRect().mY, -10);           // raised, out of sight
    EXPECT_FALSE(bin->IsReady());
    // The bin is ready only after its first update, and Pause takes that back.
    bin->Update(10);
    EXPECT_TRUE(bin->IsReady());
    bin->Pause();
    EXPECT_FALSE(bin->IsReady());

    auto a = Shape();
    bin->DiscardShape(a);
    bin->DiscardShape(nullptr);
    EXPECT_EQ(a->GetParent(), bin.get());
    // Centred in the 20 x 10 door: (20 - 8) / 2 = 6, (10 - 8) / 2 = 1.
    EXPECT_EQ(a->GetRect(), Kivo::FRect(6, 1, 8, 8)); // centred
    EXPECT_EQ(a->GetLayer(), bin->GetDoor()->GetLayer() - 1);
    // Door time 1000: down by 500 ms, the shape gone at 500, back up at 1000.
    for (int t = 10; t < 500; t += 10)
        bin->Update(10);
    EXPECT_EQ(bin->GetDiscardedShape(), a);
    // 490 ms at 10 px per 500 ms moves the door 9.8 px down, from -10 to -0.2.
    EXPECT_NEAR(bin->GetDoor()->GetRect().mY, -0.2f, 1e-3);
    bin->Update(10);
    EXPECT_EQ(bin->GetDiscardedShape(), nullptr);
    EXPECT_FLOAT_EQ(bin->GetDoor()->GetRect().mY, 0);
    // Fifty frames bring the door back up to -10 at 1000 ms; the next update leaves it there.
    for (int t = 510; t <= 1000; t += 10)
        bin->Update(10);
    EXPECT_FLOAT_EQ(bin->GetDoor()->GetRect().mY, -10);
    bin->Update(10);
    EXPECT_FLOAT_EQ(bin->GetDoor()->GetRect().mY, -10);
    EXPECT_TRUE(bin->IsReady());

    // Without a door time the door stays and the next discard replaces the shape.
    LoadConstants("<constant group='discard' name='door_time' value='0'/>");
    auto still = Bin();
    auto b = Shape(), c = Shape();
    still->DiscardShape(b);
    for (int i = 0; i < 200; ++i)
        still->Update(10);
    // After 2000 ms the shape is still in the bin; only a new discard replaces it, and the old
    // shape loses its parent.
    EXPECT_EQ(still->GetDiscardedShape(), b);
    still->DiscardShape(c);
    EXPECT_EQ(still->GetDiscardedShape(), c);
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(Messages(), "");
}

TEST_F(PiecesTest, BinGlowsWhileTheMouseIsOverIt)
{
    PieceLua lua;
    auto bin = Bin();
    bin->SetLua(&lua);
    auto alpha = [&] { return bin->GetGlow()->GetImage().GetColor().mAlpha; };
    bin->Update(10);
    EXPECT_EQ(alpha(), 0);
    bin->MouseMove(55, 65);
    EXPECT_TRUE(bin->IsMouseOver());
    bin->Update(50);
    // 50 of the 100 ms glow time gives 255 × 0.5, truncated to 127.
    EXPECT_EQ(alpha(), 127);
    bin->Update(50);
    EXPECT_EQ(alpha(), 255);
    bin->MouseMove(0, 0);
    bin->Update(30);
    // Moving away, 30 ms fades it back: 255 × 70 / 100 = 178.5, truncated to 178.
    EXPECT_EQ(alpha(), 178);

    bin->MouseDown(55, 65, 0, 0);
    bin->MouseUp(55, 65, 0);
    bin->MouseDown(55, 65, 2, 0);
    bin->MouseUp(55, 65, 2);
    bin->MouseDown(10, 10, 0, 0);
    // Only the left-button press and release over the bin reach the script; button 2 and the press
    // outside add no note.
    EXPECT_EQ(lua.Calls(), "down;up;");

    // Glow time 0: the glow is on exactly while the mouse is over the bin.
    LoadConstants("<constant group='discard' name='glow_time' value='0'/>");
    bin->Update(10);
    EXPECT_EQ(alpha(), 0);
    bin->MouseMove(55, 65);
    bin->Update(10);
    EXPECT_EQ(alpha(), 255);
    // Puts the glow time back to the value the fixture loads.
    LoadConstants("<constant group='discard' name='glow_time' value='100'/>");
}

TEST_F(PiecesTest, BinTemplateReloadMakesNewPictures)
{
    auto bin = Bin();
    auto door = bin->GetDoor(), glow = bin->GetGlow();
    bin->LoadFromTemplate(loader.GetTemplate("bin"));
    EXPECT_NE(bin->GetDoor(), door);
    EXPECT_NE(bin->GetGlow(), glow);
    bin->Update(10);
    // After a reload and one update the bin has two children, not four: the old door and glow do
    // not stay.
    EXPECT_EQ(bin->GetChildren().size(), 2u);
}
