// A board in the middle of a level goes through the save archive and comes back drawing the
// same frames; the board's template keywords build its pieces.
#include "BoardTestSupport.h"
#include "common/WidgetArchive.h"
#include "common/ArchiveBytes.h"

#include "game/board/BoardCreators.h"
#include "game/board/CBonus.h"
#include "game/board/CCursor.h"
#include "game/board/CDiscard.h"
#include "game/board/CFillShape.h"
#include "game/board/CHole.h"
#include "game/board/CPipeline.h"
#include "game/board/CShape.h"
#include "game/board/CStripe.h"
#include "game/board/CStripeArea.h"
#include "game/board/CSwitchShape.h"

#include "framework/gui/CImageWidget.h"
#include "framework/gui/CLoader.h"
#include "framework/lua/CLuaWindow.h"
#include "framework/lua/CLua.h"
#include "framework/serialization/ArchiveExport.h"
#include "engine/graphics/Graphics.h"

#include <boost/serialization/shared_ptr.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

using namespace kx;

namespace {

using qvtest::ReadWidget;
using qvtest::WriteWidget;

class BoardSaveTest : public qvtest::BoardTest {
protected:
    BoardSaveTest()
    {
        // The registry is one instance for the whole run, and a second registration throws, as the
        // next test checks. So each fixture registers only if the stripe_area keyword is still
        // missing.
        if (!zr::gui::CCreatorRegistry::Instance().IsRegistered("stripe_area"))
            RegisterBoardCreators();
        // The board is 200 by 150, the size Frame draws into. Each piece has an id for Piece to
        // find.
        files.Write("board.xml",
                    "<Templates><board width='200' height='150'>"
                    "<stripe_area id='area' width='160' height='40'/>"
                    "<pipeline id='pipeline' y='100' width='160' height='8'/>"
                    "<discard id='discard' x='170' y='100' timeout='300' image='DOOR' image_glow='DOOR_GLOW'/>"
                    "<image_widget id='picture' image='TILE' x='180' y='0'/>"
                    "<cursor id='cursor' width='200' height='150' layer='always_on_top'/>"
                    "</board></Templates>");
        loader.LoadFile(files.File("board.xml"));
    }

    // Looks up the widget by id and downcasts it. The result is null if the id is missing or names
    // a widget of another type.
    template <class T> static std::shared_ptr<T> Piece(const zr::gui::CWidgetComposition& board, const char* id)
    {
        return std::dynamic_pointer_cast<T>(board.GetWidget(id));
    }
    // Every pixel the board draws now.
    std::vector<uint32_t> Frame(zr::gui::CBaseWidget& board)
    {
        // A fresh, cleared image each time, so pixels drawn by an earlier frame cannot make two
        // frames look equal.
        Kivo::MemoryImage screen;
        screen.ResetToSize(200, 150);
        screen.ClearBits();
        Kivo::Graphics g(&screen);
        board.Draw(&g);
        const uint32_t* bits = screen.GetPixelBits();
        // Copies all 200 × 150 = 30000 pixels, the board's whole area.
        return std::vector<uint32_t>(bits, bits + 200 * 150);
    }
    // Each step runs Update and then UpdateFrame with 10, so both boards advance by the same
    // amounts in the same order.
    static void Run(zr::gui::CBaseWidget& board, int updates)
    {
        for (int i = 0; i < updates; ++i) {
            board.Update(10);
            board.UpdateFrame(10);
        }
    }

    // This name is what a piece writes for its machine. The last test finds it at the end of the
    // pipeline's bytes.
    zr::lua::CLua lua{"general lua machine"};
    zr::gui::CLoader loader;
};

} // namespace

