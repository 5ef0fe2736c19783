/*
 * Unit tests for the particle node: setters that refuse zero and negative values, lifetimes and
 * the dropping of dead children, the order of one update, the ownership rules of insertion, and
 * the pictures that text, shape and image nodes build. The probe types each append one letter to
 * one shared log string, so a single string records the call order across actions, emitter and
 * child. The picture tests write a font script and PNG files through the GUI test fixture and load
 * them. They then read pixels straight from the resulting memory image.
 */
#include "framework/particles/CMoveAction.h"
#include "framework/particles/CParticleEmitter.h"
#include "framework/particles/CParticleNode.h"
#include "framework/particles/CShapeParticleNode.h"
#include "framework/particles/CTextParticleNode.h"
#include "framework/particles/ParticleGameHooks.h"

#include "ParticleTestSupport.h"
#include "framework/gui/GuiTestSupport.h"

#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zr::graphics;
using Kivo::KivoVector2;

namespace {

// Records the order in which a node calls its parts within one update.
struct OrderAction : CParticleAction {
    // The log string is not owned and must outlive the action; each test keeps it on its own
    // stack.
    explicit OrderAction(std::string* log) : log(log) { }
    // One 'A' per call; the node and the step are ignored, so only the order is recorded.
    void Do(CParticleNode*, float) override { *log += 'A'; }
    std::string* log;
};

// Emitter probe: 'S' on start, 'U' on update and 'E' per emit, so the log shows both that the
// emitter was updated and that it emitted.
struct OrderEmitter : CParticleEmitter {
    explicit OrderEmitter(std::string* log) : log(log) { }
    void Update(float) override { *log += 'U'; }
    void Emit(CParticleNode*) override { *log += 'E'; }
    void Start() override { *log += 'S'; }
    std::string* log;
};

// Child probe that logs 'C' before delegating to the base update, so the child still ages and runs
// its own parts.
struct OrderNode : CParticleNode {
    explicit OrderNode(std::string* log) : log(log) { }
    void Update(float dt) override
    {
        *log += 'C';
        CParticleNode::Update(dt);
    }
    std::string* log;
};

// Builds a plain node with the given lifetime that is not started, so it waits for whoever inserts
// it.
std::shared_ptr<CParticleNode> Child(float lifetime)
{
    auto child = std::make_shared<CParticleNode>();
    child->SetLifetime(lifetime);
    return child;
}

} // namespace

TEST(ParticleNode, SettersRefuseWhatTheyMust)
{
    CParticleNode n;
    // Only the first, positive scale is kept; 0 and -1 are refused, as the checks of 2 below show.
    n.SetScale(2);
    n.SetScale(0);
    n.SetScale(-1);
    EXPECT_EQ(n.GetScale(), 2);
    EXPECT_EQ(n.GetImage().GetScale(), 2);
    // The node keeps 8.9 x 4.2 as floats, but the image gets the truncated 8 x 4; any size with a
    // zero or negative side is refused.
    n.SetSize(8.9f, 4.2f);
    n.SetSize(0, 10);
    n.SetSize(10, -1);
    EXPECT_EQ(n.GetSize().x, 8.9f);
    EXPECT_EQ(n.GetImage().GetSize(), zr::gui::CIntVector(8, 4));
    n.SetAngle(1.5f);
    EXPECT_EQ(n.GetImage().GetAngle(), 1.5f);
    n.SetColor(Kivo::Color(1, 2, 3, 4));
    EXPECT_EQ(n.GetImage().GetColor(), Kivo::Color(1, 2, 3, 4));

    // The start position is the first one set while it was still (0, 0).
    n.SetPosition(5, 7);
    // (0, 0) does not replace the start position; the previous position is this (0, 0), set just
    // before the current (9, 1).
    n.SetPosition(0, 0);
    n.SetPosition(9, 1);
    EXPECT_EQ(n.GetStartPosition().x, 5);
    EXPECT_EQ(n.GetStartPosition().y, 7);
    EXPECT_EQ(n.GetPrevPosition().x, 0);
    EXPECT_EQ(n.GetPosition().x, 9);

    // Destroy kills even an eternal node, and its lifetime can no longer be set.
    n.SetEternal(true);
    // Eternal with lifetime 100: the node is still alive before Destroy.
    n.SetLifetime(100);
    EXPECT_FALSE(n.IsDead());
    n.Destroy();
    EXPECT_TRUE(n.IsDead());
    EXPECT_FALSE(n.IsEternal());
    // Once destroyed, the lifetime reads -1 and this 500 is ignored.
    n.SetLifetime(500);
    EXPECT_EQ(n.GetLifetime(), -1);
}

