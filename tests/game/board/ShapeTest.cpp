// Shapes, their shared tinted pictures, switching outlines, the scepter's colours and the shape
// catalogue.
#include "BoardTestSupport.h"

#include "game/board/CFillShape.h"
#include "game/board/CShape.h"
#include "game/board/CSwitchShape.h"
#include "game/board/ShapeLoader.h"

#include "framework/gui/CCursorManager.h"
#include "engine/graphics/Graphics.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kx;

namespace {

using ShapeTest = qvtest::BoardTest;

Kivo::Image* Picture(const CShape& s)
{
    return s.GetImage().GetImage();
}

} // namespace

TEST_F(ShapeTest, ShapesOfOneIdAndColourShareOnePictureUntilPurged)
{
    const Kivo::Color red(255, 0, 0, 255);
    CShape a(1, red), b(1, red), blue(1, Kivo::Color(0, 0, 255, 255));
    ASSERT_NE(Picture(a), nullptr);
    EXPECT_EQ(Picture(a), Picture(b));
    EXPECT_NE(Picture(a), Picture(blue));
    EXPECT_EQ(a.GetRect(), Kivo::FRect(0, 0, 8, 8));
    // The picture is the outline tinted: white times red.
    EXPECT_TRUE(Close(Pixel(static_cast<Kivo::MemoryImage*>(Picture(a)), 3, 3), 0xFFFF0000u));

    PurgeShapes();
    CShape c(1, red);
    EXPECT_NE(Picture(c), Picture(a)); // a new copy, while the old shapes keep theirs
    EXPECT_TRUE(Close(Pixel(static_cast<Kivo::MemoryImage*>(Picture(a)), 3, 3), 0xFFFF0000u));

    CShape none(-1, red), unknown(7, red);
    EXPECT_EQ(Picture(none), nullptr);
    EXPECT_EQ(none.GetRect(), Kivo::FRect());
    EXPECT_EQ(Picture(unknown), nullptr);
    EXPECT_EQ(Messages(), "");
}

TEST_F(ShapeTest, ShapeDrawsItsPictureAtItsCorner)
{
    Kivo::MemoryImage screen;
    screen.ResetToSize(20, 20);
    screen.ClearBits();
    CShape s(2, Kivo::Color(0, 255, 0, 255));
    s.MoveTo(5, 6);
    Kivo::Graphics g(&screen);
    s.Draw(&g);
    EXPECT_TRUE(Close(Pixel(&screen, 5, 6), 0xFF00FF00u));
    EXPECT_TRUE(Close(Pixel(&screen, 8, 13), 0xFF00FF00u));
    EXPECT_EQ(Pixel(&screen, 9, 6) >> 24, 0u); // the right half of outline 2 is empty
    EXPECT_EQ(Pixel(&screen, 4, 6), 0u);
}

TEST_F(ShapeTest, SwitchShapeCyclesItsOutlinesUntilPickedUp)
{
    CSwitchShape s(300, Kivo::Color(255, 255, 255, 255));
    EXPECT_EQ(s.GetShapeID(), -1);
    EXPECT_FALSE(s.IsEqualID(-1));
    s.Update(1000); // an empty list never switches
    EXPECT_EQ(s.GetShapeID(), -1);

    s.MoveTo(40, 50);
    s.AddID(-1);
    s.AddID(1);
    s.AddID(1);
    EXPECT_EQ(s.GetIDs(), std::vector<int>{1});
    EXPECT_EQ(s.GetShapeID(), 1);
    Kivo::Image* first = Picture(s);
    ASSERT_NE(first, nullptr);
    // The first outline changes only the picture: the widget keeps its place.
    EXPECT_EQ(s.GetRect(), Kivo::FRect(40, 50, 8, 8));
    s.AddID(2);
    EXPECT_EQ(Picture(s), first); // the second outline waits for the next switch
    EXPECT_TRUE(s.IsEqualID(1));
    EXPECT_FALSE(s.IsEqualID(2));

    // A switch on the first tick at which the timer exceeds the period.
    for (int t = 10; t <= 300; t += 10)
        s.Update(10);
    EXPECT_EQ(s.GetShapeID(), 1);
    s.Update(10);
    EXPECT_EQ(s.GetShapeID(), 2);
    EXPECT_NE(Picture(s), first);
    EXPECT_TRUE(s.IsEqualID(2));

    s.OnPickupShape();
    for (int i = 0; i < 100; ++i)
        s.Update(10);
    EXPECT_EQ(s.GetShapeID(), 2);
    EXPECT_EQ(s.GetType(), "CSwitchShape");
}

