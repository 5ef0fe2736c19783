/*
 * Tests of particle widgets: how they start, stop and destroy their nodes, when they leave their
 * parent, and how a running burst looks when drawn. Each test builds trees of CParticleNode
 * through the Node helper and hangs them on a CParticleWidget. Then it drives them with fixed 10
 * ms updates, either directly or through a parent composition. The frame test also renders to a
 * memory image, checks some pixels and writes the frame as a PNG.
 */
#include "framework/particles/CLineMoveAction.h"
#include "framework/particles/CMoveAction.h"
#include "framework/particles/CParticleWidget.h"
#include "framework/particles/CRotateAction.h"
#include "framework/particles/CFadeAction.h"

#include "ParticleTestSupport.h"
#include "framework/gui/GuiTestSupport.h"

#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ImageLib.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace zr::graphics;
using zr::gui::CParticleWidget;

namespace {

// A node with only a lifetime in milliseconds, so it dies once its life counter reaches that
// value.
std::shared_ptr<CParticleNode> Node(float lifetime)
{
    auto n = std::make_shared<CParticleNode>();
    n->SetLifetime(lifetime);
    return n;
}

} // namespace

// With 10 ms steps, the 25 ms node is dead after the third update and the 45 ms node after the
// fifth.
TEST(ParticleWidget, LeavesItsParentWhenNothingLives)
{
    zr::gui::CWidgetComposition window;
    auto empty = std::make_shared<CParticleWidget>("empty", 1);
    auto burst = std::make_shared<CParticleWidget>("burst", 1);
    window.AddWidget(empty);
    window.AddWidget(burst);
    burst->AddParticleNode(Node(25));
    burst->AddParticleNode(Node(45));
    EXPECT_EQ(burst->GetParticleNode(2), nullptr);
    burst->Start();

    window.Update(10); // an empty widget goes at its first update
    EXPECT_EQ(empty->GetParent(), nullptr);
    EXPECT_EQ(burst->GetParent(), &window);
    window.Update(10);
    window.Update(10); // the first node died: dead nodes stay listed
    EXPECT_EQ(burst->GetParticleNodeNumber(), 2);
    EXPECT_TRUE(burst->GetParticleNode(0)->IsDead());
    window.Update(10);
    window.Update(10);
    // Both nodes are dead after the fifth update, so the burst widget has detached itself from the
    // window.
    EXPECT_EQ(burst->GetParent(), nullptr);
    window.Update(10);
    // The window's child list is checked only after one more update.
    EXPECT_EQ(window.GetChildren().size(), 0u);
}

TEST(ParticleWidget, StartStopAndDestroyReachEveryNode)
{
    CParticleWidget w;
    auto a = Node(100), b = Node(100);
    b->InsertParticle(Node(100));
    w.AddParticleNode(a);
    w.AddParticleNode(b);
    // An empty pointer is ignored, so the count below stays at two.
    w.AddParticleNode(std::shared_ptr<CParticleNode>());
    EXPECT_EQ(w.GetParticleNodeNumber(), 2);
    EXPECT_EQ(a->GetState(), CParticleNode::kStopped); // adding does not start
    w.Start();
    EXPECT_EQ(b->GetState(), CParticleNode::kRunning);
    w.Update(10);
    EXPECT_EQ(a->GetLifeCounter(), 10);
    w.Stop();
    EXPECT_EQ(a->GetState(), CParticleNode::kStopped);
    // Stopping left b with none of the particles inserted into it.
    EXPECT_EQ(b->GetParticleNumber(), 0);
    w.Start();
    w.Destroy();
    EXPECT_TRUE(a->IsDead());
    EXPECT_TRUE(b->IsDead());
    // Adding a node after Destroy is refused with an exception.
    EXPECT_THROW(w.AddParticleNode(a.get()), std::logic_error);
}

namespace {

using ParticleFrameTest = qvtest::GuiTest;

} // namespace