TEST(ParticleNode, LifetimesAndChildren)
{
    auto parent = std::make_shared<CParticleNode>();
    parent->SetLifetime(1000);
    auto shortLived = Child(15);
    // Lifetime 0 would die after one update, but the eternal flag keeps it alive while its counter
    // still advances.
    auto eternal = Child(0);
    eternal->SetEternal(true);
    parent->InsertParticle(shortLived);
    parent->InsertParticle(eternal);
    EXPECT_EQ(shortLived->GetState(), CParticleNode::kStopped); // stays stopped until the parent starts
    parent->Start();
    EXPECT_EQ(shortLived->GetState(), CParticleNode::kRunning);

    // With a count of 1, Step advances 10 ms here, as the life counter of 20 after two steps
    // shows. At 10 the short-lived child is still below its 15.
    qvtest::Step(*parent, 1);
    EXPECT_EQ(parent->GetParticleNumber(), 2);
    qvtest::Step(*parent, 1); // 20 > 15: the short-lived child is dropped
    EXPECT_EQ(parent->GetParticleNumber(), 1);
    EXPECT_EQ(parent->GetParticle(0), eternal.get());
    // An index past the count yields null rather than throwing.
    EXPECT_EQ(parent->GetParticle(1), nullptr);
    EXPECT_EQ(eternal->GetLifeCounter(), 20);

    // A child inserted into a running node starts at once; lifetime 0 dies after one update.
    auto late = Child(0);
    parent->InsertParticle(late);
    EXPECT_EQ(late->GetState(), CParticleNode::kRunning);
    EXPECT_FALSE(late->IsDead());
    // The late child's single update kills it and the parent drops it in that same update, so only
    // the eternal child is counted.
    qvtest::Step(*parent, 1);
    EXPECT_TRUE(late->IsDead());
    EXPECT_EQ(parent->GetParticleNumber(), 1);

    // Stop drops the children; a later Start has none to start, and the counter starts over.
    parent->Stop();
    EXPECT_EQ(parent->GetParticleNumber(), 0);
    // The three earlier steps of 10 gave the parent 30; the three steps while stopped add nothing.
    qvtest::Step(*parent, 3); // stopped: nothing moves
    EXPECT_EQ(parent->GetLifeCounter(), 30);
    parent->Start();
    EXPECT_EQ(parent->GetLifeCounter(), 0);
}

TEST(ParticleNode, OneUpdateRunsActionsThenEmitterThenChildren)
{
    std::string log;
    // The emitter is handed in at construction. Start logs 'S' once, and OrderNode does not log
    // its own start.
    auto node = std::make_shared<CParticleNode>(std::make_shared<OrderEmitter>(&log), true);
    node->AddAction(std::make_shared<OrderAction>(&log));
    node->AddAction(std::make_shared<OrderAction>(&log));
    node->AddAction(std::shared_ptr<CParticleAction>()); // ignored
    node->InsertParticle(std::make_shared<OrderNode>(&log));
    node->Start();
    EXPECT_EQ(log, "S");
    node->Update(10);
    // Expected "SAAUEC": both actions, then the emitter's update, then one emit, then the child's
    // update.
    EXPECT_EQ(log, "SAAUEC");
    // The null action added above is not counted.
    EXPECT_EQ(node->GetActionNumber(), 2);
}

TEST(ParticleNode, AdoptionRefusesOwnedObjectsAndCycles)
{
    auto root = std::make_shared<CParticleNode>();
    auto owned = std::make_shared<CParticleNode>();
    // A raw pointer already held by a shared_ptr is refused with logic_error, and so is inserting
    // a node into itself.
    EXPECT_THROW(root->InsertParticle(owned.get()), std::logic_error);
    EXPECT_THROW(root->InsertParticle(root), std::logic_error);
    auto child = std::make_shared<CParticleNode>();
    root->InsertParticle(child);
    // The root already holds the child, so inserting the root under it would close a cycle.
    EXPECT_THROW(child->InsertParticle(root), std::logic_error);
    auto action = std::make_shared<CMoveAction>();
    EXPECT_THROW(root->AddAction(action.get()), std::logic_error);
    root->AddAction(new CMoveAction()); // a free action is adopted
    root->InsertParticle(new CParticleNode());
    EXPECT_EQ(root->GetActionNumber(), 1);
    // Two children: the shared child from earlier and the adopted raw node.
    EXPECT_EQ(root->GetParticleNumber(), 2);
}

namespace {

// The fixture loads a three-glyph font from files written at construction. On teardown it clears
// the global shape provider, so a provider that captures one test's locals is gone before the next
// test.
class PictureNodeTest : public qvtest::GuiTest {
protected:
    PictureNodeTest()
    {
        // A font of three glyphs: blank 4 wide, 'a' 6 and 'b' 8, 16 high; the glyphs are solid.
        files.Write("font.txt",
                    "SetDefaultPointSize 16;\n"
                    "Define Widths (4 6 8);\n"
                    "CreateHorzSpanRectList Rects (0 0 0 16) Widths;\n"
                    "CreateLayer Main;\n"
                    "LayerSetImage Main 'glyphs.png';\n"
                    "LayerSetImageMap Main (' ' 'a' 'b') Rects;\n"
                    "LayerSetCharWidths Main (' ' 'a' 'b') Widths;\n");
        // 18 x 16 glyph sheet: x below 4 is transparent for the blank and the rest is solid white,
        // matching spans of 4, 6 and 8 laid left to right.
        qvtest::WritePicture(files.File("glyphs.png"), 18, 16, [](int x, int) { return x < 4 ? 0u : 0xFFFFFFFFu; });
        LoadImages("<Font id='FONT' path='font.txt'/>");
    }
    ~PictureNodeTest() override { SetShapePictureProvider(nullptr); }