TEST_F(ShapeTest, FillShapeFitsEveryHoleAndCyclesItsColours)
{
    CFillShape s(300);
    EXPECT_EQ(s.GetShapeID(), CFillShape::kShapeId);
    EXPECT_TRUE(s.IsEqualID(0));
    EXPECT_TRUE(s.IsEqualID(1000));
    EXPECT_FALSE(s.IsEqualID(-1));

    const Kivo::Color red(255, 0, 0, 255), green(0, 255, 0, 255);
    s.AddColor(red);
    s.AddColor(green);
    s.AddColor(red);
    ASSERT_EQ(s.GetColors().size(), 2u);
    EXPECT_EQ(s.GetColor(), red);
    // A change on the first tick at which the timer reaches the period.
    for (int t = 10; t < 300; t += 10)
        s.Update(10);
    EXPECT_EQ(s.GetColor(), red);
    s.Update(10);
    EXPECT_EQ(s.GetColor(), green);
    s.OnPickupShape(); // colours keep cycling while carried
    for (int t = 0; t < 300; t += 10)
        s.Update(10);
    EXPECT_EQ(s.GetColor(), red);

    EXPECT_TRUE(s.IsHovering());
    EXPECT_EQ(zr::gui::CCursorManager::Instance().GetRequestedCursor(), 11);
    s.OnInsertShape();
    EXPECT_FALSE(s.IsHovering());
    EXPECT_EQ(zr::gui::CCursorManager::Instance().GetRequestedCursor(), 0);
    EXPECT_EQ(Messages(), "");
}

TEST_F(ShapeTest, FillShapeDrawsScepterAndGemAndReportsMissingPicturesOnce)
{
    auto s = std::make_shared<CFillShape>(300);
    s->Resize(20, 20);
    s->AddColor(Kivo::Color(0, 0, 255, 255));
    Kivo::MemoryImage screen;
    screen.ResetToSize(30, 30);
    screen.ClearBits();
    {
        Kivo::Graphics g(&screen);
        s->Draw(&g);
    }
    // Scepter 4 x 12 centred in the 20 x 20 shape, the blue gem at its top.
    EXPECT_TRUE(Close(Pixel(&screen, 9, 9), 0xFFFFFFFFu));
    EXPECT_TRUE(Close(Pixel(&screen, 9, 5), 0xFF0000FFu));
    EXPECT_EQ(Pixel(&screen, 7, 9), 0u);

    // Without the pictures: one box, then lines on standard output only.
    CFillShape::ReleaseSettings();
    Kivo::Graphics g(&screen);
    for (int i = 0; i < 3; ++i)
        s->Draw(&g);
    EXPECT_EQ(Messages(), "Message: Gem and scepter images not loaded!\n");
    s->AddColor(Kivo::Color(1, 2, 3, 255));
    EXPECT_EQ(Messages(), "Message: Gem image not loaded!\n");
}

TEST_F(ShapeTest, CatalogueKeepsTheFirstRowOfAnIdAndSkipsRowsOfNoShape)
{
    ShapeLoader_Reset();
    EXPECT_EQ(ShapeLoader_GetImage(1), "");
    EXPECT_EQ(Messages(), "Message: Call ShapeLoader_LoadShapes first!\n");

    files.Write("dup.xml",
                "<data><shape id='-1' image='NONE'/><shape id='4' image='A' hole='H' border='B' mask='M'/>"
                "<shape id='4' image='X' hole='X'/><shape id='4' image='Y'/><shape id='5' image='C'/></data>");
    ShapeLoader_LoadShapesFrom(files.File("dup.xml"));
    EXPECT_EQ(Messages(), "Message: Duplicate shapes in shapes.xml!\n");
    EXPECT_EQ(ShapeLoader_GetImage(4), "A");
    EXPECT_EQ(ShapeLoader_GetHole(4), "H");
    EXPECT_EQ(ShapeLoader_GetBorder(4), "B");
    EXPECT_EQ(ShapeLoader_GetMask(4), "M");
    EXPECT_EQ(ShapeLoader_GetImage(-1), "");
    EXPECT_EQ(ShapeLoader_GetImage(5), "C");
    EXPECT_EQ(ShapeLoader_GetMask(5), "");

    // A damaged file is reported; the getters stay quiet afterwards.
    ShapeLoader_Reset();
    files.Write("bad.xml", "<nodata/>");
    ShapeLoader_LoadShapesFrom(files.File("bad.xml"));
    EXPECT_EQ(Messages(), "Message: Unable to locate 'data' XML node\n");
    EXPECT_EQ(ShapeLoader_GetImage(1), "");
    EXPECT_EQ(Messages(), "");
}