TEST_F(BoardSaveTest, KeywordsBuildTheBoardsPieces)
{
    auto board = std::make_shared<zr::gui::CLuaWindow>(loader.GetTemplate("board"), nullptr);
    ASSERT_NE(Piece<CStripeArea>(*board, "area"), nullptr);
    EXPECT_EQ(Piece<CStripeArea>(*board, "area")->GetRect(), Kivo::FRect(0, 0, 160, 40));
    EXPECT_TRUE(Piece<CStripeArea>(*board, "area")->IsClipping());
    ASSERT_NE(Piece<CPipeline>(*board, "pipeline"), nullptr);
    // Offset 5 is not set by the template; the pipeline written in the last test also begins its
    // numbers with 5.
    EXPECT_EQ(Piece<CPipeline>(*board, "pipeline")->GetOffset(), 5);
    ASSERT_NE(Piece<CDiscard>(*board, "discard"), nullptr);
    // The discard's size of 20 by 10 does not come from the template's attributes, which give it
    // only x and y.
    EXPECT_EQ(Piece<CDiscard>(*board, "discard")->GetRect(), Kivo::FRect(170, 100, 20, 10));
    ASSERT_NE(Piece<CCursor>(*board, "cursor"), nullptr);
    ASSERT_NE(Piece<zr::gui::CImageWidget>(*board, "picture"), nullptr); // a framework keyword beside them
    // A second registration in the same run throws instead of replacing the creators.
    EXPECT_THROW(RegisterBoardCreators(), std::runtime_error);           // once per run
}

TEST_F(BoardSaveTest, AMidLevelBoardRoundTripsAndDrawsTheSameFrames)
{
    // Unlike the first test, this board gets the machine, so the pieces it builds can be saved
    // with it.
    auto board = std::make_shared<zr::gui::CLuaWindow>(loader.GetTemplate("board"), &lua);
    auto area = Piece<CStripeArea>(*board, "area");
    auto pipeline = Piece<CPipeline>(*board, "pipeline");
    auto cursor = Piece<CCursor>(*board, "cursor");
    auto bin = Piece<CDiscard>(*board, "discard");
    pipeline->SetLua(&lua);
    bin->SetLua(&lua);

    // Two stripes of 20 holes, some filled, one with a bonus, one flashing.
    for (int speed : {60, -40}) {
        auto stripe = std::make_shared<CStripe>(speed);
        stripe->SetLua(&lua);
        for (int i = 0; i < 20; ++i) {
            // Hole ids alternate between 1 and 2 by i % 2. The loop below fills every third hole,
            // i = 0, 3, …, 18, which is seven holes per stripe.
            auto hole = std::make_shared<CHole>(1 + i % 2);
            hole->Resize(8, 8);
            stripe->InsertHole(hole);
        }
        stripe->Resize(160, 8);
        stripe->GenerateImage();
        for (int i = 0; i < 20; i += 3)
            stripe->GetHole(unsigned(i))->InsertShape(std::make_shared<CShape>(1, Kivo::Color(200, 100, 0, 255)));
        area->InsertStripe(stripe);
    }
    area->GetStripe(0)->GetHole(1)->SetBonus(CBonus(200, 200, 5000, "star"));
    area->GetStripe(1)->GetHole(4)->Mark();
    area->StartPlay();
    // 300 steps bring the area into play before the flash and the pause are started.
    Run(*board, 300);
    ASSERT_EQ(area->GetState(), CStripeArea::kPlaying);
    area->FlashHoles(3000, 400, Kivo::Color(255, 0, 0, 255), Kivo::Color(0, 0, 255, 255));
    area->ChangeFlashID(2);
    area->Pause(200, 300); // slowing down when saved

    // The conveyor with a plain, a switching and a scepter shape; one carried, one discarded.
    pipeline->AddShape(std::make_shared<CShape>(2, Kivo::Color(0, 255, 0, 255)));
    auto switching = std::make_shared<CSwitchShape>(150, Kivo::Color(255, 255, 0, 255));
    switching->AddID(1);
    switching->AddID(2);
    pipeline->AddShape(switching);
    auto scepter = std::make_shared<CFillShape>(250);
    scepter->Resize(8, 8);
    scepter->AddColor(Kivo::Color(255, 0, 0, 255));
    scepter->AddColor(Kivo::Color(0, 0, 255, 255));
    pipeline->AddShape(scepter);
    // The mouse is moved before the cursor takes its shape, so the cursor's position is part of
    // what is saved.
    board->MouseMove(60, 70);
    cursor->SetShape(std::make_shared<CShape>(1, Kivo::Color(0, 255, 255, 255)));
    bin->DiscardShape(std::make_shared<CShape>(2, Kivo::Color(255, 0, 255, 255)));
    // 14 more steps leave the shapes, the flash and the pause part way through when the board is
    // written.
    Run(*board, 14);

    const std::string bytes = WriteWidget(board);
    auto loaded = std::dynamic_pointer_cast<zr::gui::CLuaWindow>(ReadWidget(bytes));
    ASSERT_NE(loaded, nullptr);
    // Writing the loaded board gives the same bytes only if every member written was read back.
    EXPECT_EQ(WriteWidget(loaded), bytes); // every saved member came back
    EXPECT_EQ(Messages(), "");

    auto area2 = Piece<CStripeArea>(*loaded, "area");
    ASSERT_NE(area2, nullptr);
    ASSERT_EQ(area2->EnumStripes(), 2u);
    // Loading restores parent links and the machine pointer, which is the fixture's machine again,
    // not a copy.
    EXPECT_EQ(area2->GetStripe(0)->GetParent(), area2.get());
    EXPECT_EQ(area2->GetStripe(1)->GetLua(), &lua);
    EXPECT_EQ(Piece<CCursor>(*loaded, "cursor")->GetShape()->GetParent(), Piece<CCursor>(*loaded, "cursor").get());
    EXPECT_EQ(Piece<CPipeline>(*loaded, "pipeline")->EnumShapes(), 3);
    EXPECT_EQ(Piece<CPipeline>(*loaded, "pipeline")->GetShape(1)->GetType(), "CSwitchShape");

    // The same frame now, and after the pause has run out and the stripes turned round.
    EXPECT_EQ(Frame(*loaded), Frame(*board));
    // Frames are compared every 17 steps, 102 steps in all, so a drift shows at the step where it
    // begins.
    for (int step = 0; step < 6; ++step) {
        Run(*board, 17);
        Run(*loaded, 17);
        ASSERT_EQ(Frame(*loaded), Frame(*board)) << "after " << (step + 1) * 17 << " more updates";
    }
    EXPECT_EQ(area2->GetStripe(0)->GetSpeed(), 40); // the bottom stripe, turned round

    // The grey effect of stopped stripes (as at the end of a level) survives a save as well.
    area->Pause(0, 100000);
    Run(*board, 2);
    area->PlayGrayscaleEffect(100);
    Run(*board, 3);
    // The round trip happens three steps into the effect, so it must resume part way through.
    auto grey = std::dynamic_pointer_cast<zr::gui::CLuaWindow>(ReadWidget(WriteWidget(board)));
    EXPECT_EQ(Frame(*grey), Frame(*board));
    Run(*board, 20);
    Run(*grey, 20);
    EXPECT_EQ(Frame(*grey), Frame(*board));
}