    static uint32_t Pixel(const Kivo::Image* image, int x, int y)
    {
        // Reads the memory image's pixel buffer row-major, at index y * width + x.
        auto* m = const_cast<Kivo::MemoryImage*>(dynamic_cast<const Kivo::MemoryImage*>(image));
        return m->GetPixelBits()[y * m->GetWidth() + x];
    }
};

} // namespace

TEST_F(PictureNodeTest, TextIsRenderedOnceWithABlankEachSide)
{
    Kivo::Font* font = zr::gui::FindFontById("FONT");
    ASSERT_NE(font, nullptr);
    CTextParticleNode node("ab", "FONT");
    const Kivo::Image* picture = node.GetImage().GetImage();
    ASSERT_NE(picture, nullptr);
    // Width 22: leading blank 4, 'a' 6, 'b' 8, trailing blank 4.
    EXPECT_EQ(picture->GetWidth(), 4 + 6 + 8 + 4);
    EXPECT_EQ(picture->GetHeight(), font->GetHeight());
    // The center_pos flag places the text by its centre.
    EXPECT_TRUE(node.GetImage().GetFlags() & zr::gui::CImage::center_pos);
    EXPECT_EQ(Pixel(picture, 1, 8) >> 24, 0u); // the leading blank
    // 'a', in white: opaque, and each colour channel full but for the tinted blit's rounding.
    const uint32_t ink = Pixel(picture, 5, 8);
    EXPECT_EQ(ink >> 24, 0xFFu);
    for (int shift : {16, 8, 0})
        EXPECT_GE((ink >> shift) & 0xFF, 0xFEu) << shift;
    // x = 19 lies in the trailing blank, which spans 18 to 21.
    EXPECT_EQ(Pixel(picture, 4 + 6 + 8 + 1, 8) >> 24, 0u); // the trailing blank

    // Empty text, an empty font id and an unknown font id each leave the node without a picture.
    for (const auto& [text, fontId] :
         std::vector<std::pair<std::string, std::string>>{{"", "FONT"}, {"ab", ""}, {"ab", "NOFONT"}}) {
        CTextParticleNode empty(text, fontId);
        EXPECT_EQ(empty.GetImage().GetImage(), nullptr) << text << "/" << fontId;
    }
}

TEST_F(PictureNodeTest, ShapePicturesComeFromTheGame)
{
    const Kivo::Color red(255, 0, 0);
    EXPECT_EQ(CShapeParticleNode(3, red).GetImage().GetImage(), nullptr); // no game: nothing

    std::vector<int> asked;
    // The provider records each id it is asked for and returns a 6 x 4 picture whose draw fills a
    // 4 x 2 rectangle at (1, 1) in the requested colour.
    SetShapePictureProvider([&](int id, const Kivo::Color& color) {
        asked.push_back(id);
        ShapePicture p;
        p.width = 6;
        p.height = 4;
        p.draw = [color](Kivo::Graphics* g) {
            g->SetColor(color);
            g->FillRect(1, 1, 4, 2);
        };
        return p;
    });
    CShapeParticleNode node(3, red);
    const Kivo::Image* picture = node.GetImage().GetImage();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 6);
    // (0, 0) lies outside the filled rectangle and stays 0; (2, 1) lies inside it and takes the
    // red.
    EXPECT_EQ(Pixel(picture, 0, 0), 0u);
    EXPECT_EQ(Pixel(picture, 2, 1), 0xFFFF0000u);
    // Shape -1 and opaque black show nothing, and the game is not asked.
    EXPECT_EQ(CShapeParticleNode(-1, red).GetImage().GetImage(), nullptr);
    EXPECT_EQ(CShapeParticleNode(3, Kivo::Color()).GetImage().GetImage(), nullptr);
    // A single 3, from the node built above: the refused nodes never reach the provider.
    EXPECT_EQ(asked, std::vector<int>{3});
}

TEST_F(PictureNodeTest, ImagesAreCentredAndAnimated)
{
    // A 40 x 10 strip in 4 columns gives 10 x 10 frames, hence the centre (5, 5).
    qvtest::WritePicture(files.File("strip.png"), 40, 10, [](int, int) { return 0xFF00FF00u; });
    LoadImages("<Image id='STRIP' path='strip.png' cols='4' anim='loop' framedelay='100'/>");
    auto node = std::make_shared<CParticleNode>();
    node->SetImage("STRIP");
    EXPECT_EQ(node->GetImage().GetCenterPos().x, 5);
    EXPECT_EQ(node->GetImage().GetCenterPos().y, 5);
    node->SetLifetime(1000);
    node->Start();
    // 25 steps of 10 ms = 250 ms at 100 ms per frame, so frame 2 is showing.
    qvtest::Step(*node, 25);
    EXPECT_EQ(node->GetImage().GetCurrentFrame(), 2);
}