// A burst in flight drawn into a frame: twelve sparks flying out of the centre on straight lines,
// fading, and a ring of turning sparks drawn normally; the frame is kept as a picture.
TEST_F(ParticleFrameTest, BurstInFlightIsDrawnAtTheWidgetsPosition)
{
    qvtest::WritePicture(files.File("spark.png"), 8, 8, [](int x, int y) {
        // Doubling maps pixel centres onto odd coordinates around zero, so the test is a disk of
        // radius 3.5 pixels filling the 8x8 picture.
        const int dx = x * 2 - 7, dy = y * 2 - 7;
        return dx * dx + dy * dy <= 49 ? 0xFFFF8020u : 0u;
    });
    LoadImages("<Image id='SPARK' path='spark.png'/>");
    zr::gui::CWidgetComposition screen;
    auto widget = std::make_shared<CParticleWidget>("burst", 1);
    widget->MoveTo(400, 300);
    screen.AddWidget(widget);
    auto root = Node(2000);
    root->SetImage("SPARK");
    root->SetScale(3);
    for (int i = 0; i < 12; ++i) {
        // Twelve steps of 30 degrees; i = 0 gives the spark that flies straight right.
        const float a = float(i) * 6.2831853f / 12;
        auto spark = Node(1000);
        spark->SetImage("SPARK");
        // Over 0 to 500 ms the spark moves 200 pixels from the widget's centre, so after 250 ms it
        // is 100 pixels out.
        auto line = std::make_shared<CLineMoveAction>(0.f, 0.f, 200 * std::cos(a), 200 * std::sin(a));
        line->StartActionTime(0);
        line->EndActionTime(500);
        spark->AddAction(line);
        auto fade = std::make_shared<CFadeAction>(255, 64);
        fade->StartActionTime(0);
        fade->EndActionTime(500);
        spark->AddAction(fade);
        root->InsertParticle(spark);
        auto ring = Node(1000);
        ring->SetImage("SPARK");
        // False draws the ring normally; the sparks keep the default mode that adds to the
        // background.
        ring->SetDrawMode(false);
        ring->SetColor(Kivo::Color(80, 160, 255));
        // Each ring spark sits 120 pixels out, 0.26 rad ahead of its line spark.
        ring->SetPosition(120 * std::cos(a + 0.26f), 120 * std::sin(a + 0.26f));
        ring->AddAction(std::make_shared<CRotateAction>(3.f));
        root->InsertParticle(ring);
    }
    widget->AddParticleNode(root);
    widget->Start();
    for (int i = 0; i < 25; ++i) // 250 ms: half way out
        screen.Update(10);

    std::vector<uint32_t> background(800 * 600, 0xFF101828u);
    Kivo::MemoryImage frame(nullptr);
    frame.AssignBits(background.data(), 800, 600, true);
    {
        Kivo::Graphics g(&frame);
        screen.Draw(&g);
    }
    const uint32_t* bits = frame.GetPixelBits();
    auto at = [&](int x, int y) { return bits[y * 800 + x]; };
    // The spark flying right is at (400 + 100, 300), faded to alpha 159 and added to the dark
    // background: red 0x10 + 159.
    const uint32_t spark = at(500, 300);
    // The fade from 255 to 64 at half time gives 255 - 191 / 2 = 159.5, hence a tolerance of one.
    EXPECT_NEAR(int((spark >> 16) & 0xFF), 0x10 + 159, 1);
    EXPECT_LT(spark & 0xFF, 0x40u);
    EXPECT_EQ(at(400 + 150, 300), 0xFF101828u);    // where it has not been yet
    EXPECT_GE((at(400, 300) >> 16) & 0xFF, 0xFEu); // the root, opaque, three times as big
    // Scaled three times, the 8-pixel root spans 24 pixels, so 7 pixels right of the centre is
    // still inside it.
    EXPECT_EQ(at(400 + 7, 300), at(400, 300));
    // A ring spark, tinted blue and drawn normally.
    const int rx = 400 + int(std::lround(120 * std::cos(0.26))), ry = 300 + int(std::lround(120 * std::sin(0.26)));
    EXPECT_NE(at(rx, ry), 0xFF101828u);
    EXPECT_LT((at(rx, ry) >> 16) & 0xFF, 0x60u); // red 0xFF tinted by 80

    ImageLib::Image out;
    out.mWidth = 800;
    out.mHeight = 600;
    out.mBits = const_cast<uint32_t*>(bits);
    ::mkdir(QV_TEST_OUTPUT_DIR, 0755);
    const bool written = ImageLib::WritePNG(std::string(QV_TEST_OUTPUT_DIR) + "/particles_in_flight.png", &out);
    out.mBits = nullptr;
    EXPECT_TRUE(written);
}