TEST_F(BoardSaveTest, MembersFollowTheirBasesInStreamOrder)
{
    // A bonus writes its picture widget first, then its own members.
    auto bonus = std::make_shared<CBonus>(100, 200, 3000, "star");
    // UpdateFrame(25) makes the elapsed time 25, a value that differs from the other members in
    // the tail.
    bonus->UpdateFrame(25);
    std::string bytes = WriteWidget(bonus);
    qvtest::ArchiveBytes tail;
    // The expected tail is the id, a one-byte value of 1, the floats 3000, 100, 200 and 25, then
    // the glow angle.
    tail.str("star").u8(1).f32(3000).f32(100).f32(200).f32(25).f32(bonus->GetGlowAngle());
    // Makes sure the archive is longer than the tail plus the final 8 bytes, so the substr below
    // cannot start before the beginning.
    ASSERT_GT(bytes.size(), tail.s.size() + 8);
    // The tail sits just before the archive's last 8 bytes, which shows the bonus's own members
    // follow everything its base wrote.
    EXPECT_EQ(bytes.substr(bytes.size() - tail.s.size() - 8, tail.s.size()), tail.s);

    // The conveyor ends with its shape list and the machine's id.
    auto pipeline = std::make_shared<CPipeline>(nullptr);
    pipeline->SetLua(&lua);
    bytes = WriteWidget(pipeline);
    qvtest::ArchiveBytes numbers, machine;
    numbers.i32(5).f32(100).f32(0).f32(0); // offset, speed, fade duration, fade time left
    machine.str("general lua machine");
    const size_t at = bytes.find(numbers.s);
    ASSERT_NE(at, std::string::npos);
    // The numbers appear exactly once, so the match below is their place and not a chance run of
    // equal bytes.
    EXPECT_EQ(bytes.find(numbers.s, at + 1), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - machine.s.size()), machine.s);
    // The numbers come before the machine's name, which ends the archive.
    EXPECT_LT(at, bytes.size() - machine.s.size());
}
