// Particles over the board's shape catalogue: a shape particle shows the shape's own tinted
// picture, a mask move lands on the shape's mask.
#include "game/progression/ParticleHooks.h"

#include "framework/particles/CMaskMoveAction.h"
#include "framework/particles/CShapeParticleNode.h"
#include "framework/particles/ParticleGameHooks.h"

#include "game/board/BoardTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ParticleHooksTest : public qvtest::BoardTest {
protected:
    ParticleHooksTest() { kx::InstallParticleGameHooks(); }
    ~ParticleHooksTest() override
    {
        zr::graphics::SetShapePictureProvider(nullptr);
        zr::graphics::SetShapeMaskProvider(nullptr);
    }
};

} // namespace

TEST_F(ParticleHooksTest, ShapeParticlesShowTheShapesPicture)
{
    const Kivo::Color red(200, 40, 40);
    zr::graphics::CShapeParticleNode node(2, red);
    const auto* picture = dynamic_cast<const Kivo::MemoryImage*>(node.GetImage().GetImage());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 8);
    EXPECT_EQ(picture->GetHeight(), 8);
    EXPECT_TRUE(Close(Pixel(picture, 1, 3), 0xFFC82828u)); // the left half, tinted
    EXPECT_EQ(Pixel(picture, 6, 3) >> 24, 0u);             // the right half stays clear

    // Ids the catalogue has no picture for show nothing.
    for (int id : {3, 99}) {
        zr::graphics::CShapeParticleNode none(id, red);
        EXPECT_EQ(none.GetImage().GetImage(), nullptr) << id;
    }
    EXPECT_EQ(Messages(), "");
}

TEST_F(ParticleHooksTest, MaskMovesLandOnTheShapesMask)
{
    auto node = std::make_shared<zr::graphics::CParticleNode>();
    node->AddAction(std::make_shared<zr::graphics::CMaskMoveAction>(1));
    node->SetEternal(true);
    node->Start();
    for (int i = 0; i < 40; ++i) {
        node->Update(10);
        const Kivo::KivoVector2 p = node->GetPosition();
        EXPECT_TRUE(p.x >= 2 && p.x < 6 && p.y >= 2 && p.y < 6) << p.x << ", " << p.y;
    }
}
